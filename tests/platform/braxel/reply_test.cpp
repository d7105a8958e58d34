// Finding the reply among the bytes after the echo, from known answers: the
// acknowledgements and replies of the ccTalk tables, with stray bytes of
// every kind before them.
#include "reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using braxel::ChecksumMode;
using Found = braxel::ReplyScan::Found;
using Bytes = std::vector<uint8_t>;

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr uint8_t kCode[6] = {1, 2, 3, 4, 5, 6};
constexpr uint8_t kOtherCode[6] = {6, 5, 4, 3, 2, 1};

const Bytes kAck = {1, 0, 2, 0, 253};
const Bytes kCoinAcceptor = {'C', 'o', 'i', 'n', ' ', 'A', 'c', 'c', 'e', 'p', 't', 'o', 'r'};
const Bytes kCategoryReply = Concat(Concat({1, 13, 2, 0}, kCoinAcceptor), {22});
const Bytes kAckCrc = {1, 0, 48, 0, 55};

Bytes Encrypted(Bytes packet, const uint8_t key[6]) {
    braxel::BnvEncrypt(packet, key);
    return packet;
}

struct Row {
    const char* name;
    Bytes bytes;
    Found found;
    std::size_t start;  // of the frame found
    std::size_t resume; // where a later scan goes on
    Bytes data;         // of the reply found
    uint8_t header = 0;
    bool ended = false; // the line has gone quiet
    std::size_t from = 0;
    ChecksumMode mode = ChecksumMode::Simple;
    uint8_t device = 2;
    const uint8_t* key = nullptr;
};

const Row kRows[] = {
    {"AckAlone", kAck, Found::Reply, 0, 5, {}},
    {"NakIsAReply", {1, 0, 2, 5, 248}, Found::Reply, 0, 5, {}, 5},
    {"BusyIsNoReply", {1, 0, 2, 6, 247}, Found::Busy, 0, 5, {}, 6},
    {"ReplyWithData", {1, 1, 2, 0, 171, 81}, Found::Reply, 0, 6, {171}},
    {"LongReply", kCategoryReply, Found::Reply, 0, 18, kCoinAcceptor},
    // Stray bytes before the reply.
    {"LoneStrayByte", Concat({85}, kAck), Found::Reply, 1, 6, {}},
    {"StrayZeros", Concat({0, 0, 0}, kAck), Found::Reply, 3, 8, {}},
    {"StrayHostAddress", Concat({1}, kAck), Found::Reply, 1, 6, {}},
    {"StrayHostAddressTwice", Concat({1, 1}, kAck), Found::Reply, 2, 7, {}},
    {"StrayHostAddressBeforeALongReply", Concat({1}, kCategoryReply), Found::Reply, 1, 19,
     kCoinAcceptor},
    {"PartialFrameBeforeALongReply", Concat({1, 13, 2, 0, 67}, kCategoryReply), Found::Reply, 5, 23,
     kCoinAcceptor},
    {"AnotherDevicesReply", Concat({1, 0, 3, 0, 252}, kAck), Found::Reply, 5, 10, {}},
    {"CorruptFrame", Concat({1, 0, 2, 0, 254}, kAck), Found::Reply, 5, 10, {}},
    {"NotAReplyHeader", Concat({1, 0, 2, 254, 255}, kAck), Found::Reply, 5, 10, {}},
    // A frame still short of its length is waited for, so that nothing in it
    // passes for the reply; once the line is quiet it is skipped.
    {"ReplyStillArriving", {1, 13, 2, 0, 67, 111}, Found::None, 0, 0, {}},
    {"PartialFrameWaits", Concat({1, 13, 2, 0, 67}, kAck), Found::None, 0, 0, {}},
    {"PartialFrameSkippedOnceQuiet",
     Concat({1, 13, 2, 0, 67}, kAck),
     Found::Reply,
     5,
     10,
     {},
     0,
     true},
    {"PacketToADeviceWaits", Concat({2, 0, 1, 254, 255}, kAck), Found::None, 2, 2, {}},
    {"PacketToADeviceSkippedOnceQuiet",
     Concat({2, 0, 1, 254, 255}, kAck),
     Found::Reply,
     5,
     10,
     {},
     0,
     true},
    {"QuietLineWithAPartialFrameOnly", {85, 1, 13, 2}, Found::None, 0, 4, {}, 0, true},
    // Nothing for the host.
    {"Empty", {}, Found::None, 0, 0, {}},
    {"NoHostAddress", {85, 170}, Found::None, 0, 2, {}},
    {"OnlyAnotherDevicesReply", {1, 0, 3, 0, 252}, Found::None, 0, 5, {}},
    // A scan goes on from where the one before stopped.
    {"ScanStartsAtFrom", Concat(kAck, kAck), Found::Reply, 5, 10, {}, 0, false, 1},
    // CRC mode: the source place holds the CRC's low byte.
    {"CrcAck", kAckCrc, Found::Reply, 0, 5, {}, 0, false, 0, ChecksumMode::Crc16, 40},
    {"CrcAfterStrayBytes",
     Concat({85, 1}, kAckCrc),
     Found::Reply,
     2,
     7,
     {},
     0,
     false,
     0,
     ChecksumMode::Crc16,
     40},
    {"CrcFrameInSimpleMode", kAckCrc, Found::None, 0, 5, {}, 0, false, 0, ChecksumMode::Simple, 40},
    {"SimpleFrameInCrcMode", kAck, Found::None, 0, 5, {}, 0, false, 0, ChecksumMode::Crc16, 2},
    // BNV: the destination and length bytes stay plain.
    {"EncryptedAfterAStrayHostAddress",
     Concat({1}, Encrypted(kAckCrc, kCode)),
     Found::Reply,
     1,
     6,
     {},
     0,
     false,
     0,
     ChecksumMode::Crc16,
     40,
     kCode},
    {"EncryptedUnderAnotherCode",
     Encrypted(kAckCrc, kOtherCode),
     Found::None,
     0,
     5,
     {},
     0,
     false,
     0,
     ChecksumMode::Crc16,
     40,
     kCode},
};

class FindReply : public testing::TestWithParam<Row> {};

TEST_P(FindReply, FindsTheDevicesFrameToTheHost) {
    const Row& row = GetParam();
    const braxel::ReplyRule rule{row.mode, row.device, row.key};
    const braxel::ReplyScan scan = braxel::FindReply(row.bytes, rule, row.ended, row.from);
    EXPECT_EQ(scan.found, row.found);
    EXPECT_EQ(scan.resume, row.resume);
    if (row.found != Found::None) {
        EXPECT_EQ(scan.start, row.start);
        EXPECT_EQ(scan.length, row.resume - row.start);
        EXPECT_EQ(scan.packet.dest, braxel::kHostAddress);
        EXPECT_EQ(scan.packet.header, row.header);
        EXPECT_EQ(scan.packet.data, row.data);
    }
}

INSTANTIATE_TEST_SUITE_P(Link, FindReply, testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

// Whether a whole frame to the host was judged and was not the reply: after
// such a frame and a silence an attempt ends, while a frame cut short lets
// the wait for the reply go on.
TEST(FindReplyRejects, AWholeFrameThatIsNotTheReplyOnly) {
    const braxel::ReplyRule rule{ChecksumMode::Simple, 2, nullptr};
    const struct {
        const char* name;
        Bytes bytes;
        bool ended;
        bool rejected;
    } rows[] = {
        {"corrupt reply", {1, 0, 2, 0, 254}, false, true},
        {"another device's reply", {1, 0, 3, 0, 252}, false, true},
        {"the reply", kAck, false, false},
        {"stray host address, then the reply", Concat({1}, kAck), false, true},
        {"lone byte", {85}, true, false},
        {"frame cut short", {1, 13, 2, 0, 67}, true, false},
        {"frame cut short, still arriving", {1, 13, 2, 0, 67}, false, false},
        {"frame to a device, cut short", {2, 0, 1, 254, 255}, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(braxel::FindReply(row.bytes, rule, row.ended).rejected, row.rejected);
    }
}

// Fed a byte at a time and scanned on from where each scan stopped, the
// reader finds what one scan of all the bytes finds.
TEST(FindReplyInPieces, AByteAtATimeFindsWhatTheWholeFinds) {
    const braxel::ReplyRule rule{ChecksumMode::Simple, 2, nullptr};
    for (const Bytes& line : {Concat({1, 13, 2, 0, 67}, kCategoryReply), Concat({1, 1}, kAck),
                              Concat({2, 0, 1, 254, 255}, kAck)}) {
        SCOPED_TRACE(testing::PrintToString(line));
        braxel::ReplyScan scan;
        for (std::size_t n = 1; n <= line.size() && scan.found == Found::None; ++n) {
            scan = braxel::FindReply(std::span(line).first(n), rule, false, scan.resume);
        }
        if (scan.found == Found::None) {
            scan = braxel::FindReply(line, rule, true, scan.resume);
        }
        const auto whole = braxel::FindReply(line, rule, true);
        EXPECT_EQ(scan.found, Found::Reply);
        EXPECT_EQ(scan.start, whole.start);
        EXPECT_EQ(scan.packet.data, whole.packet.data);
    }
}

} // namespace
