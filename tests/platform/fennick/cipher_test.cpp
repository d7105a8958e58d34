// The keyed operations: Speck64/128 under the caller's cipher key followed by
// a tag of each operation ("ZTR 1-1", "ZTR 1-2", "CC4").
#include "fennick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes8 = std::array<uint8_t, 8>;
using Key16 = std::array<uint8_t, 16>;

// Reference model, written apart from the library: Speck64/128 as its
// designers state it, the whole key schedule first, then the 27 rounds.
uint32_t ror(uint32_t x, int r) { return x >> r | x << (32 - r); }
uint32_t rol(uint32_t x, int r) { return x << r | x >> (32 - r); }

// Reads four bytes as one little-endian word: bytes[3] is shifted in first and ends highest, so
// {0x01, 0x02, 0x03, 0x04} gives 0x04030201.
uint32_t word(const uint8_t* bytes) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = w << 8 | bytes[i];
    return w;
}

// The key's first word seeds k[0] and the next three seed l[0..2]. Each of the 26 schedule steps
// adds l[i + 3] and k[i + 1], so k ends with 27 round keys and l needs 29 slots. The block's first
// four bytes are y and the last four are x, and the result is written back in the same order.
Bytes8 referenceSpeck(const Key16& key, const Bytes8& plain) {
    uint32_t k[27];
    uint32_t l[29];
    k[0] = word(&key[0]);
    for (int i = 0; i < 3; ++i) l[i] = word(&key[4 + 4 * i]);
    // The step index is XORed in as the round constant, so it must run from 0 upward with no gaps.
    for (uint32_t i = 0; i < 26; ++i) {
        l[i + 3] = (k[i] + ror(l[i], 8)) ^ i;
        k[i + 1] = rol(k[i], 3) ^ l[i + 3];
    }
    uint32_t y = word(&plain[0]);
    uint32_t x = word(&plain[4]);
    // Each of the 27 round keys is used once, in schedule order.
    for (const uint32_t roundKey : k) {
        x = (ror(x, 8) + y) ^ roundKey;
        y = rol(y, 3) ^ x;
    }
    Bytes8 cipher{};
    for (int i = 0; i < 4; ++i) {
        cipher[i] = static_cast<uint8_t>(y >> 8 * i);
        cipher[4 + i] = static_cast<uint8_t>(x >> 8 * i);
    }
    return cipher;
}

// Builds the 16-byte cipher key: the caller's 8 key bytes, then the tag's bytes, with the rest
// left zero by the value-initialization. A 7-character tag leaves byte 15 zero and "CC4" leaves
// bytes 11..15 zero. The tag may hold at most 8 bytes.
Key16 keyWithTag(const Bytes8& key, const std::string& tag) {
    Key16 full{};
    std::memcpy(full.data(), key.data(), 8);
    std::memcpy(full.data() + 8, tag.data(), tag.size());
    return full;
}

// The plain block is the check byte, then the length as an unsigned 16-bit little-endian value,
// then zeros. Length 4 gives {check, 4, 0, 0, 0, 0, 0, 0} and length -1 gives {check, 0xFF, 0xFF,
// 0, 0, 0, 0, 0}.
Bytes8 referenceHopper(const std::string& tag, const Bytes8& key, uint8_t check, int16_t length) {
    const auto raw = static_cast<uint16_t>(length);
    return referenceSpeck(keyWithTag(key, tag), {check, static_cast<uint8_t>(raw & 0xFF),
                                                 static_cast<uint8_t>(raw >> 8)});
}

Bytes8 referenceCC4(const Bytes8& block, const Bytes8& key) {
    return referenceSpeck(keyWithTag(key, "CC4"), block);
}

// Lays out a hopper input the way the library reads it: cipher key in data[0..7], check byte in
// data[8], every other byte zero.
CrcRecord hopperRecord(const Bytes8& key, uint8_t check, int16_t length) {
    CrcRecord record{};
    std::memcpy(record.data, key.data(), 8);
    record.data[8] = check;
    record.dataLength = length;
    return record;
}

// Lays out a CC4 input: the block to encrypt in data[0..7], the cipher key in data[8..15].
CrcRecord cc4Record(const Bytes8& block, const Bytes8& key) {
    CrcRecord record{};
    std::memcpy(record.data, block.data(), 8);
    std::memcpy(record.data + 8, key.data(), 8);
    return record;
}

// Each operation leaves its eight result bytes in data[0..7], so only those are compared.
Bytes8 securedBytes(const CrcRecord& record) {
    Bytes8 out{};
    std::memcpy(out.data(), record.data, 8);
    return out;
}

constexpr Bytes8 sampleKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr Bytes8 samplePump = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Checks the model alone against a fixed answer, so a fault in the model fails here instead of
// looking like a library fault in the later tests.
TEST(SpeckReference, MatchesThePublishedTestVector) {
    const Key16 key = {0x00, 0x01, 0x02, 0x03, 0x08, 0x09, 0x0A, 0x0B,
                       0x10, 0x11, 0x12, 0x13, 0x18, 0x19, 0x1A, 0x1B};
    const Bytes8 plain = {0x2D, 0x43, 0x75, 0x74, 0x74, 0x65, 0x72, 0x3B};
    const Bytes8 cipher = {0x8B, 0x02, 0x4E, 0x45, 0x48, 0xA5, 0x6F, 0x8C};
    EXPECT_EQ(referenceSpeck(key, plain), cipher);
}

// Fixed answers, computed apart from both the library and the model above
// from the algorithm as documented; they pin the tags and byte orders.
TEST(KeyedOperations, KnownAnswers) {
    // Each row holds both the fixed answer and the model's own answer, so one run tests the model
    // and the library against the same bytes.
    struct Row {
        std::string name;
        CrcRecordFn operation;
        CrcRecord input;
        Bytes8 expected;
        Bytes8 model;
    };
    const std::vector<Row> rows = {
        {"ZTR 1-1 dispense 5 coins",
         EncryptHopperData,
         hopperRecord(sampleKey, 5, 0),
         {0x75, 0x49, 0xC2, 0x83, 0xD6, 0xD6, 0xE5, 0x94},
         referenceHopper("ZTR 1-1", sampleKey, 5, 0)},
        {"ZTR 1-2 dispense 5 coins",
         EncryptHopperData1_2,
         hopperRecord(sampleKey, 5, 0),
         {0xD0, 0xE7, 0xCD, 0xC9, 0x2F, 0xCA, 0x7E, 0xB4},
         referenceHopper("ZTR 1-2", sampleKey, 5, 0)},
        {"ZTR 1-1 four-byte payload",
         EncryptHopperData,
         hopperRecord(sampleKey, 0xB6, 4),
         {0x05, 0x46, 0xFB, 0xCA, 0x63, 0xB3, 0x93, 0x2F},
         referenceHopper("ZTR 1-1", sampleKey, 0xB6, 4)},
        {"ZTR 1-2 four-byte payload",
         EncryptHopperData1_2,
         hopperRecord(sampleKey, 0xB6, 4),
         {0x01, 0xF0, 0x12, 0x88, 0x32, 0xB0, 0xBC, 0xE0},
         referenceHopper("ZTR 1-2", sampleKey, 0xB6, 4)},
        {"CC4 dispense",
         EncryptCC4Data,
         cc4Record(samplePump, sampleKey),
         {0xAC, 0xBE, 0xCD, 0xBF, 0xE2, 0x94, 0x1A, 0xF0},
         referenceCC4(samplePump, sampleKey)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Checked first, so a failure shows whether the model or the library departs from the
        // fixed answer.
        EXPECT_EQ(row.model, row.expected);
        EXPECT_EQ(securedBytes(row.operation(&row.input)), row.expected);
    }
}

TEST(KeyedOperations, MatchTheReferenceModelOverManyInputs) {
    // A fixed seed keeps the 300 inputs the same on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
    // Covers empty, short and long lengths, lengths past the data area and negative ones, which
    // the model turns into 0xFFFF and 0x8000. Input n takes lengths[n % 11], so each length
    // appears 27 or 28 times.
    const std::vector<int16_t> lengths = {0, 1, 4, 8, 13, 246, 262, 263, 32767, -1, -32768};
    for (int n = 0; n < 300; ++n) {
        Bytes8 key{};
        Bytes8 pump{};
        for (int i = 0; i < 8; ++i) {
            key[i] = byte();
            pump[i] = byte();
        }
        const uint8_t check = byte();
        const int16_t length = lengths[static_cast<size_t>(n) % lengths.size()];
        SCOPED_TRACE("input " + std::to_string(n));

        const CrcRecord hopper = hopperRecord(key, check, length);
        EXPECT_EQ(securedBytes(EncryptHopperData(&hopper)),
                  referenceHopper("ZTR 1-1", key, check, length));
        EXPECT_EQ(securedBytes(EncryptHopperData1_2(&hopper)),
                  referenceHopper("ZTR 1-2", key, check, length));
        const CrcRecord cc4 = cc4Record(pump, key);
        EXPECT_EQ(securedBytes(EncryptCC4Data(&cc4)), referenceCC4(pump, key));
    }
}

TEST(KeyedOperations, AreDeterministicAndDistinctFromEachOther) {
    for (const uint8_t check : std::array<uint8_t, 5>{0, 1, 5, 0xB6, 255}) {
        SCOPED_TRACE("check byte " + std::to_string(check));
        // One record with data 0..15 set, read by each operation in its own way.
        CrcRecord input = cc4Record(samplePump, sampleKey);
        // Hopper operations read this record's data[0..7] as their key and data[8] as the check
        // byte, while CC4 reads data[8..15] as its key. The check byte therefore also changes
        // CC4's first key byte.
        input.data[8] = check;
        const Bytes8 ztr11 = securedBytes(EncryptHopperData(&input));
        const Bytes8 ztr12 = securedBytes(EncryptHopperData1_2(&input));
        const Bytes8 cc4 = securedBytes(EncryptCC4Data(&input));
        EXPECT_EQ(securedBytes(EncryptHopperData(&input)), ztr11);
        EXPECT_EQ(securedBytes(EncryptHopperData1_2(&input)), ztr12);
        EXPECT_EQ(securedBytes(EncryptCC4Data(&input)), cc4);
        // The tags in the cipher keys must keep the three operations apart even when they read the
        // same bytes.
        EXPECT_NE(ztr11, ztr12);
        EXPECT_NE(cc4, ztr11);
        EXPECT_NE(cc4, ztr12);
    }
}

// Drives the parameterized tests: the offsets feed both the bit-flip spread check and the check
// that all other bytes are ignored.
struct Operation {
    const char* name;
    CrcRecordFn function;
    std::set<size_t> inputOffsets; // record offsets the operation reads
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }

// Inclusive at both ends: offsetRange(6, 16) holds 11 offsets.
std::set<size_t> offsetRange(size_t first, size_t last) {
    std::set<size_t> offsets;
    for (size_t i = first; i <= last; ++i) offsets.insert(i);
    return offsets;
}

// Hopper levels: dataLength (6, 7), cipher key (8..15), check byte (16).
// CC4: pump block (8..15), cipher key (16..23).
const std::vector<Operation> operations = {
    {"ZTR_1_1", EncryptHopperData, offsetRange(6, 16)},
    {"ZTR_1_2", EncryptHopperData1_2, offsetRange(6, 16)},
    {"CC4", EncryptCC4Data, offsetRange(8, 23)},
};

// Runs the operation under test on a record handled as 270 raw bytes, so tests can set and read
// any offset, including reserved and result bytes.
class EachKeyedOperation : public testing::TestWithParam<Operation> {
protected:
    // Fills each offset i with i * 13 + 7 mod 256. Because 13 is odd, the first 256 offsets take
    // every byte value once: offset 0 is 7, offset 1 is 20, and no two neighboring bytes match.
    static std::array<uint8_t, 270> patternRecord() {
        std::array<uint8_t, 270> raw{};
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 13 + 7);
        return raw;
    }

    std::array<uint8_t, 270> run(const std::array<uint8_t, 270>& raw) const {
        CrcRecord input;
        // The record is filled byte for byte from raw, so its fields take whatever the pattern
        // puts at their offsets.
        std::memcpy(&input, raw.data(), raw.size());
        const CrcRecord result = GetParam().function(&input);
        std::array<uint8_t, 270> out{};
        std::memcpy(out.data(), &result, out.size());
        return out;
    }
};

// Flipping any one input bit changes the result; over the bits of each input
// byte every output byte changes, and on average about half the output bits flip.
TEST_P(EachKeyedOperation, EveryInputBitReachesEveryOutputByte) {
    const auto base = patternRecord();
    const auto baseOut = run(base);
    int flippedBits = 0;
    int trials = 0;
    for (const size_t offset : GetParam().inputOffsets) {
        // Collects results across all eight single-bit flips of this input byte, so each output
        // byte must change for at least one of them.
        std::array<bool, 8> outputByteChanged{};
        for (int bit = 0; bit < 8; ++bit) {
            auto changed = base;
            changed[offset] = static_cast<uint8_t>(changed[offset] ^ 1 << bit);
            const auto out = run(changed);
            int differing = 0;
            for (size_t j = 0; j < 8; ++j) {
                // Output offset 8 + j is data[j], where the operations write their result.
                const auto diff = static_cast<unsigned>(out[8 + j] ^ baseOut[8 + j]);
                outputByteChanged[j] = outputByteChanged[j] || diff != 0;
                differing += std::popcount(diff);
            }
            EXPECT_GT(differing, 0) << "offset " << offset << " bit " << bit;
            flippedBits += differing;
            ++trials;
        }
        for (size_t j = 0; j < 8; ++j)
            EXPECT_TRUE(outputByteChanged[j]) << "input offset " << offset << " output byte " << j;
    }
    // Over 64 output bits an ideal cipher flips 32 on average. trials is 88 for the hopper
    // operations (11 offsets times 8 bits) and 128 for CC4.
    const double mean = static_cast<double>(flippedBits) / trials;
    EXPECT_GT(mean, 28.0);
    EXPECT_LT(mean, 36.0);
}

// The result is the input record with data 0..7 replaced, and no byte outside
// the documented inputs (reserved, results, leftovers of the CRC step) counts.
TEST_P(EachKeyedOperation, ReadsOnlyItsInputsAndWritesOnlyDataZeroToSeven) {
    const auto base = patternRecord();
    const auto baseOut = run(base);
    for (size_t i = 0; i < base.size(); ++i) {
        // Offsets 0..7 and 16 onward must come back as they went in, so the result overwrites only
        // data[0..7].
        if (i < 8 || i >= 16) {
            EXPECT_EQ(baseOut[i], base[i]) << "offset " << i;
        }
    }
    for (size_t offset = 0; offset < base.size(); ++offset) {
        // Input offsets are skipped; data[0..7] of a hopper record is its key, so those bytes are
        // both read and overwritten.
        if (GetParam().inputOffsets.count(offset) != 0) continue;
        auto changed = base;
        // Inverting the whole byte flips all eight bits, so a dependence on any bit of it shows.
        changed[offset] = static_cast<uint8_t>(~changed[offset]);
        const auto out = run(changed);
        EXPECT_TRUE(std::equal(out.begin() + 8, out.begin() + 16, baseOut.begin() + 8))
            << "offset " << offset;
    }
}

// The fourth argument names each instantiated test after its operation, e.g.
// EachKeyedOperation.EveryInputBitReachesEveryOutputByte/CC4.
INSTANTIATE_TEST_SUITE_P(Fennick, EachKeyedOperation, testing::ValuesIn(operations),
                         [](const testing::TestParamInfo<Operation>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
