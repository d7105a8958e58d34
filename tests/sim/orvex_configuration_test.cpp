// What an Orvex device does with the configuration the console writes into
// it: a PIN replaced, payout options written and read back, the keys of its
// trusted mode, and an options block that moves the device to another
// address, checksum type and payout security level at its next reset.
#include "host_side.h"

namespace {

using namespace simtest;
using ccsim::Framing;

// Device 4 is a hopper with CRC framing, a BNV code, a PIN and payout options 3 0. Device 6 is a
// payout with default framing and no PIN, and it also serves as the other device whose address an
// options block must not take.
const std::string kDevices = R"(
[device]
kind = ORVEX_HOPPER
address = 4
checksum = crc
bnv_code = 123456
denominations = 100:EUR:payout:50
pin = 12345678
payout_options = 3 0

[device]
kind = ORVEX_PAYOUT
address = 6
denominations = 500:EUR:payout:40
)";

// The request whose 17-byte reply carries the trusted-mode byte at index 5, followed by eleven key
// bytes.
const Bytes kSupport{111, 170, 85, 0, 0, 85, 170};
const Bytes kPoll{254};
const Bytes kReset{1};
// Reads the 64-byte options block; WriteBlock sends it back under 255 131.
const Bytes kReadBlock{255, 130};

// Header 218 with four PIN bytes, acknowledged only for the PIN the device holds. Header 219 with
// four bytes then sets a new one.
Bytes Pin(const Bytes& fourBytes) { return Concat({218}, fourBytes); }

TEST(OrvexConfiguration, ANewPinReplacesTheOldOne) {
    const auto bus = MakeBus(kDevices);
    // old holds the digits of pin = 12345678 two to a byte, with the last pair first.
    const Bytes old{0x78, 0x56, 0x34, 0x12}, fresh{0x44, 0x33, 0x22, 0x11};
    // Device 4 holds a PIN, so an unknown PIN is refused until 219, sent after the right PIN,
    // replaces the old one. From then on the old PIN is refused.
    EXPECT_EQ(Ask(*bus, 4, Pin(fresh), Framing::Crc), kNak) << "not its PIN yet";
    EXPECT_EQ(Ask(*bus, 4, Pin(old), Framing::Crc), kAck);
    EXPECT_EQ(Ask(*bus, 4, Concat({219}, fresh), Framing::Crc), kAck);
    EXPECT_EQ(Ask(*bus, 4, Pin(old), Framing::Crc), kNak);
    EXPECT_EQ(Ask(*bus, 4, Pin(fresh), Framing::Crc), kAck);
    // A device that took any PIN holds the first new one it is given.
    EXPECT_EQ(Ask(*bus, 6, Pin(old)), kAck);
    EXPECT_EQ(Ask(*bus, 6, Concat({219}, fresh)), kAck);
    EXPECT_EQ(Ask(*bus, 6, Pin(old)), kNak);
}

TEST(OrvexConfiguration, PayoutOptionsAreWrittenAndReadBack) {
    const auto bus = MakeBus(kDevices);
    // {31} reads the options configured as 3 0. {30} writes exactly two bytes, and a single byte
    // gets no reply. Device 6, a payout, gives no reply to {30}.
    EXPECT_EQ(Ask(*bus, 4, {31}, Framing::Crc), Reply({3, 0}));
    EXPECT_EQ(Ask(*bus, 4, {30, 0xF4, 0x21}, Framing::Crc), kAck);
    EXPECT_EQ(Ask(*bus, 4, {31}, Framing::Crc), Reply({0xF4, 0x21}));
    EXPECT_EQ(Ask(*bus, 4, {30, 0xF4}, Framing::Crc), std::nullopt) << "two bytes or nothing";
    EXPECT_EQ(Ask(*bus, 6, {30, 1, 0}), std::nullopt) << "a payout has no payout options";
}

TEST(OrvexConfiguration, TheTrustedModeByteDecidesWhetherTheKeysAreShown) {
    // Each trusted_mode text maps to its byte: off to 0, on to 1, and numbers as written. The keys
    // are shown for every nonzero byte.
    const struct {
        const char* mode;
        uint8_t byte;
        bool keys;
    } rows[] = {{"off", 0, false}, {"on", 1, true}, {"255", 255, true}, {"7", 7, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        const auto bus = MakeBus(std::string(R"(
[device]
kind = ORVEX_PAYOUT
address = 6
checksum = crc+bnv
bnv_code = 1A2B3C
des_key = 0123456789ABCDEF
trusted_mode = )") + row.mode + "\n");
        const auto reply = Ask(*bus, 6, kSupport);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->data.size(), 17u);
        EXPECT_EQ(reply->data[5], row.byte);
        const Bytes keys(reply->data.begin() + 6, reply->data.end());
        // The shown keys are three bytes of bnv_code 1A2B3C, with the halves of each pair swapped,
        // followed by the eight des_key bytes, last first. All eleven read zero when the mode is
        // off.
        const Bytes shown{0xA1, 0xB2, 0xC3, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
        EXPECT_EQ(keys, row.keys ? shown : Bytes(11, 0));
    }
}

std::string BusWithBadMode(const char* mode) {
    return std::string("[device]\nkind = ORVEX_PAYOUT\naddress = 6\ntrusted_mode = ") + mode + "\n";
}

TEST(OrvexConfiguration, TheTrustedModeIsOnOffOrAByte) {
    // 256 is out of range, yes is not a word the key takes, and an empty value is refused as well,
    // each with the same message.
    for (const char* bad : {"256", "yes", ""}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(ccsim::ParseBusText(BusWithBadMode(bad), error));
        EXPECT_NE(error.find("needs on, off or a number from 0 to 255"), std::string::npos)
            << error;
    }
}

// The options block as read, with a new address and option byte.
Bytes WriteBlock(ccsim::Bus& bus, uint8_t address, uint8_t options) {
    // Always reads from address 4, the device being configured. Only byte 16, the address, and
    // byte 56, the option byte, change, so every other setting is written back as read.
    const auto block = Ask(bus, 4, kReadBlock, Framing::Crc);
    EXPECT_TRUE(block && block->data.size() == 64);
    Bytes data = block ? block->data : Bytes(64, 0);
    data[16] = address;
    data[56] = options;
    return Concat({255, 131}, data);
}

TEST(OrvexConfiguration, AWrittenOptionsBlockTakesEffectAtTheNextReset) {
    const struct {
        const char* name;
        uint8_t address;
        uint8_t options;
        uint8_t answersAt;
        Framing framing;
    } rows[] = {
        {"new address, 8-bit checksum", 9, 0x00, 9, Framing::Simple},
        {"new address, BNV encryption under its code", 9, 0x44, 9, Framing::CrcBnv},
        {"BNV encryption keeps the CRC without its bit", 4, 0x04, 4, Framing::CrcBnv},
        {"the broadcast address is not taken", 0, 0x40, 4, Framing::Crc},
        {"nor the address of another device", 6, 0x00, 4, Framing::Simple},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bus = MakeBus(kDevices);
        ASSERT_EQ(Ask(*bus, 4, WriteBlock(*bus, row.address, row.options), Framing::Crc), kAck);
        EXPECT_EQ(Ask(*bus, 4, kPoll, Framing::Crc), kAck) << "unchanged until the reset";
        EXPECT_EQ(Ask(*bus, 4, kReset, Framing::Crc), kAck) << "acknowledged as before";
        EXPECT_EQ(Ask(*bus, row.answersAt, kPoll, row.framing), kAck);
        // The block read back holds the written address even where that address was not taken.
        EXPECT_EQ(Ask(*bus, row.answersAt, kReadBlock, row.framing)->data.at(16), row.address);
        if (row.answersAt != 4) {
            EXPECT_EQ(Ask(*bus, 4, kPoll, Framing::Crc), std::nullopt);
        }
        if (row.framing != Framing::Crc) {
            EXPECT_EQ(Ask(*bus, row.answersAt, kPoll, Framing::Crc), std::nullopt);
        }
        EXPECT_EQ(Ask(*bus, 6, kPoll), kAck) << "the other device stays";
    }
}

// A plain payout {22, 100, 0, 0, 0} is sent after the reset. The rows with 0x08 or 0x10 refuse it
// with reason 8, while 0x20 alone sets no level and the payout answers 1.
TEST(OrvexConfiguration, TheLevelOfAWrittenBlockGuardsPayoutsAfterTheReset) {
    const Bytes plainPayout{22, 100, 0, 0, 0};
    const struct {
        const char* name;
        uint8_t options;
        std::optional<Answer> plain;
    } rows[] = {
        {"none", 0x40, Reply({1})},
        {"DES wins over the other bits", 0x40 | 0x08 | 0x02 | 0x01, Refused(8)},
        {"ZTR 1-2", 0x40 | 0x10, Refused(8)},
        {"a ZTR 1-3 bit alone is no form it has", 0x40 | 0x20, Reply({1})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bus = MakeBus(kDevices);
        ASSERT_EQ(Ask(*bus, 4, WriteBlock(*bus, 4, row.options), Framing::Crc), kAck);
        ASSERT_EQ(Ask(*bus, 4, kReset, Framing::Crc), kAck);
        EXPECT_EQ(Ask(*bus, 4, plainPayout, Framing::Crc), row.plain);
    }
}

// A reset with no written block leaves the device at address 4. A block is applied by one reset
// only, so the reset then sent to the new address 9 keeps the device there.
TEST(OrvexConfiguration, AResetWithoutAWrittenBlockChangesNothing) {
    const auto bus = MakeBus(kDevices);
    ASSERT_EQ(Ask(*bus, 4, kReset, Framing::Crc), kAck);
    EXPECT_EQ(Ask(*bus, 4, kPoll, Framing::Crc), kAck);
    // A block is taken once: the reset after the next one leaves it so.
    ASSERT_EQ(Ask(*bus, 4, WriteBlock(*bus, 9, 0x40), Framing::Crc), kAck);
    ASSERT_EQ(Ask(*bus, 4, kReset, Framing::Crc), kAck);
    ASSERT_EQ(Ask(*bus, 9, kReset, Framing::Crc), kAck);
    EXPECT_EQ(Ask(*bus, 9, kPoll, Framing::Crc), kAck);
}

} // namespace
