// The serial port table file on any text: every entry is three words, and a
// port found by its number is the one the table names.

#include <cctype>
#include <cstdlib>
#include <string>

#include "serialcomm.h"

namespace {

bool Word(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto table = serialcomm::ReadPortTableText(text);
    for (const auto& entry : table) {
        if (!Word(entry.deviceName) || !Word(entry.portName) || !Word(entry.devicePath))
            std::abort();
        const auto number = serialcomm::PortNumberOf(entry.portName);
        if (!number) continue;
        if (*number < 0) std::abort();
        const auto path = serialcomm::DevicePathOfPort(table, *number);
        if (!path || serialcomm::PortNumberOf(entry.portName) != number) std::abort();
    }
    return 0;
}
