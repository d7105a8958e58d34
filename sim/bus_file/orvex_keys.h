// The keys of a [device] section that give an Orvex device its payout
// security, keys, status to report, barcode ticket, configuration blocks and
// interfaces. kind_keys.cpp consults them with its own.
#pragma once

#include "kind_keys.h"
#include "sim/devices/orvex_data.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ccsim {

std::span<const KindKey> OrvexKindKeys();

// Channel table entries id:value:state:address:options, appended to `all`;
// at most 16 channels.
bool ParseChannels(std::string_view value, std::vector<orvex::HopperChannel>& all,
                   std::string& error);
// The stored Kavel options note:value:address:options.
bool ParseKavelOptions(std::string_view value, orvex::KavelOptions& kavel, std::string& error);

// One entry of the status key: the code, then the data of its layout as
// numbers and currencies, e.g. 33:5, 2:150, 2:100:EUR:50:GBP, 10:100:250.
std::optional<orvex::StatusEntry> ParseStatusEntry(std::string_view word, std::string& error);

} // namespace ccsim
