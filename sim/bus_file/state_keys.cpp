/*
 * Setters for hopper, coin acceptor and bill validator keys that set a device's state and the
 * events it will report. Event words are matched against a kind's table of EventForm entries by
 * ReadEvent, which SetEvents and SetCoinSchedule share. Results are appended to the config's
 * lists, so repeated lines of a key add to the earlier ones.
 */
#include "state_keys.h"

#include "text.h"

#include <algorithm>
#include <utility>

namespace ccsim {

namespace {

constexpr long kMaxLevel = 2147483647;    // what the console's 32-bit level holds
constexpr std::size_t kMaxInterfaces = 8; // the room of the interface list reply
constexpr long kMaxScheduleMs = 3600000;  // an hour of a run

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// One word of an event list: a name and its numbers, e.g. credit:3:1.
struct EventForm {
    std::string_view name;
    Event::Kind kind;
    bool position; // the first number is a position 1..16, else a code 0..255
    bool path;     // a second number: the sorter path
};

// Coin acceptor words are credit:position:path and error:code; an error is stored as a Status
// event.
constexpr EventForm kCoinForms[] = {
    {"credit", Event::Kind::Credit, true, true},
    {"error", Event::Kind::Status, false, false},
};

// Bill validator words take no path: credit:position, escrow:position and status:code.
constexpr EventForm kBillForms[] = {
    {"credit", Event::Kind::Credit, true, false},
    {"escrow", Event::Kind::Escrow, true, false},
    {"status", Event::Kind::Status, false, false},
};

std::optional<Event> ReadEvent(std::string_view word, std::span<const EventForm> forms) {
    const auto fields = Split(word, ':');
    for (const EventForm& form : forms) {
        // The first form whose name and field count match decides, and numbers out of range then
        // fail without trying other forms. With kCoinForms, "credit:3:1" gives Credit, 3 and path
        // 1. "error:1" gives Status, code 1 and path 0. "credit:3" fails on the count.
        if (fields[0] != form.name || fields.size() != (form.path ? 3u : 2u)) {
            continue;
        }
        const auto first =
            ParseNumber(fields[1], form.position ? 1 : 0, form.position ? kPositions : 255);
        // Forms without a path store 0.
        const auto path = form.path ? ParseByte(fields[2]) : std::optional<uint8_t>(0);
        if (!first || !path) {
            return std::nullopt;
        }
        return Event{form.kind, static_cast<uint8_t>(*first), *path};
    }
    return std::nullopt;
}

bool SetEvents(BufferSetup& setup, std::string_view value, std::span<const EventForm> forms,
               std::string& error, const char* expected) {
    // Events are appended after those of earlier lines; `expected` only shapes the message.
    for (std::string_view word : Words(value)) {
        const auto event = ReadEvent(word, forms);
        if (!event) {
            return Fail(error, std::string("needs entries ") + expected + ", not '" +
                                   std::string(word) + "'");
        }
        setup.offered.push_back(*event);
    }
    return true;
}

} // namespace

bool SetSecurity(DeviceConfig& config, std::string_view value, std::string& error) {
    static constexpr std::pair<std::string_view, PayoutSecurity> kLevels[] = {
        {"none", PayoutSecurity::None},   {"level1", PayoutSecurity::Level1},
        {"ztr11", PayoutSecurity::Ztr11}, {"ztr12", PayoutSecurity::Ztr12},
        {"des", PayoutSecurity::Des},
    };
    // Exact, case-sensitive match that writes only config.hopper.security.
    for (const auto& [name, level] : kLevels) {
        if (value == name) {
            config.hopper.security = level;
            return true;
        }
    }
    return Fail(error, "needs none, level1, ztr11, ztr12 or des");
}

bool SetLevel(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto level = ParseNumber(value, 0, kMaxLevel);
    if (!level) {
        return Fail(error, "needs a number of coins from 0 to 2147483647");
    }
    config.hopper.level = static_cast<uint32_t>(*level);
    return true;
}

bool SetCoinEvents(DeviceConfig& config, std::string_view value, std::string& error) {
    return SetEvents(config.coinAcceptor.events, value, kCoinForms, error,
                     "credit:position:path or error:code, e.g. credit:3:1 error:1");
}

// Entries event@milliseconds, put in order of time.
bool SetCoinSchedule(DeviceConfig& config, std::string_view value, std::string& error) {
    auto& schedule = config.coinAcceptor.schedule;
    for (std::string_view word : Words(value)) {
        // The last '@' splits the event from its time. The time is parsed only once an event was
        // read, which also keeps substr from running when there is no '@'.
        const auto at = word.rfind('@');
        const auto event =
            at == std::string_view::npos ? std::nullopt : ReadEvent(word.substr(0, at), kCoinForms);
        const auto ms = event ? ParseNumber(word.substr(at + 1), 1, kMaxScheduleMs) : std::nullopt;
        if (!ms) {
            return Fail(error, "needs entries event@milliseconds (1 to 3600000 after the "
                               "acceptor is first enabled), e.g. credit:3:1@1200 error:1@2500, "
                               "not '" +
                                   std::string(word) + "'");
        }
        schedule.push_back({std::chrono::milliseconds(*ms), *event});
    }
    // Sorts the whole list by time, earlier lines included. The sort is stable, so events at the
    // same millisecond keep their written order: "error:1@2500 credit:3:1@1200" puts the credit
    // first.
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.at < b.at; });
    return true;
}

bool SetBillEvents(DeviceConfig& config, std::string_view value, std::string& error) {
    return SetEvents(config.billValidator.events, value, kBillForms, error,
                     "credit:position, escrow:position or status:code, e.g. escrow:2 status:11");
}

// Both kinds with a buffer keep the counter; the device reads its own kind's.
bool SetEventCounter(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto counter = ParseByte(value);
    if (!counter) {
        return Fail(error, "needs a number from 0 to 255");
    }
    config.coinAcceptor.events.counter = *counter;
    config.billValidator.events.counter = *counter;
    return true;
}

bool SetRecyclerNotes(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto notes = ParseNumber(value, 0, 65535);
    if (!notes) {
        return Fail(error, "needs a number of notes from 0 to 65535");
    }
    config.billValidator.recyclerNotes = static_cast<uint16_t>(*notes);
    return true;
}

bool SetStoredChannel(DeviceConfig& config, std::string_view value, std::string& error) {
    // The range starts at 0 because 0 means no channel, while positions start at 1.
    const auto channel = ParseNumber(value, 0, kPositions);
    if (!channel) {
        return Fail(error, "needs a bill position from 1 to 16, or 0 for none");
    }
    config.billValidator.storedChannel = static_cast<uint8_t>(*channel);
    return true;
}

bool SetInterfaces(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto words = Words(value);
    // Every word is checked for count and length before the list is touched. Duplicates, including
    // those against earlier lines, are found while appending.
    const bool fit =
        !words.empty() && words.size() <= kMaxInterfaces &&
        std::all_of(words.begin(), words.end(), [](std::string_view w) { return w.size() == 3; });
    if (!fit) {
        return Fail(error, "needs one to eight interface codes of three letters, e.g. CCT CC4");
    }
    auto& list = config.billValidator.interfaces;
    for (std::string_view word : words) {
        if (std::find(list.begin(), list.end(), word) != list.end()) {
            return Fail(error, "gives " + std::string(word) + " twice");
        }
        list.emplace_back(word);
    }
    return true;
}

} // namespace ccsim
