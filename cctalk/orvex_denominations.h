// The denominations of an Orvex device: values, currencies, routes, levels
// and minimum payouts.
#pragma once

#include <string_view>

#include "state.h"

namespace tellaro {

// Reads the denomination table; with multiCurrency through GetDeviceSetupMC.
// False at the first request without a reply.
bool GetDeviceSetup(Cct& cct, DeviceRecord& dev);
bool GetDeviceSetupMC(Cct& cct, DeviceRecord& dev);

// Adds a currency to the device's first free slot unless it is known.
void AddDeviceCurrency(DeviceRecord& dev, std::string_view code);

// The minimum payout request of currency slot `slot` (multi-currency or not).
bool RequestMinimumPayout(Cct& cct, DeviceRecord& dev, std::size_t slot);

// A minimum payout reply: all bytes, least significant first. A number beyond
// the signed 32-bit field is taken as its largest value rather than wrapping
// to a negative one (-1 means refused).
int32_t ReplyMinPayout(const CctCommand& cmd);

// Reads the levels and minimum payouts again and redraws the device window.
// A level or minimum payout the device refuses is stored as -1, as at
// identification, and the rest are read: the refusal is the device's answer,
// so it is not asked again tick after tick. False when a request got no reply.
bool RefreshDeviceLevels(Cct& cct, DeviceRecord& dev);

} // namespace tellaro
