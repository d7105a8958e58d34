/*
 * Tests the exported desKeyGen/desEnc pair through the DesCipherRecord they share. desKeyGen turns
 * keyBytes into a 128-byte keySchedule for one direction, and each later desEnc transforms
 * dataBlock in place with that schedule. A guarded fixture checks that each call writes only its
 * own field. The remaining tests compare results with known answers and with the slow reference in
 * des_reference: random keys and blocks, every nonzero direction, altered parity bits, chained
 * blocks and a schedule that was never built.
 */
#include "des_known_answers.h"
#include "des_reference.h"
#include "des_test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <random>

namespace {

using des_test::get64;
using des_test::hex;
using des_test::put64;

// The first substitution-table row is the single key, plaintext and ciphertext used by tests that
// need just one case.
constexpr des_kat::KnownAnswer kSample = des_kat::kSubstitutionTable[0];

// Builds the schedule on a zeroed record and copies out all 128 bytes, so two schedules compare
// with plain array equality. The direction is passed by address because desKeyGen reads it through
// a pointer.
std::array<uint8_t, 128> scheduleOf(uint64_t key, int32_t direction) {
    DesCipherRecord record{};
    put64(record.keyBytes, key);
    desKeyGen(&record, &direction);
    std::array<uint8_t, 128> schedule;
    std::memcpy(schedule.data(), record.keySchedule, schedule.size());
    return schedule;
}

// A record at an odd address inside a buffer, with guard bytes on both sides
// and every byte set to a pattern, to see exactly which bytes a call writes.
class GuardedRecord : public ::testing::Test {
protected:
    // kAt is 17, one past the leading guard, so with the buffer 8-aligned the record starts at an
    // odd address.
    static constexpr size_t kGuard = 16;
    static constexpr size_t kAt = kGuard + 1;
    using Buffer = std::array<uint8_t, kAt + sizeof(DesCipherRecord) + kGuard>;

    void SetUp() override {
        // The record is constructed first and then overwritten by the pattern. Every byte, padding
        // included, therefore starts with a known value instead of the zeros of
        // value-initialisation.
        record = new (buffer.data() + kAt) DesCipherRecord{};
        for (size_t i = 0; i < buffer.size(); ++i) {
            // The XOR with i × 37 makes neighbouring bytes differ, so a shifted or misplaced write
            // shows up. Byte 0 is 0x5A, byte 1 is 0x5A ^ 0x25 = 0x7F, and byte 2 is 0x5A ^ 0x4A =
            // 0x10.
            buffer[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
        }
        put64(record->keyBytes, kSample.key);
        put64(record->dataBlock, kSample.plain);
    }

    // Every byte outside [first, first + size) of the record is unchanged.
    void expectOnlyChanged(const Buffer& before, size_t first, size_t size) {
        for (size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= kAt + first && i < kAt + first + size;
            if (!inside) {
                // For the leading guard bytes, i - kAt wraps around, and the cast to long shows
                // them as negative offsets, such as -1 for the byte just before the record.
                EXPECT_EQ(buffer[i], before[i]) << "record offset " << static_cast<long>(i - kAt);
            }
        }
    }

    alignas(8) Buffer buffer{};
    DesCipherRecord* record = nullptr;
};

// The schedule must equal one built on a zeroed record, so the pattern in the other fields must
// not reach it.
TEST_F(GuardedRecord, KeyGenWritesOnlyTheSchedule) {
    const auto before = buffer;
    const int32_t direction = 0;
    EXPECT_EQ(desKeyGen(record, &direction), 1);
    expectOnlyChanged(before, offsetof(DesCipherRecord, keySchedule), 128);
    EXPECT_EQ(std::memcmp(record->keySchedule, scheduleOf(kSample.key, 0).data(), 128), 0);
}

// The snapshot is taken after desKeyGen, so only the bytes desEnc writes count.
TEST_F(GuardedRecord, EncWritesOnlyTheBlock) {
    const int32_t direction = 0;
    desKeyGen(record, &direction);
    const auto before = buffer;
    EXPECT_EQ(desEnc(record), 1);
    expectOnlyChanged(before, offsetof(DesCipherRecord, dataBlock), 8);
    EXPECT_EQ(hex(get64(record->dataBlock)), hex(kSample.cipher));
}

// One record is reused throughout. desKeyGen with direction 1 builds a new schedule over the old
// one, and the second desEnc must restore the original block. The fixed seed keeps any failure
// reproducible.
TEST(Zindel, EncipherThenDecipherOnOneRecordRestoresTheBlock) {
    std::mt19937_64 random(7);
    DesCipherRecord record{};
    for (int i = 0; i < 500; ++i) {
        const uint64_t key = random();
        const uint64_t block = random();
        put64(record.keyBytes, key);
        put64(record.dataBlock, block);
        const int32_t encipher = 0;
        const int32_t decipher = 1;
        desKeyGen(&record, &encipher);
        desEnc(&record);
        ASSERT_NE(get64(record.dataBlock), block) << hex(key);
        desKeyGen(&record, &decipher);
        desEnc(&record);
        ASSERT_EQ(hex(get64(record.dataBlock)), hex(block)) << "key " << hex(key);
    }
}

// Direction 0 enciphers and every other value deciphers. 256 and INT_MIN have a zero low byte, so
// they show that the whole 32-bit value is tested and not just one byte.
TEST(Zindel, AnyNonzeroDirectionDeciphers) {
    const auto deciphering = scheduleOf(kSample.key, 1);
    ASSERT_NE(deciphering, scheduleOf(kSample.key, 0));
    for (int32_t direction : {1, -1, 255, 256, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(direction);
        EXPECT_EQ(scheduleOf(kSample.key, direction), deciphering);
        EXPECT_EQ(hex(des_test::runDes(desKeyGen, desEnc, kSample.key, kSample.cipher, direction)),
                  hex(kSample.plain));
    }
}

TEST(Zindel, ParityBitsAreIgnored) {
    for (const auto& row : des_kat::kSubstitutionTable) {
        // Clears bit 0 of each byte, which is the DES parity bit, leaving the 56 key bits.
        const uint64_t bare = row.key & ~uint64_t{0x0101010101010101};
        const auto expected = scheduleOf(bare, 0);
        for (uint64_t parity = 1; parity < 256; ++parity) {
            uint64_t bits = 0;
            // Moves bit b of parity to bit 0 of byte b. For example, parity 5 (bits 0 and 2) gives
            // 0x0000000000010001. The values 1 to 255 cover every nonempty set of parity bits.
            for (int b = 0; b < 8; ++b) {
                bits |= ((parity >> b) & 1) << (8 * b);
            }
            ASSERT_EQ(scheduleOf(bare | bits, 0), expected)
                << "key " << hex(bare) << " parity bits " << hex(bits);
        }
    }
}

// The key-switch message enciphers its two halves this way: one schedule,
// several blocks, each transformed in place.
TEST(Zindel, LaterBlocksReuseTheSchedule) {
    // Each direction runs eight blocks through one schedule, each block being the previous block's
    // output.
    for (int32_t direction : {0, 1}) {
        SCOPED_TRACE(direction);
        DesCipherRecord record{};
        put64(record.keyBytes, kSample.key);
        put64(record.dataBlock, kSample.plain);
        desKeyGen(&record, &direction);
        // expected follows the same chain through the reference, one step per desEnc call.
        uint64_t expected = kSample.plain;
        for (int i = 0; i < 8; ++i) {
            desEnc(&record);
            expected = direction == 0 ? des_reference::encipher(kSample.key, expected)
                                      : des_reference::decipher(kSample.key, expected);
            ASSERT_EQ(hex(get64(record.dataBlock)), hex(expected)) << "block " << i + 1;
        }
    }
}

// A value-initialised record has an all-zero keySchedule, which desEnc uses as sixteen zero round
// keys.
TEST(Zindel, NeverBuiltScheduleUsesSixteenZeroRoundKeys) {
    DesCipherRecord record{};
    put64(record.keyBytes, kSample.key); // not read by desEnc
    put64(record.dataBlock, 0x8000000000000000);
    desEnc(&record);
    // Key 0101010101010101 has all 56 key bits zero, hence all round keys zero.
    EXPECT_EQ(hex(get64(record.dataBlock)), hex(des_kat::kVariablePlaintext[0]));

    std::mt19937_64 random(11);
    for (int i = 0; i < 200; ++i) {
        const uint64_t block = random();
        put64(record.dataBlock, block);
        desEnc(&record);
        // The {} argument gives the reference sixteen zero round keys.
        ASSERT_EQ(hex(get64(record.dataBlock)), hex(des_reference::crypt(block, {})));
    }
}

// If this first assertion fails, the fault lies in the reference and not in the library.
TEST(Zindel, MatchesReferenceOnRandomKeysAndBlocks) {
    // The reference itself, on the worked example found in most DES texts.
    ASSERT_EQ(hex(des_reference::encipher(0x133457799BBCDFF1, 0x0123456789ABCDEF)),
              "85E813540F0AB405");

    std::mt19937_64 random(2024);
    // 4000 seeded pairs, each checked in both directions.
    for (int i = 0; i < 4000; ++i) {
        const uint64_t key = random();
        const uint64_t block = random();
        ASSERT_EQ(hex(des_test::encipher(key, block)), hex(des_reference::encipher(key, block)))
            << "key " << hex(key) << " block " << hex(block);
        ASSERT_EQ(hex(des_test::decipher(key, block)), hex(des_reference::decipher(key, block)))
            << "key " << hex(key) << " block " << hex(block);
    }
}

} // namespace
