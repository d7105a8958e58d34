// Readable test failures for port tables.
#pragma once

#include "serialcomm.h"

#include <ostream>

namespace serialcomm {

inline void PrintTo(const PortEntry& e, std::ostream* os) {
    *os << "{" << e.deviceName << " " << e.portName << " " << e.devicePath << "}";
}

} // namespace serialcomm
