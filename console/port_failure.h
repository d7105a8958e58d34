// The status line that tells why a port could not be opened, and what to do.
#pragma once

#include <string>
#include <vector>

#include "wire/packet_records.h"

namespace tellaro {

// One line, beginning with a blank as the status window's detail lines do;
// empty when no reason is known.
std::string PortOpenFailureLine(const PortOpenFailure& failure);

// One line for each other process that the link found holding the port open
// (`portName` as the port list names it), beginning with a blank: such a
// process, a modem manager probing the port most often, takes bytes from
// the line.
std::vector<std::string> PortHolderLines(const std::string& portName,
                                         const PortOpenFailure& failure);

} // namespace tellaro
