/*
 * Turns the text form of a fault into a Fault. A trailing "for N" is split off first, the first
 * remaining word picks an entry in kFaultNames, and that entry's reader checks the remaining words
 * and fills the fields its kind uses. Every failure puts a message in error and returns nothing.
 */
#include "fault.h"

#include "sim/bus_file/text.h"

#include <span>

namespace ccsim {

namespace {

using Args = std::span<const std::string_view>;

// Reads the arguments of one fault kind into `fault`; false with `error` set
// when they do not fit.
using ArgReader = bool (*)(Args args, Fault& fault, std::string& error);

bool NoArgs(Args args, Fault&, std::string& error) {
    if (!args.empty()) {
        error = "takes no argument";
        return false;
    }
    return true;
}

bool DelayArgs(Args args, Fault& fault, std::string& error) {
    const auto ms = args.size() == 1 ? ParseNumber(args[0], 0, 60000) : std::nullopt;
    if (!ms) {
        error = "needs one delay in milliseconds (0 to 60000)";
        return false;
    }
    fault.delayMs = static_cast<int>(*ms);
    return true;
}

// Paced shares delayMs with Delay, but here 0 is refused, as the message's range of 1 to 1000
// says.
bool PacedArgs(Args args, Fault& fault, std::string& error) {
    const auto ms = args.size() == 1 ? ParseNumber(args[0], 1, 1000) : std::nullopt;
    if (!ms) {
        error = "needs one time between bytes in milliseconds (1 to 1000)";
        return false;
    }
    fault.delayMs = static_cast<int>(*ms);
    return true;
}

bool PartialArgs(Args args, Fault& fault, std::string& error) {
    // Without an argument keepBytes stays 0, which stands for all but the last byte.
    if (args.empty()) {
        return true;
    }
    const auto keep = args.size() == 1 ? ParseNumber(args[0], 1, 259) : std::nullopt;
    if (!keep) {
        error = "takes at most one byte count (1 to 259)";
        return false;
    }
    fault.keepBytes = static_cast<std::size_t>(*keep);
    return true;
}

bool GarbageArgs(Args args, Fault& fault, std::string& error) {
    for (std::string_view word : args) {
        const auto byte = ParseByte(word);
        if (!byte) {
            // The first word that is not a byte ends the parse, and the bytes already read are
            // thrown away with the fault.
            error = "needs bytes in decimal (0 to 255), not '" + std::string(word) + "'";
            return false;
        }
        fault.garbage.push_back(*byte);
    }
    if (fault.garbage.empty()) {
        error = "needs at least one byte";
        return false;
    }
    return true;
}

struct FaultName {
    std::string_view name;
    FaultKind kind;
    ArgReader readArgs;
};

constexpr FaultName kFaultNames[] = {
    {"silence", FaultKind::Silence, NoArgs},
    {"nak", FaultKind::Nak, NoArgs},
    {"busy", FaultKind::Busy, NoArgs},
    {"delay", FaultKind::Delay, DelayArgs},
    {"corrupt_checksum", FaultKind::CorruptChecksum, NoArgs},
    {"wrong_source", FaultKind::WrongSource, NoArgs},
    {"partial", FaultKind::Partial, PartialArgs},
    {"garbage", FaultKind::Garbage, GarbageArgs},
    {"corrupt_data", FaultKind::CorruptData, NoArgs},
    {"paced", FaultKind::Paced, PacedArgs},
};

} // namespace

std::optional<Fault> ParseFault(std::string_view text, std::string& error) {
    std::vector<std::string_view> words = Words(text);
    if (words.empty()) {
        error = "empty fault";
        return std::nullopt;
    }
    Fault fault;
    // "for" counts only as the second-to-last of at least three words. "busy for 2" sets times to
    // 2 and leaves just "busy", while "for 2" alone fails as an unknown fault named for.
    if (words.size() >= 3 && words[words.size() - 2] == "for") {
        const auto times = ParseNumber(words.back(), 1, 1000000);
        if (!times) {
            error = "'for' needs a count of at least 1";
            return std::nullopt;
        }
        fault.times = static_cast<int>(*times);
        words.resize(words.size() - 2);
    }
    // Names are matched exactly, case included, in table order.
    for (const FaultName& entry : kFaultNames) {
        if (entry.name != words[0]) {
            continue;
        }
        fault.kind = entry.kind;
        std::string why;
        // The reader's reason is prefixed with the fault name, e.g. "fault 'delay' needs one delay
        // in milliseconds (0 to 60000)".
        if (!entry.readArgs(Args(words).subspan(1), fault, why)) {
            error = "fault '" + std::string(entry.name) + "' " + why;
            return std::nullopt;
        }
        return fault;
    }
    error = "unknown fault '" + std::string(words[0]) + "'";
    return std::nullopt;
}

} // namespace ccsim
