/*
 * Tests the braxel framing functions: BuildPacket, ParsePacket, Crc16, SimpleChecksum and
 * PollAddresses. A table of known frames drives four parameterized tests. They check that building
 * gives the wire bytes, parsing gives the fields back, each shorter prefix needs more bytes and
 * each single-bit flip outside the length byte is invalid. A trailing second frame must also be
 * left unconsumed. Free tests pin checksum known answers, the size limits of BuildPacket, mode
 * mismatch, a length byte that runs past the buffer, and the address-poll filter.
 */
#include "framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using braxel::BuildPacket;
using braxel::ChecksumMode;
using braxel::Packet;
using braxel::ParsePacket;
using braxel::ParseStatus;
using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminating zero, so "Coin Acceptor" gives 13 bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One known frame; headerAndData holds the header first and any data after it, and wire is the
// whole frame as sent.
struct KnownPacket {
    const char* name;
    ChecksumMode mode;
    uint8_t dest;
    uint8_t source;
    Bytes headerAndData;
    Bytes wire;
};

// Simple rows carry the source in byte 2 and end with a sum-to-zero checksum. In these data-less
// Crc16 rows, byte 2 holds the CRC's low byte and the last byte its high byte. For example, Crc16
// of {40, 0, 254} is 0x21B6, giving 182 and 33.
const KnownPacket kKnown[] = {
    {"SimplePollTo2", ChecksumMode::Simple, 2, 1, {254}, {2, 0, 1, 254, 255}},
    {"AckFrom2", ChecksumMode::Simple, 1, 2, {0}, {1, 0, 2, 0, 253}},
    {"CategoryRequestTo2", ChecksumMode::Simple, 2, 1, {245}, {2, 0, 1, 245, 8}},
    {"CoinAcceptorReply", ChecksumMode::Simple, 1, 2, Concat({0}, Text("Coin Acceptor")),
     Concat(Concat({1, 13, 2, 0}, Text("Coin Acceptor")), {22})},
    {"ModifyInhibitTo2", ChecksumMode::Simple, 2, 1, {231, 255, 255}, {2, 2, 1, 231, 255, 255, 22}},
    {"SimplePollTo40", ChecksumMode::Simple, 40, 1, {254}, {40, 0, 1, 254, 217}},
    {"SimplePollTo40Crc", ChecksumMode::Crc16, 40, 1, {254}, {40, 0, 182, 254, 33}},
    {"AckCrc", ChecksumMode::Crc16, 1, 40, {0}, {1, 0, 48, 0, 55}},
    {"ResetTo40Crc", ChecksumMode::Crc16, 40, 1, {1}, {40, 0, 70, 1, 63}},
    {"Header159To40Crc", ChecksumMode::Crc16, 40, 1, {159}, {40, 0, 49, 159, 93}},
};

class KnownPackets : public testing::TestWithParam<KnownPacket> {};

TEST_P(KnownPackets, BuildGivesTheWireBytes) {
    const auto& p = GetParam();
    EXPECT_EQ(BuildPacket(p.dest, p.source, p.headerAndData, p.mode), p.wire);
}

TEST_P(KnownPackets, ParseGivesTheFieldsBack) {
    const auto& p = GetParam();
    Packet out;
    // Seeded with a value no frame has, so the check below sees ParsePacket write it.
    std::size_t consumed = 99;
    ASSERT_EQ(ParsePacket(p.wire, p.mode, out, consumed), ParseStatus::Complete);
    EXPECT_EQ(consumed, p.wire.size());
    EXPECT_EQ(out.dest, p.dest);
    // In Crc16 mode byte 2 is CRC rather than source, so the parsed source is expected to be 0.
    EXPECT_EQ(out.source, p.mode == ChecksumMode::Simple ? p.source : 0);
    EXPECT_EQ(out.header, p.headerAndData[0]);
    EXPECT_EQ(out.data, Bytes(p.headerAndData.begin() + 1, p.headerAndData.end()));
}

// Every proper prefix needs more; every single flipped bit is caught by both
// the sum and the CRC (the length byte excepted: it changes the frame size).
TEST_P(KnownPackets, TruncatedNeedsMoreAndCorruptIsInvalid) {
    const auto& p = GetParam();
    Packet out;
    std::size_t consumed = 0;
    for (std::size_t n = 0; n < p.wire.size(); ++n) {
        EXPECT_EQ(ParsePacket(std::span(p.wire).first(n), p.mode, out, consumed),
                  ParseStatus::NeedMore)
            << "prefix " << n;
        // NeedMore leaves consumed at 0, so a caller reads more without discarding anything.
        EXPECT_EQ(consumed, 0u);
    }
    for (std::size_t i = 0; i < p.wire.size(); ++i) {
        if (i == 1) {
            continue;
        }
        for (int bit = 0; bit < 8; ++bit) {
            Bytes corrupt = p.wire;
            corrupt[i] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_EQ(ParsePacket(corrupt, p.mode, out, consumed), ParseStatus::Invalid)
                << "byte " << i << " bit " << bit;
            // An Invalid result still reports the whole frame as consumed.
            EXPECT_EQ(consumed, p.wire.size());
        }
    }
}

TEST_P(KnownPackets, ExtraBytesAfterThePacketAreNotConsumed) {
    const auto& p = GetParam();
    // Two copies of the frame plus a stray 7: each parse must take exactly one frame and leave the
    // rest.
    const Bytes twice = Concat(Concat(p.wire, p.wire), {7});
    Packet out;
    std::size_t consumed = 0;
    ASSERT_EQ(ParsePacket(twice, p.mode, out, consumed), ParseStatus::Complete);
    EXPECT_EQ(consumed, p.wire.size());
    ASSERT_EQ(ParsePacket(std::span(twice).subspan(consumed), p.mode, out, consumed),
              ParseStatus::Complete);
    EXPECT_EQ(consumed, p.wire.size());
}

INSTANTIATE_TEST_SUITE_P(Framing, KnownPackets, testing::ValuesIn(kKnown),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Crc16, KnownAnswers) {
    // 0x31C3 is the CRC-16/XMODEM check value of "123456789", and an empty input gives 0.
    EXPECT_EQ(braxel::Crc16(Text("123456789")), 0x31C3);
    EXPECT_EQ(braxel::Crc16({}), 0x0000);
    // dest, len, header of the CRC known answers
    EXPECT_EQ(braxel::Crc16(Bytes{40, 0, 254}), 0x21B6);
    EXPECT_EQ(braxel::Crc16(Bytes{1, 0, 0}), 0x3730);
    EXPECT_EQ(braxel::Crc16(Bytes{40, 0, 1}), 0x3F46);
    EXPECT_EQ(braxel::Crc16(Bytes{40, 0, 159}), 0x5D31);
}

TEST(SimpleChecksum, MakesTheSumZero) {
    EXPECT_EQ(braxel::SimpleChecksum({}), 0);
    // 2+0+1+254 = 257, which is 1 modulo 256; adding 255 brings the total to 256, that is 0.
    EXPECT_EQ(braxel::SimpleChecksum(Bytes{2, 0, 1, 254}), 255);
    // 128+128 = 256 is already 0 modulo 256, so the checksum is 0.
    EXPECT_EQ(braxel::SimpleChecksum(Bytes{128, 128}), 0);
    EXPECT_EQ(braxel::SimpleChecksum(Bytes{255}), 1);
}

TEST(BuildPacket, RejectsEmptyAndOversizedInput) {
    EXPECT_TRUE(BuildPacket(2, 1, {}, ChecksumMode::Simple).empty());
    // Data counts from 0 to 255 fit the length byte; 256 data bytes plus a header, 257 in all, do
    // not.
    EXPECT_TRUE(BuildPacket(2, 1, Bytes(257, 0), ChecksumMode::Crc16).empty());
    const Bytes longest(256, 0xA5);
    for (auto mode : {ChecksumMode::Simple, ChecksumMode::Crc16}) {
        const Bytes wire = BuildPacket(2, 1, longest, mode);
        // Destination, length, source, header, 255 data bytes and one checksum byte: 1+1+1+1+255+1
        // = 260.
        ASSERT_EQ(wire.size(), 260u);
        EXPECT_EQ(wire[1], 255);
        Packet out;
        std::size_t consumed = 0;
        ASSERT_EQ(ParsePacket(wire, mode, out, consumed), ParseStatus::Complete);
        EXPECT_EQ(out.data.size(), 255u);
    }
}

// A packet valid in one mode is not taken in the other.
TEST(ParsePacket, ModeMismatchIsInvalid) {
    Packet out;
    std::size_t consumed = 0;
    EXPECT_EQ(ParsePacket(Bytes{2, 0, 1, 254, 255}, ChecksumMode::Crc16, out, consumed),
              ParseStatus::Invalid);
    EXPECT_EQ(ParsePacket(Bytes{40, 0, 182, 254, 33}, ChecksumMode::Simple, out, consumed),
              ParseStatus::Invalid);
}

TEST(ParsePacket, LengthByteAnnouncingMoreThanPresentNeedsMore) {
    Packet out;
    std::size_t consumed = 0;
    // A poll whose length byte was corrupted to 3: the frame now ends later.
    EXPECT_EQ(ParsePacket(Bytes{2, 3, 1, 254, 255}, ChecksumMode::Simple, out, consumed),
              ParseStatus::NeedMore);
}

// What the address poll heard, as the addresses of devices: each address
// from 2 to 255 once, in order of first arrival; 0 and the host's own
// address are no device.
TEST(PollAddresses, EachAddressOnceInOrderOfFirstArrival) {
    struct Row {
        const char* name;
        Bytes heard;
        Bytes addresses;
    } rows[] = {
        {"in arrival order", {5, 3, 40, 250}, {5, 3, 40, 250}},
        {"a device heard twice", {2, 2, 1, 3}, {2, 3}},
        {"reflections of several", {5, 3, 5, 255, 3, 255, 5}, {5, 3, 255}},
        {"0 and the host", {0, 1, 7, 0, 1}, {7}},
        {"nothing but 0 and the host", {0, 1, 1, 0}, {}},
        {"nothing", {}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(braxel::PollAddresses(row.heard), row.addresses) << row.name;
    }
    // Descends from 255 to 0 in each round, so first arrivals run 255 down to 2 once 0 and the
    // host address 1 are dropped.
    Bytes garbage; // every byte value four times over
    for (int round = 0; round < 4; ++round) {
        for (int b = 255; b >= 0; --b) {
            garbage.push_back(static_cast<uint8_t>(b));
        }
    }
    Bytes descending;
    for (int b = 255; b >= 2; --b) {
        descending.push_back(static_cast<uint8_t>(b));
    }
    EXPECT_EQ(braxel::PollAddresses(garbage), descending);
}

} // namespace
