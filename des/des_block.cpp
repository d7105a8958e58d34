// Block transformation. Both halves are kept rotated one bit left between the
// initial and final permutations: then every 6-bit S-box input of the
// expansion E is one aligned byte of the right half (rotated by 0 or 4 bits),
// and the SP tables deliver P(S(x)) already rotated to match the left half.
#include "des_core.h"
#include "des_standard.h"

#include <bit>
#include <cstring>

namespace zindel {
namespace {

using SpTables = std::array<std::array<uint32_t, 64>, 8>;

// kSp[n][x]: the output of S-box n+1 for the 6-bit input x, put through P and
// rotated one bit left.
constexpr SpTables makeSpTables() {
    SpTables sp{};
    for (unsigned box = 0; box < 8; ++box) {
        for (unsigned x = 0; x < 64; ++x) {
            const unsigned row = ((x >> 4) & 2) | (x & 1);
            const unsigned column = (x >> 1) & 0xf;
            const uint32_t s = uint32_t{kSBox[box][row * 16 + column]} << (28 - 4 * box);
            uint32_t p = 0;
            for (unsigned i = 0; i < 32; ++i) {
                p |= ((s >> (32 - kP[i])) & 1) << (31 - i);
            }
            sp[box][x] = std::rotl(p, 1);
        }
    }
    return sp;
}

constexpr SpTables kSp = makeSpTables();

// Exchanges the bits of a under mask << shift with the bits of b under mask.
inline void swapBits(uint32_t& a, uint32_t& b, unsigned shift, uint32_t mask) {
    const uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

inline uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline void store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// One round on the rotated halves: left ^= f(right, round key at key).
inline void desRound(uint32_t& left, uint32_t right, const uint8_t* key) {
    uint32_t k[2];
    std::memcpy(k, key, sizeof k);
    const uint32_t odd = std::rotr(right, 4) ^ k[0]; // inputs of S-boxes 1, 3, 5, 7
    const uint32_t even = right ^ k[1];              // inputs of S-boxes 2, 4, 6, 8
    left ^= kSp[0][(odd >> 24) & 0x3f] ^ kSp[2][(odd >> 16) & 0x3f] ^ kSp[4][(odd >> 8) & 0x3f] ^
            kSp[6][odd & 0x3f] ^ kSp[1][(even >> 24) & 0x3f] ^ kSp[3][(even >> 16) & 0x3f] ^
            kSp[5][(even >> 8) & 0x3f] ^ kSp[7][even & 0x3f];
}

} // namespace

void desCryptBlock(std::span<const uint8_t, 128> schedule, std::span<uint8_t, 8> block) {
    uint32_t l = load32(block.data());
    uint32_t r = load32(block.data() + 4);

    // Initial permutation.
    swapBits(l, r, 4, 0x0f0f0f0f);
    swapBits(l, r, 16, 0x0000ffff);
    swapBits(r, l, 2, 0x33333333);
    swapBits(r, l, 8, 0x00ff00ff);
    swapBits(l, r, 1, 0x55555555);
    l = std::rotl(l, 1);
    r = std::rotl(r, 1);

    // Sixteen rounds; the halves trade places by turns instead of moving.
    const uint8_t* k = schedule.data();
    desRound(l, r, k + 0);
    desRound(r, l, k + 8);
    desRound(l, r, k + 16);
    desRound(r, l, k + 24);
    desRound(l, r, k + 32);
    desRound(r, l, k + 40);
    desRound(l, r, k + 48);
    desRound(r, l, k + 56);
    desRound(l, r, k + 64);
    desRound(r, l, k + 72);
    desRound(l, r, k + 80);
    desRound(r, l, k + 88);
    desRound(l, r, k + 96);
    desRound(r, l, k + 104);
    desRound(l, r, k + 112);
    desRound(r, l, k + 120);

    // The final swap of the halves: r enters the final permutation as its
    // left half. The permutation undoes the initial one step by step.
    uint32_t a = std::rotr(r, 1);
    uint32_t b = std::rotr(l, 1);
    swapBits(a, b, 1, 0x55555555);
    swapBits(b, a, 8, 0x00ff00ff);
    swapBits(b, a, 2, 0x33333333);
    swapBits(a, b, 16, 0x0000ffff);
    swapBits(a, b, 4, 0x0f0f0f0f);

    store32(block.data(), a);
    store32(block.data() + 4, b);
}

} // namespace zindel
