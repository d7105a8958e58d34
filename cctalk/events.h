// Buffered credit and bill events, and the hopper's test registers, turned
// into status texts, event texts, credits and requests.
#pragma once

#include <optional>
#include <string>

#include "state.h"

namespace tellaro {

inline constexpr Color kGreen = 0x00C000;
inline constexpr Color kDarkRed = 0xC00000;

// How many new events a buffer holds: counter c against the last seen l;
// nullopt when events were lost (a restart, or more than five).
std::optional<int> NewEventCount(uint8_t c, uint8_t l);

bool ProcessCreditEvents(Cct& cct, DeviceRecord& dev);
bool ProcessBillEvents(Cct& cct, DeviceRecord& dev);
bool ProcessHopperStatus(DeviceRecord& dev);

// The text of a bill status code; code 0 asks for the device's re-enable.
std::string BillStatusText(uint8_t code, DeviceRecord& dev);
std::string CoinErrorText(uint8_t code);

} // namespace tellaro
