// A slow DES written bit by bit from the tables of FIPS 46-3, independent of
// the library, to check the library's results against. Blocks and keys are
// 64-bit values with bit 1 of the standard as the most significant bit.
#pragma once

#include <array>
#include <cstdint>

namespace des_reference {

using RoundKeys = std::array<uint64_t, 16>; // 48-bit round keys, round 1 first

RoundKeys roundKeys(uint64_t key);
// Runs the sixteen rounds with the keys in the order given.
uint64_t crypt(uint64_t block, const RoundKeys& keys);
uint64_t encipher(uint64_t key, uint64_t block);
uint64_t decipher(uint64_t key, uint64_t block);

} // namespace des_reference
