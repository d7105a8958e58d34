// The status list of an Orvex device: status words, event blocks and the
// requests the polling engine serves.
#pragma once

#include <string>

#include "state.h"

namespace tellaro {

void ProcessOrvexStatus(Cct& cct, DeviceRecord& dev);

// Texts of the data after the code at `pos`; each leaves `pos` on the last
// data byte it read. Bytes past the status list read as 0.
std::string FormatEventValue(int& pos, const DeviceRecord& dev);
std::string FormatEventAmounts(int& pos, const DeviceRecord& dev);
std::string FormatEventPartAmounts(int& pos, const DeviceRecord& dev);

std::string CalibrationFailureText(uint8_t code);

} // namespace tellaro
