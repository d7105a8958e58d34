// The two routines behind the exports: the key schedule and the block
// transformation. Both work on caller-owned bytes only and allocate nothing.
#pragma once

#include <cstdint>
#include <span>

namespace zindel {

// Builds the sixteen round keys of an 8-byte key (parity bits ignored), in the
// order the block routine applies them: round 1 first when enciphering,
// round 16 first when deciphering.
//
// Packing: round r occupies bytes 8(r-1) to 8r-1 as two native-endian 32-bit
// words. The first word holds the 6-bit key groups of S-boxes 1, 3, 5, 7 in
// the low six bits of its bytes, most significant byte first; the second word
// holds those of S-boxes 2, 4, 6, 8 alike. That is where the block routine
// finds the matching expansion bits of the right half, so a round needs no
// expansion step. All-zero bytes are sixteen all-zero round keys.
void desBuildSchedule(std::span<const uint8_t, 8> key, bool decipher,
                      std::span<uint8_t, 128> schedule);

// Transforms one 8-byte block in place with a schedule of desBuildSchedule.
void desCryptBlock(std::span<const uint8_t, 128> schedule, std::span<uint8_t, 8> block);

} // namespace zindel
