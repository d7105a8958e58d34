// The kind keys of the state a device starts in: a hopper's payout security
// and level, the events offered to a coin acceptor or bill validator and its
// event counter, the coins scheduled at a coin acceptor, a note recycler's store and the interfaces
// a validator offers. kind_keys.cpp lists them with the kinds they apply to.
#pragma once

#include "sim/devices/device.h"

#include <string>
#include <string_view>

namespace ccsim {

// Each reads `value` into the draft's data; false with `error` saying what
// the value needs.
bool SetSecurity(DeviceConfig& config, std::string_view value, std::string& error);
bool SetLevel(DeviceConfig& config, std::string_view value, std::string& error);
bool SetCoinEvents(DeviceConfig& config, std::string_view value, std::string& error);
bool SetCoinSchedule(DeviceConfig& config, std::string_view value, std::string& error);
bool SetBillEvents(DeviceConfig& config, std::string_view value, std::string& error);
bool SetEventCounter(DeviceConfig& config, std::string_view value, std::string& error);
bool SetRecyclerNotes(DeviceConfig& config, std::string_view value, std::string& error);
bool SetStoredChannel(DeviceConfig& config, std::string_view value, std::string& error);
bool SetInterfaces(DeviceConfig& config, std::string_view value, std::string& error);

} // namespace ccsim
