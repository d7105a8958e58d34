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
#include <vector>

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

// The reply to the encrypted status request: sixteen bytes as two DES
// blocks under `desKey`. Plain: the CRC's low byte, the first challenge
// byte, the event number, the state code, zeros, the second challenge byte
// at 11, the third at 14, the CRC's high byte; the CRC covers bytes 1 to 14.
std::vector<uint8_t> EncryptedStatusReply(const Block& desKey, std::span<const uint8_t> challenge,
                                          uint8_t eventNumber, uint8_t stateCode);

// The reply to the encryption support request: protocol level (1 with BNV
// packets), command level 101 (DES), the key sizes in bits, the block size,
// the trusted mode byte; then, unless that is 0, the BNV code as digit pairs
// (the second digit of each the high half) and the DES key, byte 0 first.
std::vector<uint8_t> EncryptionSupportReply(bool bnv, uint8_t trustedMode,
                                            const std::array<uint8_t, 6>& bnvCode,
                                            const Block& desKey);

// The new key of a DES key switch: sixteen bytes, two blocks under the
// current key, each current key byte followed by the new one of its place.
// None unless the current bytes are `current`.
std::optional<Block> SwitchedDesKey(const Block& current, std::span<const uint8_t> data);

// The code of a BNV code switch: three digit pairs, the second digit of
// each the high half.
std::array<uint8_t, 6> SwitchedBnvCode(std::span<const uint8_t> data);

} // namespace ccsim::orvex
