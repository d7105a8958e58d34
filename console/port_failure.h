// The status line that tells why a port could not be opened, and what to do.
#pragma once

#include <string>

#include "wire/packet_records.h"

namespace tellaro {

// One line, beginning with a blank as the status window's detail lines do;
// empty when no reason is known.
std::string PortOpenFailureLine(const PortOpenFailure& failure);

} // namespace tellaro
