// The current protocol interface of a device, and a hopper's detection rate.
#pragma once

#include <string>

#include "state.h"

namespace tellaro {

// The three letters of the current interface; "CCT" when the device does not
// answer. Sent directly, logged without a device name.
std::string GetCurrentInterface(Cct& cct, DeviceRecord& dev);

// Reads the detection rate into the record; no reply marks the hopper as
// without rates. Always true.
bool GetRates(Cct& cct, DeviceRecord& dev);

} // namespace tellaro
