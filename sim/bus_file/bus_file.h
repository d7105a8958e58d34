// Reads the text file that describes a simulated bus. The format is
// described at the top of sim/buses/default.bus.
#pragma once

#include "sim/bus.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ccsim {

// A bus file is a few kilobytes; one past this bound is no bus file.
inline constexpr std::size_t kMaxBusFileBytes = 1 << 20;

// On bad input returns nothing and sets `error` to "line N: what is wrong".
std::optional<BusConfig> ParseBusText(std::string_view text, std::string& error);

// As ParseBusText, with the file's path before the line in `error`. Only a
// regular file of at most kMaxBusFileBytes, holding at least one device, is
// a bus file.
std::optional<BusConfig> LoadBusFile(const std::string& path, std::string& error);

} // namespace ccsim
