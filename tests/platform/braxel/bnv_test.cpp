/*
 * Tests the braxel BNV packet cipher. One fixed six-byte key gives a known ciphertext that
 * decrypts back to the plaintext, and a key differing only in its last byte does not restore it.
 * The first two bytes and packets shorter than three bytes come through unchanged. A seeded random
 * round trip finishes the checks.
 */
#include "framing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Shared by the known-answer and header tests; the wrong-key test differs from it only in its last
// byte.
constexpr uint8_t kKnownKey[6] = {1, 2, 3, 4, 5, 6};

TEST(Bnv, KnownAnswer) {
    Bytes packet = {40, 0, 49, 159, 93};
    braxel::BnvEncrypt(packet, kKnownKey);
    EXPECT_EQ(packet, (Bytes{40, 0, 203, 216, 255}));
    braxel::BnvDecrypt(packet, kKnownKey);
    EXPECT_EQ(packet, (Bytes{40, 0, 49, 159, 93}));
}

TEST(Bnv, WrongKeyDoesNotDecrypt) {
    Bytes packet = {40, 0, 203, 216, 255};
    constexpr uint8_t wrong[6] = {1, 2, 3, 4, 5, 7};
    braxel::BnvDecrypt(packet, wrong);
    EXPECT_NE(packet, (Bytes{40, 0, 49, 159, 93}));
}

// Bytes 0 and 1 (destination and length) must stay plain after encryption, and a two-byte packet
// must equal its input after an encrypt and decrypt.
TEST(Bnv, DestinationAndLengthStayPlainAndShortPacketsAreUntouched) {
    Bytes packet = {40, 0, 49, 159, 93};
    braxel::BnvEncrypt(packet, kKnownKey);
    EXPECT_EQ(packet[0], 40);
    EXPECT_EQ(packet[1], 0);
    Bytes tiny = {1, 2};
    braxel::BnvEncrypt(tiny, kKnownKey);
    braxel::BnvDecrypt(tiny, kKnownKey);
    EXPECT_EQ(tiny, (Bytes{1, 2}));
}

TEST(Bnv, DecryptUndoesEncryptForRandomPacketsAndKeys) {
    std::mt19937 rng(20240601);
    // Lengths start at 3, so every packet has at least one byte past destination and length; key
    // bytes range only over 0 to 15.
    std::uniform_int_distribution<int> byte(0, 255), digit(0, 15), length(3, 260);
    int changed = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        uint8_t key[6];
        for (auto& k : key) {
            k = static_cast<uint8_t>(digit(rng));
        }
        Bytes plain(static_cast<std::size_t>(length(rng)));
        for (auto& b : plain) {
            b = static_cast<uint8_t>(byte(rng));
        }
        Bytes packet = plain;
        braxel::BnvEncrypt(packet, key);
        // Adds 1 for each trial whose ciphertext differs from its plaintext.
        changed += packet != plain;
        braxel::BnvDecrypt(packet, key);
        ASSERT_EQ(packet, plain) << "trial " << trial;
    }
    // Encryption is not the identity (a cipher that did nothing would pass
    // the round trip above).
    EXPECT_GT(changed, 1990);
}

} // namespace
