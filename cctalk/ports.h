// The serial ports that may carry a ccTalk bus.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro {

struct Cct;

inline constexpr int kPortListSize = 101;

struct PortList {
    int16_t count = 0;
    std::array<std::string, kPortListSize> names; // port name and kind label
    std::vector<int16_t> portNumbers;             // parallel to names
};

// Lists the ports of the kinds used for ccTalk buses, in table order; more
// than the list holds are left out. When the table cannot be read, or no port
// is kept, `portNumbers` keeps what the previous enumeration left.
void EnumerateComPorts(Cct& cct, PortList& list);

// The number in a port name "COM<n>...", 0 for any other name or a number
// that does not fit a byte.
uint8_t ComPortNumber(std::string_view name);

} // namespace tellaro
