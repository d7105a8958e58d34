// The payout security of an Orvex device: the bytes its payout and float
// commands carry between the header and the payload, checked the way the
// host builds them.
#pragma once

#include "kind_data.h"
#include "secured_commands.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace ccsim::orvex {

// What a check needs: the device's level, serial number (lowest byte
// first), the cipher key it handed out last (none: none is out) and its
// DES key.
struct SecurityKeys {
    PayoutSecurity level = PayoutSecurity::None;
    std::array<uint8_t, 3> serial{};
    std::optional<Block> cipherKey;
    Block desKey{};
};

// 0 for None, 3 (the serial number) for Level 1, 8 for the ciphered levels.
std::size_t PrefixLength(PayoutSecurity level);

// The check byte mixed into the cipher key: the low byte of the payload's
// CRC.
uint8_t CheckByte(std::span<const uint8_t> payload);

// The eight bytes of a ZTR payout command: the cipher library's ZTR 1-1 or
// 1-2 cipher over the key and the payload's check byte, the record laid out
// as the host lays it (the payload, then the key and the check byte over
// its first nine bytes, the payload's length).
Block ZtrPayoutBytes(bool ztr12, const Block& cipherKey, std::span<const uint8_t> payload);

// True when `prefix` is what the host sends before `payload` at the level.
bool PrefixIsRight(const SecurityKeys& keys, std::span<const uint8_t> prefix,
                   std::span<const uint8_t> payload);

} // namespace ccsim::orvex
