// A device's PIN and payout options: the PIN entered or replaced, the four
// payout option bits written and read back.
#pragma once

#include <array>
#include <string_view>

#include "state.h"

namespace tellaro {

// The four bytes of a PIN text of eight hexadecimal digits, last pair first.
// A pair is read by its leading hex digits; a pair without one gives 0.
std::array<uint8_t, 4> PinBytes(std::string_view pin);

// Unlocks the device with its PIN (header 218).
bool EnterPinNumber(Cct& cct, DeviceRecord& dev, std::string_view pin);
// Gives the device a new PIN (header 219).
bool EnterNewPinNumber(Cct& cct, DeviceRecord& dev, std::string_view pin);

// Writes payoutOptions1 and payoutOptions2 (header 30).
bool SetPayoutOptions(Cct& cct, DeviceRecord& dev);
// Reads them back into the record (header 31): reply bytes 0 and 1, 0 where
// the reply has none.
bool GetPayoutOptions(Cct& cct, DeviceRecord& dev);

} // namespace tellaro
