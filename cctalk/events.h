// Buffered credit and bill events, and the hopper's test registers, turned
// into status texts, event texts, credits and requests.
#pragma once

#include <optional>
#include <string>

#include "state.h"

namespace tellaro {

inline constexpr Color kGreen = 0x00C000;
inline constexpr Color kDarkRed = 0xC00000;

// A buffer reply holds the newest five events.
inline constexpr int kBufferedEvents = 5;

// How many events came since the last read: counter c against the last seen
// l, across the step from 255 to 1; more than kBufferedEvents means some were
// lost. nullopt when the device restarted (its counter back to 0), which
// leaves the count unknown.
std::optional<int> NewEventCount(uint8_t c, uint8_t l);

// The status label's word on events lost (a restart, or more than a reply
// holds); the second tells how many were lost, as the label's tooltip and
// in the status bar.
inline constexpr std::string_view kEventsLost = "Events lost";
std::string EventsLostText(int lost);

bool ProcessCreditEvents(Cct& cct, DeviceRecord& dev);
bool ProcessBillEvents(Cct& cct, DeviceRecord& dev);
bool ProcessHopperStatus(DeviceRecord& dev);

// The text of a bill status code; code 0 asks for the device's re-enable.
std::string BillStatusText(uint8_t code, DeviceRecord& dev);
std::string CoinErrorText(uint8_t code);

} // namespace tellaro
