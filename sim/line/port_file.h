// The serial port table file that TELLARO_SERIALCOMM names: one port a line,
// "<device name> <port name> <device path>".
#pragma once

#include <string>

namespace ccsim {

// The device name under which the console keeps a port as its system port.
inline constexpr const char* kSystemPortDevice = "\\Device\\Serial0";

// Writes a table holding the one port, replacing the file at once (a reader
// never sees half a line). False, with the reason in `error`, on failure.
bool WritePortFile(const std::string& path, const std::string& portName,
                   const std::string& devicePath, std::string& error);

} // namespace ccsim
