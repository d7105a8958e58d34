// BNV packet encryption of everything after the destination and length, in
// four steps: (1) a keyed XOR, (2) a keyed bit reversal of selected bytes,
// (3) twelve rounds of a one-bit rotation through all of those bytes with keyed
// feedback, (4) a second keyed XOR.
#include "framing.h"

#include <array>

namespace braxel {

namespace {

constexpr std::array<uint8_t, 10> kTaps = {7, 4, 5, 3, 1, 2, 3, 2, 6, 1};
constexpr uint8_t kFeed = 99;
constexpr int kRounds = 12;

struct Key {
    uint8_t xorIn;     // step 1
    uint8_t reverse;   // step 2: bit (i mod 4) selects byte i
    uint8_t tapOffset; // step 3: start in kTaps
    uint8_t feed;      // step 3: bit (r + j) mod 8 flips the carry
    uint8_t xorOut;    // step 4
};

Key Expand(const uint8_t k[6]) {
    return Key{static_cast<uint8_t>(~((k[0] << 4) | k[4])), static_cast<uint8_t>(k[3] & 0x0F),
               static_cast<uint8_t>(k[1] % kTaps.size()), static_cast<uint8_t>(k[5] ^ kFeed),
               static_cast<uint8_t>((k[2] << 4) | k[2])};
}

uint8_t ReverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

bool Bit(unsigned value, unsigned bit) { return ((value >> bit) & 1u) != 0; }

void XorAll(std::span<uint8_t> d, uint8_t mask) {
    for (auto& b : d) {
        b ^= mask;
    }
}

void ReverseSelected(std::span<uint8_t> d, uint8_t select) {
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (Bit(select, i % 4)) {
            d[i] = ReverseBits(d[i]);
        }
    }
}

// Parity of the tap bits of the packet as it stood before a round. The taps
// are bits 1..7, which a round moves one place down, so `shift` 1 reads them
// from the packet after the round.
bool TapParity(std::span<const uint8_t> d, const Key& key, unsigned shift) {
    bool parity = false;
    for (std::size_t j = 0; j < d.size(); ++j) {
        parity ^= Bit(d[j], kTaps[(key.tapOffset + j) % kTaps.size()] - shift);
    }
    return parity;
}

bool FeedBit(const Key& key, int round, std::size_t j) {
    return Bit(key.feed, static_cast<unsigned>(round + static_cast<int>(j)) % 8);
}

void RotateRound(std::span<uint8_t> d, const Key& key, int round) {
    bool carry = Bit(d.back(), 0) ^ TapParity(d, key, 0);
    for (std::size_t j = 0; j < d.size(); ++j) {
        const bool next = Bit(d[j], 0) ^ FeedBit(key, round, j);
        d[j] = static_cast<uint8_t>((d[j] >> 1) | (carry ? 0x80 : 0));
        carry = next;
    }
}

// Undoes RotateRound: bit 0 of byte j went into bit 7 of byte j + 1 (with
// its feed bit), and bit 0 of the last byte, with the tap parity, into bit 7
// of byte 0.
void UnrotateRound(std::span<uint8_t> d, const Key& key, int round) {
    const bool lastLow = Bit(d[0], 7) ^ TapParity(d, key, 1);
    for (std::size_t j = 0; j < d.size(); ++j) {
        const bool low = j + 1 < d.size() ? Bit(d[j + 1], 7) ^ FeedBit(key, round, j) : lastLow;
        d[j] = static_cast<uint8_t>((d[j] << 1) | (low ? 1 : 0));
    }
}

} // namespace

void BnvEncrypt(std::span<uint8_t> packet, const uint8_t key[6]) {
    if (packet.size() < 3) {
        return;
    }
    const Key k = Expand(key);
    const auto d = packet.subspan(2);
    XorAll(d, k.xorIn);
    ReverseSelected(d, k.reverse);
    for (int r = 0; r < kRounds; ++r) {
        RotateRound(d, k, r);
    }
    XorAll(d, k.xorOut);
}

void BnvDecrypt(std::span<uint8_t> packet, const uint8_t key[6]) {
    if (packet.size() < 3) {
        return;
    }
    const Key k = Expand(key);
    const auto d = packet.subspan(2);
    XorAll(d, k.xorOut);
    for (int r = kRounds - 1; r >= 0; --r) {
        UnrotateRound(d, k, r);
    }
    ReverseSelected(d, k.reverse);
    XorAll(d, k.xorIn);
}

} // namespace braxel
