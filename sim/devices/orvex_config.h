// The configuration blocks an Orvex device holds and the host reads and
// writes with headers 255 130 and 255 131, and the interfaces it offers
// (255 129).
//
// Read layouts: the channel table (N, then per channel the id, the value
// lowest byte first, state, address and option byte); the Kavel options
// (252 when stored, the stored note, the value lowest byte first, address,
// option byte, zeros to 32 bytes); the 64-byte options block as it stands.
// Write layouts: the channel table as N, the N states, the N addresses and
// the N option bytes (ids and values stay); the Kavel options as 0 and the
// five bytes of the read, zeros to 32 bytes; the options block whole.
#pragma once

#include "orvex_data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ccsim::orvex {

inline constexpr std::size_t kMaxChannels = 16;

struct ConfigBlocks {
    ConfigLayout read = ConfigLayout::Options;
    std::vector<HopperChannel> channels;
    KavelOptions kavel;
    OptionsBlock options{};
};

std::vector<uint8_t> ReadConfig(const ConfigBlocks& blocks);

// Takes a written block by its size: 64 bytes the options block, 32 the
// Kavel options of a Kavel unit, 1 + 3N with N its channel count the
// channel table. False for any other block: nothing changes.
bool WriteConfig(ConfigBlocks& blocks, std::span<const uint8_t> block);

// The interface list reply: 126 bytes, byte 125 the count, code k at bytes
// 112 - 16 (k - 1) .. + 2, the rest 0.
std::vector<uint8_t> InterfaceList(const std::vector<std::string>& codes);

} // namespace ccsim::orvex
