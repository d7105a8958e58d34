// Key schedule: PC-1 and PC-2 are done by table look-ups, one per key byte and
// one per seven bits of C and D, instead of bit by bit.
#include "des_core.h"
#include "des_standard.h"

#include <cstring>

namespace zindel {
namespace {

using ByteTables = std::array<std::array<uint64_t, 128>, 8>;

// kPc1Bytes[b][v]: the bits of C (bits 59..32, C1 highest) and D (bits 27..0)
// that key byte b contributes when its seven key bits are v (parity dropped).
constexpr ByteTables makePc1Tables() {
    ByteTables t{};
    for (unsigned b = 0; b < 8; ++b) {
        for (unsigned v = 0; v < 128; ++v) {
            uint64_t cd = 0;
            for (unsigned i = 0; i < 56; ++i) {
                const unsigned src = kPc1[i] - 1u; // 0-based key bit, never a parity bit
                if (src / 8 != b || ((v >> (6 - src % 8)) & 1) == 0) {
                    continue;
                }
                cd |= uint64_t{1} << (i < 28 ? 32 + 27 - i : 27 - (i - 28));
            }
            t[b][v] = cd;
        }
    }
    return t;
}

// kPc2Chunks[q][v]: the round key bits, packed as des_core.h describes (first
// word in the high half), selected from bits 7q+1 to 7q+7 of C||D when those
// bits are v. Chunks 0 to 3 lie in C, 4 to 7 in D.
constexpr ByteTables makePc2Tables() {
    ByteTables t{};
    for (unsigned q = 0; q < 8; ++q) {
        for (unsigned v = 0; v < 128; ++v) {
            uint64_t k = 0;
            for (unsigned i = 0; i < 48; ++i) {
                const unsigned src = kPc2[i] - 1u;
                if (src / 7 != q || ((v >> (6 - src % 7)) & 1) == 0) {
                    continue;
                }
                const unsigned group = i / 6; // 0-based S-box
                const unsigned shift = 32 * (1 - group % 2) + 8 * (3 - group / 2) + (5 - i % 6);
                k |= uint64_t{1} << shift;
            }
            t[q][v] = k;
        }
    }
    return t;
}

constexpr ByteTables kPc1Bytes = makePc1Tables();
constexpr ByteTables kPc2Chunks = makePc2Tables();

// Round key from C and D, each held twice side by side (56 bits) so that
// shifting right by 28 - rotation yields the rotated half in the low 28 bits.
inline uint64_t roundKey(uint64_t cc, uint64_t dd, unsigned rotation) {
    const unsigned s = 28 - rotation;
    return kPc2Chunks[0][(cc >> (s + 21)) & 0x7f] | kPc2Chunks[1][(cc >> (s + 14)) & 0x7f] |
           kPc2Chunks[2][(cc >> (s + 7)) & 0x7f] | kPc2Chunks[3][(cc >> s) & 0x7f] |
           kPc2Chunks[4][(dd >> (s + 21)) & 0x7f] | kPc2Chunks[5][(dd >> (s + 14)) & 0x7f] |
           kPc2Chunks[6][(dd >> (s + 7)) & 0x7f] | kPc2Chunks[7][(dd >> s) & 0x7f];
}

} // namespace

void desBuildSchedule(std::span<const uint8_t, 8> key, bool decipher,
                      std::span<uint8_t, 128> schedule) {
    uint64_t cd = 0;
    for (unsigned b = 0; b < 8; ++b) {
        cd |= kPc1Bytes[b][key[b] >> 1];
    }
    const uint64_t c = cd >> 32;
    const uint64_t d = cd & 0x0fffffff;
    const uint64_t cc = c << 28 | c;
    const uint64_t dd = d << 28 | d;

    // Deciphering stores the same round keys from the last slot backwards.
    // Unrolled, every rotation becomes a constant shift.
#pragma GCC unroll 16
    for (unsigned r = 0; r < 16; ++r) {
        const uint64_t k = roundKey(cc, dd, kCumulativeShift[r]);
        const uint32_t words[2] = {static_cast<uint32_t>(k >> 32), static_cast<uint32_t>(k)};
        std::memcpy(schedule.data() + 8 * (decipher ? 15 - r : r), words, sizeof words);
    }
}

} // namespace zindel
