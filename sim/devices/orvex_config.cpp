/*
 * Builds the configuration-read and interface-list replies from ConfigBlocks, and applies written
 * blocks back to it. ReadConfig picks a layout by blocks.read, while WriteConfig picks one by
 * block size: options first, then Kavel (only on a Kavel-layout unit), then the channel table.
 * Multi-byte values go lowest byte first.
 */
#include "orvex_config.h"

#include <algorithm>

namespace ccsim::orvex {

namespace {

constexpr std::size_t kKavelBlockSize = 32;
constexpr uint8_t kStoredKavelBlock = 252;
constexpr std::size_t kInterfaceListSize = 126;
constexpr std::size_t kInterfaceCountAt = 125;
constexpr std::size_t kFirstInterfaceAt = 112;
constexpr std::size_t kInterfaceSpacing = 16;
constexpr std::size_t kMaxInterfaces = 8;

void AppendValue(std::vector<uint8_t>& out, uint32_t value, std::size_t bytes) {
    for (std::size_t k = 0; k < bytes; ++k) {
        out.push_back(static_cast<uint8_t>(value >> (8 * k) & 0xFF));
    }
}

std::vector<uint8_t> ChannelTable(const std::vector<HopperChannel>& channels) {
    // The leading count is the channel count cut to one byte.
    std::vector<uint8_t> out{static_cast<uint8_t>(channels.size())};
    for (const HopperChannel& c : channels) {
        for (std::size_t k = 0; k < 2; ++k) {
            // A shorter id is padded with zero bytes, and a longer one is cut to two.
            out.push_back(k < c.id.size() ? static_cast<uint8_t>(c.id[k]) : uint8_t{0});
        }
        AppendValue(out, c.value, 4);
        out.insert(out.end(), {c.state, c.address, c.options});
    }
    return out;
}

std::vector<uint8_t> Kavel(const KavelOptions& k) {
    std::vector<uint8_t> out{static_cast<uint8_t>(k.stored ? kStoredKavelBlock : 0), k.noteStored};
    AppendValue(out, k.value, 2);
    out.insert(out.end(), {k.address, k.options});
    // Six bytes are filled, and the rest up to 32 are zero.
    out.resize(kKavelBlockSize, 0);
    return out;
}

} // namespace

std::vector<uint8_t> ReadConfig(const ConfigBlocks& blocks) {
    switch (blocks.read) {
    case ConfigLayout::Channels: return ChannelTable(blocks.channels);
    case ConfigLayout::Kavel: return Kavel(blocks.kavel);
    case ConfigLayout::Options: break;
    }
    return std::vector<uint8_t>(blocks.options.begin(), blocks.options.end());
}

bool WriteConfig(ConfigBlocks& blocks, std::span<const uint8_t> block) {
    if (block.size() == kOptionsBlockSize) {
        std::copy(block.begin(), block.end(), blocks.options.begin());
        return true;
    }
    if (block.size() == kKavelBlockSize && blocks.read == ConfigLayout::Kavel) {
        // Byte 0 is not looked at, and any accepted write marks the options stored.
        blocks.kavel = {true, block[1], static_cast<uint16_t>(block[2] | block[3] << 8), block[4],
                        block[5]};
        return true;
    }
    const std::size_t n = blocks.channels.size();
    // With 2 channels, the block must be 7 bytes with byte 0 equal to 2: states at 1–2, addresses
    // at 3–4, option bytes at 5–6.
    if (block.empty() || block[0] != n || block.size() != 1 + 3 * n) {
        return false;
    }
    for (std::size_t c = 0; c < n; ++c) {
        blocks.channels[c].state = block[1 + c];
        blocks.channels[c].address = block[1 + n + c];
        blocks.channels[c].options = block[1 + 2 * n + c];
    }
    return true;
}

std::vector<uint8_t> InterfaceList(const std::vector<std::string>& codes) {
    std::vector<uint8_t> out(kInterfaceListSize, 0);
    const std::size_t n = std::min(codes.size(), kMaxInterfaces);
    out[kInterfaceCountAt] = static_cast<uint8_t>(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Slots fill downward: k=0 at 112, k=7 at 0. Capping at eight keeps the offset from going
        // below zero.
        const std::size_t at = kFirstInterfaceAt - kInterfaceSpacing * k;
        for (std::size_t i = 0; i < 3 && i < codes[k].size(); ++i) {
            out[at + i] = static_cast<uint8_t>(codes[k][i]);
        }
    }
    return out;
}

} // namespace ccsim::orvex
