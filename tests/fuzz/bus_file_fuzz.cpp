// The simulator's bus file reader on any text: a bus comes back with each
// device at its own address from 2 to 255 and each fault at one of them, or
// an error that names its line.

#include <cstdlib>
#include <set>
#include <string>

#include "sim/bus_file/bus_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto bus = ccsim::ParseBusText(text, error);
    if (!bus) {
        if (!error.starts_with("line ")) std::abort();
        return 0;
    }
    std::set<int> addresses;
    for (const auto& device : bus->devices) {
        if (device.address < 2 || device.address > 255) std::abort();
        if (!addresses.insert(device.address).second) std::abort();
    }
    for (const auto& fault : bus->faults)
        if (!addresses.contains(fault.address)) std::abort();
    return 0;
}
