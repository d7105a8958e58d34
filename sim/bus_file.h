// Reads the text file that describes a simulated bus. The format is
// described at the top of sim/buses/default.bus.
#pragma once

#include "bus.h"

#include <optional>
#include <string>
#include <string_view>

namespace ccsim {

// On bad input returns nothing and sets `error` to "line N: what is wrong".
std::optional<BusConfig> ParseBusText(std::string_view text, std::string& error);

// As ParseBusText, with the file's path before the line in `error`.
std::optional<BusConfig> LoadBusFile(const std::string& path, std::string& error);

} // namespace ccsim
