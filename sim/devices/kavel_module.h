// The configuration block of a Kavel note module, as a hopper on interface
// CC1 or a bill validator on interface CC5 answers 255 130 and takes 255 131:
// the layout of an Orvex Kavel unit's (orvex_config.h).
#pragma once

#include "kind_data.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ccsim {

std::vector<uint8_t> ReadKavel(const KavelModule& module);

// False, and nothing changes, for a block of another size than the Kavel
// options' and for a new payout value while the module holds notes.
bool WriteKavel(KavelModule& module, std::span<const uint8_t> block);

} // namespace ccsim
