/*
 * Turns a PortOpenFailure record into text for the operator. PortOpenFailureLine picks one
 * sentence by the reason code and fills in the device path, the owning group or the system's error
 * text. PortHolderLines makes one sentence for each recorded process that holds the port. The
 * record's text fields are fixed-size char arrays that may lack a terminator, so every read goes
 * through Text.
 */
#include "port_failure.h"

#include <algorithm>
#include <cstring>

namespace tellaro {
namespace {

// strnlen bounds the read: a field filled to its full size with no NUL yields all of its bytes and
// no read past the array.
std::string Text(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// Prefers the group name, then the numeric id. A negative id with no name gives "that owns it", so
// the sentence reads "belongs to the group that owns it".
std::string GroupOf(const PortOpenFailure& f) {
    const std::string name = Text(f.group, sizeof f.group);
    if (!name.empty()) return name;
    return f.groupId >= 0 ? std::to_string(f.groupId) : std::string("that owns it");
}

} // namespace

std::string PortOpenFailureLine(const PortOpenFailure& f) {
    const std::string path = Text(f.path, sizeof f.path);
    switch (f.reason) {
    case PortOpenReason::None: return "";
    case PortOpenReason::NotInTable: return " The port table has no device for this port";
    case PortOpenReason::Missing:
        return " " + path + " is gone: the device node does not exist (is the adapter plugged in?)";
    case PortOpenReason::Permission:
        return " No permission to open " + path + ": it belongs to the group " + GroupOf(f) +
               "; the user must be in that group (sudo usermod -aG " + GroupOf(f) +
               " $USER, then log in again)";
    case PortOpenReason::Busy:
        return " " + path +
               " is busy: another program holds it open and locked; close that program first";
    case PortOpenReason::NotSerial: return " " + path + " is not a serial port";
    // OtherFailure, and any reason value outside the listed ones, ends up at the system error text
    // after the switch.
    case PortOpenReason::OtherFailure: break;
    }
    // An osError of 0 means no error number was recorded, so a fixed text stands in for strerror.
    const char* why = f.osError != 0 ? std::strerror(f.osError) : "unknown error";
    return " " + path + " cannot be opened: " + why;
}

std::vector<std::string> PortHolderLines(const std::string& portName, const PortOpenFailure& f) {
    std::vector<std::string> lines;
    // holderCount comes from the record and may be negative or above the array's capacity;
    // clamping keeps the loop inside holders.
    const int n = std::clamp(f.holderCount, 0, kMaxPortHolders);
    for (int i = 0; i < n; ++i) {
        const PortHolder& h = f.holders[i];
        const std::string name = Text(h.name, sizeof h.name);
        lines.push_back(" " + portName + " is also open in process " + std::to_string(h.processId) +
                        (name.empty() ? "" : " (" + name + ")") +
                        ": it may take bytes from the line");
    }
    return lines;
}

} // namespace tellaro
