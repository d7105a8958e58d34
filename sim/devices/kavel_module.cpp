/*
 * Reads and writes a Kavel module's options through the Orvex configuration codec. A write is
 * parsed into a copy and committed only when every check passes, so a refused write changes
 * nothing.
 */
#include "kavel_module.h"

#include "orvex_config.h"

namespace ccsim {

namespace {

constexpr std::size_t kBlockSize = 32;
constexpr std::size_t kValueLow = 2;
constexpr std::size_t kValueHigh = 3;

orvex::ConfigBlocks Blocks(const KavelModule& module) {
    orvex::ConfigBlocks blocks;
    blocks.read = orvex::ConfigLayout::Kavel;
    blocks.kavel = module.options;
    return blocks;
}

} // namespace

std::vector<uint8_t> ReadKavel(const KavelModule& module) {
    return orvex::ReadConfig(Blocks(module));
}

bool WriteKavel(KavelModule& module, std::span<const uint8_t> block) {
    orvex::ConfigBlocks blocks = Blocks(module);
    if (block.size() != kBlockSize || !orvex::WriteConfig(blocks, block)) {
        return false;
    }
    // The new payout value, low byte first: bytes 0x10 and 0x27 give 10000. A module without a
    // stored value counts as 0 in the comparison below.
    const auto value = static_cast<uint16_t>(block[kValueLow] | block[kValueHigh] << 8);
    const uint16_t held = module.options.stored ? module.options.value : 0;
    if (module.notes > 0 && value != held) {
        return false;
    }
    module.options = blocks.kavel;
    return true;
}

} // namespace ccsim
