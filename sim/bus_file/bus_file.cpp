/*
 * Turns bus text into a BusConfig. LoadBusFile reads a bounded regular file and passes its text to
 * ParseBusText, which runs a fresh Parser over it line by line. The Parser tracks the current
 * section. [bus] keys go through SetBusKey straight into the config. [device] keys gather in a
 * DeviceDraft through SetDeviceKey, and the draft is checked and moved into the config only when
 * the next header or the end of the text closes it. The first error ends the parse and is reported
 * with its line number.
 */
#include "bus_file.h"

#include "device_keys.h"
#include "kind_keys.h"
#include "text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace ccsim {

namespace {

// "address@milliseconds": one answer of a forced address poll.
std::optional<PollAnswer> PollEntry(std::string_view word) {
    // Splits at the first '@', so "7@120" gives byte 7 answered 120 ms after the poll. A word
    // without '@', a bad byte or a delay above 60000 gives nothing.
    const auto at = word.find('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto byte = ParseByte(word.substr(0, at));
    const auto ms = ParseNumber(word.substr(at + 1), 0, 60000);
    if (!byte || !ms) {
        return std::nullopt;
    }
    return PollAnswer{*byte, static_cast<int>(*ms)};
}

bool SetBusKey(BusConfig& bus, std::string_view key, std::string_view value, std::string& error) {
    if (key == "local_echo") {
        if (value != "on" && value != "off") {
            error = "local_echo needs on or off";
            return false;
        }
        bus.localEcho = value == "on";
        return true;
    }
    // Each word adds one answer in the order written. A bad word fails the key, and the Parser
    // stops there, so a half-filled plan is never returned.
    if (key == "address_poll") {
        for (std::string_view word : Words(value)) {
            const auto entry = PollEntry(word);
            if (!entry) {
                error = "address_poll needs entries address@milliseconds, not '" +
                        std::string(word) + "'";
                return false;
            }
            bus.addressPollPlan.push_back(*entry);
        }
        // On the bus an empty plan means answers by address, so a value that names no entry is
        // refused.
        if (bus.addressPollPlan.empty()) {
            error = "address_poll needs at least one address@milliseconds";
            return false;
        }
        return true;
    }
    error = "unknown key '" + std::string(key) + "' in [bus]";
    return false;
}

class Parser {
public:
    std::optional<BusConfig> Parse(std::string_view text, std::string& error);

private:
    bool Line(std::string_view line);
    bool DeviceEntry(std::string_view key, std::string_view value);
    bool FinishDevice();
    bool Fail(int line, const std::string& message);

    enum class Section { None, Bus, Device };
    Section section_ = Section::None;
    bool busSeen_ = false;
    std::set<std::string, std::less<>> busKeys_;
    std::optional<DeviceDraft> device_;
    BusConfig bus_;
    int line_ = 0;
    std::string error_;
};

std::optional<BusConfig> Parser::Parse(std::string_view text, std::string& error) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++line_;
        if (!Line(text.substr(start, end - start))) {
            error = error_;
            return std::nullopt;
        }
        start = end + 1;
    }
    if (!FinishDevice()) {
        error = error_;
        return std::nullopt;
    }
    return bus_;
}

bool Parser::Fail(int line, const std::string& message) {
    error_ = "line " + std::to_string(line) + ": " + message;
    return false;
}

bool Parser::Line(std::string_view raw) {
    const std::string_view line = Trim(raw);
    // Only a line that starts with '#' after trimming is a comment; a '#' later in a line stays
    // part of the value.
    if (line.empty() || line.front() == '#') {
        return true;
    }
    if (line.front() == '[') {
        // Any header closes the open device first, so its missing keys are reported before the new
        // section starts.
        if (!FinishDevice()) {
            return false;
        }
        if (line == "[device]") {
            section_ = Section::Device;
            device_ = DeviceDraft{};
            device_->line = line_;
            return true;
        }
        if (line == "[bus]") {
            if (busSeen_) {
                return Fail(line_, "[bus] given twice");
            }
            busSeen_ = true;
            section_ = Section::Bus;
            return true;
        }
        return Fail(line_,
                    "unknown section " + std::string(line) + " (expected [bus] or [device])");
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return Fail(line_, "expected key = value");
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (key.empty()) {
        return Fail(line_, "missing key before '='");
    }
    switch (section_) {
    case Section::None: return Fail(line_, "'" + std::string(key) + "' outside a section");
    case Section::Bus: {
        if (!busKeys_.insert(std::string(key)).second) {
            return Fail(line_, "'" + std::string(key) + "' given twice in [bus]");
        }
        std::string why;
        // Fail always returns false, so this is true only when SetBusKey succeeds; otherwise
        // SetBusKey's message is recorded with this line.
        return SetBusKey(bus_, key, value, why) || Fail(line_, why);
    }
    case Section::Device: return DeviceEntry(key, value);
    }
    return true;
}

bool Parser::DeviceEntry(std::string_view key, std::string_view value) {
    DeviceDraft& draft = *device_;
    // keys maps each key to the line it came on. A repeat is refused before its value is set, and
    // FinishDevice reports a reused address at the line where it was given.
    if (!draft.keys.emplace(std::string(key), line_).second) {
        return Fail(line_, "'" + std::string(key) + "' given twice in this [device]");
    }
    std::string why;
    switch (SetDeviceKey(draft, key, value, why)) {
    case KeyResult::Set: return true;
    case KeyResult::BadValue: return Fail(line_, why);
    case KeyResult::Unknown: break;
    }
    return Fail(line_, "unknown key '" + std::string(key) + "' in [device]");
}

bool Parser::FinishDevice() {
    if (!device_) {
        return true;
    }
    // The draft is moved out and device_ reset before any check, so after this call, pass or fail,
    // no device is left open.
    DeviceDraft draft = std::move(*device_);
    device_.reset();
    for (const char* required : {"kind", "address"}) {
        if (!draft.keys.contains(required)) {
            return Fail(draft.line, "[device] without '" + std::string(required) + "'");
        }
    }
    if (const auto misplaced = MisplacedKindKey(draft)) {
        return Fail(misplaced->first, misplaced->second);
    }
    if (draft.config.framing == Framing::CrcBnv && !draft.keys.contains("bnv_code")) {
        return Fail(draft.line, "[device] with checksum crc+bnv needs a bnv_code");
    }
    // Addresses are compared only with devices already closed, so of two devices on one address,
    // the later one is reported.
    for (const DeviceConfig& other : bus_.devices) {
        if (other.address == draft.config.address) {
            return Fail(draft.keys.find("address")->second,
                        "address " + std::to_string(other.address) + " used twice");
        }
    }
    // Each fault is copied with the device's address. Bus's constructor keys them by address and
    // header, so a later entry for the same key replaces an earlier one.
    for (auto& [header, fault] : draft.faults) {
        bus_.faults.push_back({draft.config.address, header, std::move(fault)});
    }
    bus_.devices.push_back(std::move(draft.config));
    return true;
}

// The whole file, when it is a regular file of at most kMaxBusFileBytes. It is
// opened without blocking, so that a FIFO in its place does not hang.
bool ReadBusFile(const std::string& path, std::string& text, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open";
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) {
        error = "not a regular file";
    }
    // One byte more than allowed tells a file that grew past the bound.
    std::vector<char> buffer(kMaxBusFileBytes + 1);
    std::size_t size = 0;
    // Reads until end of file or until the buffer, one byte past the bound, is full; a read
    // interrupted by a signal is retried.
    while (ok && size < buffer.size()) {
        const ssize_t n = read(fd, buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = std::string("cannot read: ") + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            size += static_cast<std::size_t>(n);
        }
    }
    close(fd);
    // Filling all kMaxBusFileBytes + 1 bytes means the file passed the bound: a file of 1048576
    // bytes is read, one of 1048577 is refused.
    if (ok && size > kMaxBusFileBytes) {
        error =
            "larger than " + std::to_string(kMaxBusFileBytes) + " bytes, too large for a bus file";
        ok = false;
    }
    if (ok) {
        text.assign(buffer.data(), size);
    }
    return ok;
}

} // namespace

std::optional<BusConfig> ParseBusText(std::string_view text, std::string& error) {
    // A new Parser for each call, since it keeps its section, line count and first error from line
    // to line.
    return Parser().Parse(text, error);
}

std::optional<BusConfig> LoadBusFile(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadBusFile(path, text, error)) {
        error = path + ": " + error;
        return std::nullopt;
    }
    std::optional<BusConfig> config = ParseBusText(text, error);
    if (!config) {
        error = path + ": " + error;
        return std::nullopt;
    }
    if (config->devices.empty()) {
        // The tests build silent buses from text; the program serves devices.
        error = path + ": no [device]: a bus needs at least one device";
        return std::nullopt;
    }
    return config;
}

} // namespace ccsim
