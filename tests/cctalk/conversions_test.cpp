/*
 * Table tests for the cctalk conversion helpers: Shift with its RShift and LShift forms,
 * CopyStringToBytes, and RandomInRange against a scripted source and the operating system's. The
 * hexadecimal key readers HexPair and DesKeyFromText are tested in namespace tellaro. Bench
 * supplies the cct context, whose random source is either scripted or replaced.
 */
#include <gtest/gtest.h>

#include <climits>

#include "cctalk/command_bytes.h"
#include "cctalk/conversions.h"
#include "platform/system/os_random.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

TEST(ShiftTest, Table) {
    struct Row {
        int32_t value, bits;
        bool left;
        int32_t expected;
    } rows[] = {
        {300, 8, false, 1},
        {1, 16, true, 65536},
        {255, 0, true, 255},
        {0x12, 8, true, 0x1200},
        {0x7F, 24, true, 0x7F000000},
        {128, 24, true, INT32_MIN}, // top bit set: the bit pattern, signed
        {255, 24, true, -16777216},
        {1, 31, true, INT32_MIN},
        {1, 32, true, 0},
        {-300, 8, false, -1}, // towards zero, not floor
        {INT32_MIN, 31, false, -1},
        {12345, 40, false, 0},
        {0x1234, 8, false, 0x12},
        {1, -4, false, 16}, // negative bits shift the other way
    };
    // A count of 32 or more gives 0, as with 1 << 32 and 12345 >> 40. -300 >> 8 is -1 because -300
    // / 256 = -1.17 is cut towards zero.
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.value << (r.left ? " << " : " >> ") << r.bits);
        EXPECT_EQ(Shift(r.value, r.bits, r.left), r.expected);
    }
    EXPECT_EQ(RShift(300, 8), 1);
    EXPECT_EQ(LShift(1, 16), 65536);
}

TEST(ShiftTest, LittleEndianBytesGiveTheirTwosComplementValue) {
    auto read4 = [](std::array<int32_t, 4> b) {
        int32_t v = 0;
        // Summing the shifted bytes works because the top byte's shift gives a negative value.
        // 0x80 << 24 is INT32_MIN, and 0xD2 + 0x04 * 256 = 1234.
        for (int k = 0; k < 4; ++k) v += LShift(b[k], 8 * k);
        return v;
    };
    EXPECT_EQ(read4({0xFF, 0xFF, 0xFF, 0xFF}), -1);
    EXPECT_EQ(read4({0x00, 0x00, 0x00, 0x80}), INT32_MIN);
    EXPECT_EQ(read4({0xD2, 0x04, 0x00, 0x00}), 1234);
}

TEST(CopyStringToBytesTest, StoresCharacterCodesInsideTheArray) {
    std::array<uint8_t, 6> bytes{};
    // The third argument is the start index: "EUR" at 1 fills indexes 1 to 3 and leaves the rest
    // untouched.
    CopyStringToBytes("EUR", bytes, 1);
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{0, 'E', 'U', 'R', 0, 0}));

    bytes.fill(9);
    CopyStringToBytes("GBPX", bytes, 4);
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{9, 9, 9, 9, 'G', 'B'})) << "stops at the end";

    bytes.fill(0);
    // The text is read as UTF-8, and each character is written as its single-byte code if it has
    // one, otherwise as '?'. A negative start writes nothing.
    CopyStringToBytes("\xC2\xA3"
                      "\xE2\x82\xAC",
                      bytes, 0); // pound sign, euro sign
    EXPECT_EQ(bytes[0], 0xA3);
    EXPECT_EQ(bytes[1], '?') << "no single-byte code";
    EXPECT_EQ(bytes[2], 0);

    bytes.fill(0);
    CopyStringToBytes("AB", bytes, -1);
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{}));
}

TEST(RandomInRangeTest, DrawsFromTheRandomSource) {
    Bench b;
    b.random.bytes = {0, 0, 0, 0, 254, 0, 0, 0, 7, 1, 0, 0};
    // Each call takes the next scripted bytes. A range whose low end is above its high end returns
    // the low end.
    EXPECT_EQ(RandomInRange(b.cct, 1, 255), 1);
    EXPECT_EQ(RandomInRange(b.cct, 1, 255), 255);
    EXPECT_EQ(RandomInRange(b.cct, 0, 256), 7) << "0x0107 mod 256";
    EXPECT_EQ(RandomInRange(b.cct, 5, 0), 5);
}

TEST(RandomInRangeTest, OsSourceStaysInRangeAndCoversIt) {
    OsRandom os;
    Bench b;
    b.cct.env.random = &os;
    std::array<int, 256> seen{};
    // 20000 draws over 255 values give about 78 of each, so every value should be seen at least
    // once.
    for (int i = 0; i < 20000; ++i) {
        const int32_t v = RandomInRange(b.cct, 1, 255);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 255);
        ++seen[static_cast<std::size_t>(v)];
    }
    for (int v = 1; v <= 255; ++v) EXPECT_GT(seen[static_cast<std::size_t>(v)], 0) << v;
}

} // namespace
} // namespace tellaro::test

namespace tellaro {
namespace {

TEST(KeyTextTest, PairsReadAsHexadecimalUntilTheFirstOtherCharacter) {
    const struct {
        const char* text;
        std::size_t at;
        uint8_t value;
    } cases[] = {
        {"A1", 0, 0xA1}, {"ff", 0, 0xFF}, {"1G", 0, 0x01}, {"G1", 0, 0x00},
        {"  ", 0, 0x00}, {"7", 0, 0x07},  {"12", 1, 0x02}, {"12", 2, 0x00},
    };
    // HexPair reads up to two hexadecimal digits from index at and stops at the first other
    // character. "1G" gives 0x01, "G1" gives 0, and "12" read from 1 gives 0x02.
    for (const auto& c : cases) EXPECT_EQ(HexPair(c.text, c.at), c.value) << c.text << " @" << c.at;

    // The last pair of the text is key byte 0; a short or malformed text
    // gives 0 where it has no digit.
    uint8_t key[8];
    DesKeyFromText("0123456789ABCDEF", key);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 8),
              (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    DesKeyFromText("1G2H3", key);
    EXPECT_EQ(std::vector<uint8_t>(key, key + 8),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0x03, 0x02, 0x01}));
}

} // namespace
} // namespace tellaro
