/*
 * Checks how LoadDeviceSecurity fills a device record's security level and its DES and BNV keys
 * from settings named after the device's first channel value, with the KV1 product reading its own
 * settings instead. It also checks how CoinValueFromCode and BillValueFromCode read a value out of
 * a code. Each table-driven test builds a fresh Bench for every row, so settings never carry over
 * between rows. Each row also copies the fixture's device, whose prefilled fields show which ones
 * the load overwrites.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "cctalk/bill_security.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

// Compares a fixed-size expectation with a raw key array element by element, so one assertion
// checks every byte of desKey or bnvKey; N is deduced from both arguments and must agree.
template <std::size_t N>
bool Same(const std::array<uint8_t, N>& expected, const uint8_t (&actual)[N]) {
    return std::equal(expected.begin(), expected.end(), std::begin(actual));
}

// A bill validator whose first position is worth 500.
struct SecurityTest : ::testing::Test {
    Bench b;
    DeviceRecord dev;
    // Key bytes start at 0xEE and desEnabled at 7, so a field the load left untouched would fail
    // the expectations that follow.
    void SetUp() override {
        dev.kind = "Bill Validator";
        dev.productCode = "BV1";
        dev.channelValues[0] = 500;
        std::fill(std::begin(dev.cmd.desKey), std::end(dev.cmd.desKey), uint8_t{0xEE});
        std::fill(std::begin(dev.cmd.bnvKey), std::end(dev.cmd.bnvKey), uint8_t{0xEE});
        dev.cmd.desEnabled = 7;
    }
};

TEST_F(SecurityTest, StoredLevelIsMaskedToTheKnownLevels) {
    // The rows pin stored text to the level the code gives it: unset, unparsable and negative text
    // give 0, and so do 4, 16, 128 and 256, while 255 gives 3.
    struct Row {
        std::optional<std::string> stored;
        uint8_t level;
    } rows[] = {
        {std::nullopt, 0}, {"0", 0},   {"1", 1},   {"2", 2},  {"3", 3},  {"4", 0},
        {"8", 3},          {"10", 3},  {"11", 3},  {"16", 0}, {"74", 3}, {"128", 0},
        {"255", 3},        {"256", 0}, {"abc", 0}, {"-2", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.value_or("<unset>"));
        Bench fresh;
        if (row.stored) fresh.settings.Set("SEC500", *row.stored);
        // SEC0 belongs to another channel value and must not affect a device whose first value is
        // 500.
        fresh.settings.Set("SEC0", "2"); // another value's setting
        DeviceRecord d = dev;
        LoadDeviceSecurity(fresh.cct, d);
        EXPECT_EQ(d.securityLevel, row.level);
        // desEnabled follows the level: 1 for any nonzero level, else 0.
        EXPECT_EQ(d.cmd.desEnabled, row.level != 0 ? 1 : 0);
    }
}

TEST_F(SecurityTest, KeysComeFromTheSettingsOfTheFirstValue) {
    b.settings.Set("BNV500", "A1b2C3");
    b.settings.Set("DES500", "0123456789abcdef");
    LoadDeviceSecurity(b.cct, dev);
    EXPECT_EQ(dev.bnvKeyText, "A1b2C3");
    EXPECT_EQ(dev.desKeyText, "0123456789abcdef");
    // BNV text gives one byte per character, its hex digit value in either case: "A1b2C3" gives
    // 10,1,11,2,12,3.
    EXPECT_TRUE(Same<6>({10, 1, 11, 2, 12, 3}, dev.cmd.bnvKey));
    // DES text is read two hex digits a byte from the back: the leading pair "01" lands in the
    // last byte and the closing pair "ef" in the first.
    EXPECT_TRUE(Same<8>({0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, dev.cmd.desKey));
}

TEST_F(SecurityTest, KeyNamesSpellTheValueInDecimal) {
    // Setting names use the value's plain decimal spelling, with no exponent or trailing zeros:
    // 1e6 is "1000000" and 0.005 is "0.005".
    struct Row {
        double value;
        const char* spelled;
    } rows[] = {{500, "500"}, {0, "0"}, {2.5, "2.5"}, {1e6, "1000000"}, {0.005, "0.005"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spelled);
        Bench fresh;
        const std::string v = row.spelled;
        fresh.settings.Set("SEC" + v, "1");
        fresh.settings.Set("BNV" + v, "ABCDEF");
        fresh.settings.Set("DES" + v, "1111111111111111");
        DeviceRecord d = dev;
        d.channelValues[0] = row.value;
        LoadDeviceSecurity(fresh.cct, d);
        EXPECT_EQ(d.securityLevel, 1);
        EXPECT_EQ(d.bnvKeyText, "ABCDEF");
        EXPECT_EQ(d.desKeyText, "1111111111111111");
    }
}

TEST_F(SecurityTest, MissingSettingsGiveTheInstallationDefaults) {
    // With nothing stored, the level is 0 and the texts fall back to "123456" and
    // "0123456789ABCDEF"; the BNV bytes follow from that text.
    LoadDeviceSecurity(b.cct, dev);
    EXPECT_EQ(dev.securityLevel, 0);
    EXPECT_EQ(dev.cmd.desEnabled, 0);
    EXPECT_EQ(dev.bnvKeyText, "123456");
    EXPECT_EQ(dev.desKeyText, "0123456789ABCDEF");
    EXPECT_TRUE(Same<6>({1, 2, 3, 4, 5, 6}, dev.cmd.bnvKey));
}

TEST_F(SecurityTest, Kv1UsesItsFixedKeysUnmasked) {
    // KV1 reads SECKV1 and DESKV1 and ignores the value-keyed settings stored beside them; its
    // level is kept as stored, so 16 stays 16, and it is 2 when nothing is stored.
    struct Row {
        const char* name;
        std::optional<std::string> level, key;
        uint8_t securityLevel, desEnabled;
        std::string keyText;
    } rows[] = {
        {"nothing stored", std::nullopt, std::nullopt, 2, 1, "0123456789ABCDEF"},
        {"level 16 kept", "16", "FEDCBA9876543210", 16, 1, "FEDCBA9876543210"},
        {"level 0", "0", std::nullopt, 0, 0, "0123456789ABCDEF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench fresh;
        fresh.settings.Set("SEC500", "3");
        fresh.settings.Set("DES500", "1111111111111111");
        fresh.settings.Set("BNV500", "999999");
        if (row.level) fresh.settings.Set("SECKV1", *row.level);
        if (row.key) fresh.settings.Set("DESKV1", *row.key);
        DeviceRecord d = dev;
        d.productCode = "KV1";
        d.bnvKeyText = "ABCDEF"; // kept: KV1 reads no BNV code
        LoadDeviceSecurity(fresh.cct, d);
        EXPECT_EQ(d.securityLevel, row.securityLevel);
        EXPECT_EQ(d.cmd.desEnabled, row.desEnabled);
        EXPECT_EQ(d.desKeyText, row.keyText);
        EXPECT_EQ(d.bnvKeyText, "ABCDEF");
        // For KV1 the BNV bytes are 10 to 15, whatever bnvKeyText holds.
        EXPECT_TRUE(Same<6>({10, 11, 12, 13, 14, 15}, d.cmd.bnvKey));
    }
}

TEST_F(SecurityTest, ShortOrFaultyKeyTextsLeaveZeros) {
    // DES pairs fill from the last byte back, each parsed only as far as its hex digits go: "012"
    // leaves 0x02 in byte 6, "EG" gives 0x0E and "zz" gives 0. Bytes with no text stay 0, and text
    // past 16 characters is ignored; BNV characters that are not hex digits give 0, and any past
    // six are ignored.
    struct Row {
        const char* des;
        std::array<uint8_t, 8> desKey;
        const char* bnv;
        std::array<uint8_t, 6> bnvKey;
    } rows[] = {
        {"0123", {0, 0, 0, 0, 0, 0, 0x23, 0x01}, "AB", {10, 11, 0, 0, 0, 0}},
        {"012", {0, 0, 0, 0, 0, 0, 0x02, 0x01}, "", {0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}, "12345", {1, 2, 3, 4, 5, 0}},
        {"zz23456789ABCDEG",
         {0x0E, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x00},
         "x2y4z6",
         {0, 2, 0, 4, 0, 6}},
        {"0123456789ABCDEF99",
         {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01},
         "1234567",
         {1, 2, 3, 4, 5, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.des);
        Bench fresh;
        fresh.settings.Set("DES500", row.des);
        fresh.settings.Set("BNV500", row.bnv);
        DeviceRecord d = dev;
        LoadDeviceSecurity(fresh.cct, d);
        EXPECT_TRUE(Same(row.desKey, d.cmd.desKey));
        EXPECT_TRUE(Same(row.bnvKey, d.cmd.bnvKey));
    }
}

// ---- value codes ----------------------------------------------------------

TEST(ValueCodes, CoinCodesAreThreeCharactersAfterTheCountry) {
    // Two country characters are followed by three value characters, as "1K0" is 1000, "5m0" is
    // 0.005 and "1M0" is 1e6. A character after those three is not read, so "0051" gives 5; short
    // codes use what is there, and unreadable ones give 0.
    struct Row {
        const char* id;
        double value;
    } rows[] = {
        {"EU100A", 100}, {"EU025A", 25},  {"EU2.5A", 2.5}, {"EU1K0A", 1000}, {"EU5m0A", 0.005},
        {"EU1M0A", 1e6}, {"EU1G0A", 1e9}, {"EU0051", 5},   {"EU1k0A", 1},    {"EUK.5A", 0.5},
        {"EU1", 1},      {"EU", 0},       {"E", 0},        {"", 0},          {"EUABCA", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The tolerance scales with values above 1, so 1e9 must match to within 0.001.
        EXPECT_NEAR(CoinValueFromCode(row.id), row.value, 1e-12 * std::max(1.0, row.value));
    }
}

TEST(ValueCodes, BillCodesAreFourCharactersAfterTheCountry) {
    // Four value characters follow the country: the fifth character of "00051" is not read, giving
    // 5, and "EU0020", with nothing after it, still gives 20.
    struct Row {
        const char* id;
        double value;
    } rows[] = {
        {"EU0005A", 5}, {"EU0100A", 100}, {"EU1K00A", 1e4}, {"EU00051", 5},
        {"EU", 0},      {"", 0},          {"EU0020", 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_NEAR(BillValueFromCode(row.id), row.value, 1e-12 * std::max(1.0, row.value));
    }
}

} // namespace
} // namespace tellaro::test
