#include "link_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

namespace {

const Bytes kCoinAcceptor = {'C', 'o', 'i', 'n', ' ', 'A', 'c', 'c', 'e', 'p', 't', 'o', 'r'};

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool AllZero(const uint8_t* bytes, std::size_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

void ExpectNoReply(const tellaro::CctCommand& cmd) {
    EXPECT_EQ(cmd.responseStatus, tellaro::kNoReply);
    EXPECT_EQ(cmd.rxLength, 0);
    EXPECT_TRUE(AllZero(cmd.rxData, sizeof cmd.rxData));
    EXPECT_EQ(cmd.nakReceived, 0);
}

// ---------------------------------------------------------------------------
// Exchanges in both checksum modes, on a line with and without local echo.

struct Line {
    ChecksumMode mode;
    bool echo;
};

class Exchange : public LinkTest, public testing::WithParamInterface<Line> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ASSERT_EQ(OpenCCTComPort(1), 1);
    }

    ChecksumMode mode() const { return GetParam().mode; }
    // The simple poll to a coin acceptor at 2, or to a bill validator at 40
    // in CRC mode, as the known answers have them.
    uint8_t device() const { return mode() == ChecksumMode::Simple ? 2 : 40; }
    Request To(Bytes tx, uint8_t retries = 1, int32_t timeoutMs = 1000) const {
        return {.dest = device(),
                .tx = std::move(tx),
                .mode = mode(),
                .retries = retries,
                .timeoutMs = timeoutMs};
    }
    Bytes Reply(Bytes headerAndData) const {
        return DeviceReply(device(), std::move(headerAndData), mode());
    }
    void Serve(std::vector<Step> script) { peer_.Serve(std::move(script), GetParam().echo); }

    // Plays `step` for the exchange until a run in which the machine let the
    // peer keep its pauses (a loaded machine may hold a thread back past the
    // inter-byte gap, and such a run proves nothing about the link) and that
    // `counts`; the record of that run.
    tellaro::CctCommand
    SendKeepingPace(const Step& step, const Request& request,
                    const std::function<bool(const tellaro::CctCommand&)>& counts = {}) {
        constexpr int kRuns = 5;
        constexpr auto kKeptPace = 40ms;
        for (int run = 0; run < kRuns; ++run) {
            if (run == 0) {
                Serve({step});
            } else {
                peer_.Append(step);
            }
            auto cmd = MakeCommand(request);
            Send(cmd);
            if (!peer_.WaitForStepsDone(static_cast<std::size_t>(run) + 1, 5s)) {
                break;
            }
            if (peer_.LongestPause() < kKeptPace && (!counts || counts(cmd))) {
                return cmd;
            }
        }
        ADD_FAILURE() << "no run kept the pace of its step";
        return MakeCommand(request);
    }
};

TEST_P(Exchange, SimplePollIsAcknowledged) {
    const Bytes wire =
        mode() == ChecksumMode::Simple ? Bytes{2, 0, 1, 254, 255} : Bytes{40, 0, 182, 254, 33};
    const Bytes ack =
        mode() == ChecksumMode::Simple ? Bytes{1, 0, 2, 0, 253} : Bytes{1, 0, 48, 0, 55};
    Serve({Answer(ack)});
    auto cmd = MakeCommand(To({254}));
    Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(cmd.rxLength, 0);
    EXPECT_TRUE(AllZero(cmd.rxData, sizeof cmd.rxData));
    EXPECT_EQ(cmd.nakReceived, 0);
    ASSERT_TRUE(peer_.WaitForRequests(1, 1s));
    EXPECT_EQ(peer_.Request(0), wire);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketSent]), wire);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketPlainTx]), Bytes{254});
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketReceived]), ack);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketPlainRx]), Bytes{});
    EXPECT_GE(info_.packets[tellaro::kPacketReceived].timeMs, 0);
    EXPECT_LT(info_.packets[tellaro::kPacketReceived].timeMs, cmd.replyTimeoutMs);
}

TEST_P(Exchange, ReplyWithData) {
    const Bytes reply = Reply(Concat({0}, kCoinAcceptor));
    Serve({Answer(reply)});
    auto cmd = MakeCommand(To({245}));
    Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), kCoinAcceptor);
    EXPECT_TRUE(AllZero(cmd.rxData + cmd.rxLength, sizeof cmd.rxData - cmd.rxLength));
    EXPECT_EQ(cmd.nakReceived, 0);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketReceived]), reply);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketPlainRx]), kCoinAcceptor);
}

// A reply in pieces of `piece` bytes, each `pause` after the one before.
Step Trickle(const Bytes& reply, std::size_t piece, std::chrono::milliseconds pause) {
    Step trickle;
    for (std::size_t i = 0; i < reply.size(); i += piece) {
        const auto end = std::min(i + piece, reply.size());
        trickle.chunks.push_back({pause, Bytes(reply.begin() + static_cast<std::ptrdiff_t>(i),
                                               reply.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return trickle;
}

Bytes LongestData() {
    Bytes data(255);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    return data;
}

// Eight pieces 8 ms apart: the frame lasts longer than the gap that ends a
// frame, yet no pause inside it is as long.
TEST_P(Exchange, LongSlowReplyIsTakenWhole) {
    const Bytes data = LongestData();
    const Bytes reply = Reply(Concat({0}, data));
    const auto cmd = SendKeepingPace(Trickle(reply, 33, 8ms), To({245}));

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), data);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketReceived]),
              Bytes(reply.begin(), reply.begin() + 255));
}

// The time-out runs until the reply's first byte: a reply that began in time
// is read to its end, 26 pieces 5 ms apart, long after the 100 ms time-out.
TEST_P(Exchange, AReplyThatBeganInTimeIsReadPastTheTimeOut) {
    const Bytes data = LongestData();
    const Bytes reply = Reply(Concat({0}, data));
    const auto cmd =
        SendKeepingPace(Trickle(reply, 10, 5ms), To({245}, 1, 100), [this](const auto& run) {
            // A run in which this thread woke late enough to see the whole
            // reply inside the time-out shows nothing.
            return run.responseStatus != tellaro::kReplyReceived ||
                   info_.packets[tellaro::kPacketReceived].timeMs > 100;
        });

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), data);
    EXPECT_GT(info_.packets[tellaro::kPacketReceived].timeMs, 100);
}

TEST_P(Exchange, NakIsAReplyMarkedAsNak) {
    Serve({Answer(Reply({5}))});
    auto cmd = MakeCommand(To({231, 255, 255}));
    Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(cmd.nakReceived, 1);
    EXPECT_EQ(cmd.rxLength, 0);
}

TEST_P(Exchange, BusyIsRetried) {
    Serve({Answer(Reply({6})), Answer(Reply({0, 42}))});
    auto cmd = MakeCommand(To({254}, 3));
    Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), Bytes{42});
    EXPECT_EQ(peer_.RequestCount(), 2u);
}

TEST_P(Exchange, BusyOnTheOnlyAttemptIsNoReply) {
    Serve({Answer(Reply({6}))});
    auto cmd = MakeCommand(To({254}));
    Send(cmd);
    ExpectNoReply(cmd);
}

// Every attempt waits its time-out, and then the exchange ends. The bound
// leaves 100 ms an attempt for a loaded machine, well short of a second
// time-out.
TEST_P(Exchange, SilenceEndsAfterEveryAttemptTimedOut) {
    Serve({});
    auto cmd = MakeCommand(To({254}, 3, 150));
    const auto took = Send(cmd);

    ExpectNoReply(cmd);
    EXPECT_GE(took, 450ms);
    EXPECT_LT(took, 450ms + 300ms);
    ASSERT_TRUE(peer_.WaitForRequests(3, 1s));
    EXPECT_EQ(peer_.RequestCount(), 3u);
    // Each attempt waited: the peer may read a request late, not early.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_GE(peer_.RequestTime(i) - peer_.RequestTime(i - 1), 100ms) << i;
    }
    EXPECT_EQ(info_.packets[tellaro::kPacketReceived].length, 0);
    EXPECT_EQ(info_.packets[tellaro::kPacketPlainRx].length, 0);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketPlainTx]), Bytes{254});
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketSent]), peer_.Request(0));
}

// A reply that came after its attempt gave up must not pass for the reply
// to the next exchange.
TEST_P(Exchange, LateReplyIsNotTakenByTheNextExchange) {
    Serve({Step{{Chunk{150ms, Reply({0, 1})}}}, Answer(Reply({0, 2}))});
    auto first = MakeCommand(To({254}, 1, 100));
    Send(first);
    ExpectNoReply(first);
    ASSERT_TRUE(peer_.WaitForStepsDone(1, 1s));

    auto second = MakeCommand(To({254}));
    Send(second);
    EXPECT_EQ(second.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(second), Bytes{2});
}

INSTANTIATE_TEST_SUITE_P(
    Link, Exchange,
    testing::Values(Line{ChecksumMode::Simple, false}, Line{ChecksumMode::Simple, true},
                    Line{ChecksumMode::Crc16, false}, Line{ChecksumMode::Crc16, true}),
    [](const auto& row) {
        return std::string(row.param.mode == ChecksumMode::Simple ? "Simple" : "Crc16") +
               (row.param.echo ? "Echo" : "NoEcho");
    });

// ---------------------------------------------------------------------------
// Frames that are not the reply: the attempt gets none, and the next attempt
// takes the good reply that follows (so a frame wrongly taken shows up as a
// wrong rxData or a single request). A whole frame ends its attempt at the
// silence after it; after a frame cut short the attempt waits its time-out
// out for the reply.

struct Rejected {
    const char* name;
    ChecksumMode mode;
    Step first;
    bool cutShort = false;
};

Bytes Corrupt(Bytes frame, std::size_t at) {
    frame[at] ^= 0x10;
    return frame;
}

const Bytes kAckFrom2 = {1, 0, 2, 0, 253};
constexpr uint8_t kCode[6] = {1, 2, 3, 4, 5, 6};
const Bytes kAckFrom40Crc = {1, 0, 48, 0, 55};

const Rejected kRejected[] = {
    {"WrongSource", ChecksumMode::Simple, Answer(DeviceReply(3, {0, 9}))},
    {"NotForTheHost", ChecksumMode::Simple,
     Answer(braxel::BuildPacket(5, 2, Bytes{0, 9}, ChecksumMode::Simple)), true},
    {"CorruptChecksum", ChecksumMode::Simple, Answer(Corrupt(kAckFrom2, 4))},
    {"CorruptData", ChecksumMode::Simple, Answer(Corrupt(DeviceReply(2, {0, 9, 9}), 5))},
    {"CorruptCrcLow", ChecksumMode::Crc16, Answer(Corrupt(kAckFrom40Crc, 2))},
    {"CorruptCrcHigh", ChecksumMode::Crc16, Answer(Corrupt(kAckFrom40Crc, 4))},
    {"CrcFrameInSimpleMode", ChecksumMode::Simple,
     Answer(DeviceReply(2, {0, 9}, ChecksumMode::Crc16))},
    {"SimpleFrameInCrcMode", ChecksumMode::Crc16,
     Answer(DeviceReply(40, {0, 9}, ChecksumMode::Simple))},
    {"NotAReplyHeader", ChecksumMode::Simple, Answer(DeviceReply(2, {254}))},
    {"PartialFrame", ChecksumMode::Simple, Answer(Bytes{1, 1, 2, 0}), true},
};

class RejectedReply : public LinkTest,
                      public testing::WithParamInterface<std::tuple<Rejected, bool>> {};

TEST_P(RejectedReply, CountsAsNoReplyForItsAttempt) {
    const auto& [row, echo] = GetParam();
    const uint8_t device = row.mode == ChecksumMode::Simple ? 2 : 40;
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({row.first, Answer(DeviceReply(device, {0, 0xAB}, row.mode))}, echo);
    auto cmd = MakeCommand(
        {.dest = device, .tx = {254}, .mode = row.mode, .retries = 2, .timeoutMs = 300});
    const auto took = Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), Bytes{0xAB});
    EXPECT_EQ(peer_.RequestCount(), 2u);
    if (row.cutShort) {
        EXPECT_GE(took, 300ms);
    } else {
        EXPECT_LT(took, 300ms) << "the first attempt ends at the silence after the frame";
    }
}

INSTANTIATE_TEST_SUITE_P(Link, RejectedReply,
                         testing::Combine(testing::ValuesIn(kRejected), testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) ? "Echo" : "NoEcho");
                         });

// ---------------------------------------------------------------------------
// Stray bytes before the reply (noise on a line after power-up): the first
// attempt finds the reply after them, and only the reply is copied.

struct Stray {
    const char* name;
    ChecksumMode mode;
    Bytes before;                      // what the line gives before the reply
    std::chrono::milliseconds quiet{}; // and the silence after them
    const uint8_t* key = nullptr;
};

const Stray kStray[] = {
    {"LoneByte", ChecksumMode::Simple, {0x55}},
    {"HostAddress", ChecksumMode::Simple, {1}},
    {"HostAddressTwice", ChecksumMode::Simple, {1, 1}},
    {"PartialFrame", ChecksumMode::Simple, {1, 13, 2, 0, 'C'}},
    {"AnotherDevicesReply", ChecksumMode::Simple, DeviceReply(3, {0, 9})},
    {"CorruptReply", ChecksumMode::Simple, Corrupt(kAckFrom2, 4)},
    // announces more bytes than follow: skipped once the line goes quiet
    {"LengthPastTheReply", ChecksumMode::Simple, {1, 200}},
    {"BurstThenSilence", ChecksumMode::Simple, {1, 13, 2}, 120ms},
    {"CrcLoneByte", ChecksumMode::Crc16, {0x55}},
    {"CrcHostAddress", ChecksumMode::Crc16, {1}},
    {"CrcPartialFrame", ChecksumMode::Crc16, {1, 5, 48}},
    {"EncryptedHostAddress", ChecksumMode::Crc16, {1}, 0ms, kCode},
};

class StrayBytes : public LinkTest, public testing::WithParamInterface<std::tuple<Stray, bool>> {};

TEST_P(StrayBytes, TheReplyAfterThemIsTaken) {
    const auto& [row, echo] = GetParam();
    const uint8_t device = row.mode == ChecksumMode::Simple ? 2 : 40;
    Bytes reply = DeviceReply(device, {0, 0xAB}, row.mode);
    if (row.key != nullptr) {
        braxel::BnvEncrypt(reply, row.key);
    }
    const Step step{{Chunk{0ms, row.before}, Chunk{row.quiet, reply}}};
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({step}, echo);
    auto cmd = MakeCommand({.dest = device, .tx = {254}, .mode = row.mode, .bnvKey = row.key});
    Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), Bytes{0xAB});
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketReceived]), reply);
    EXPECT_EQ(peer_.RequestCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Link, StrayBytes,
                         testing::Combine(testing::ValuesIn(kStray), testing::Bool()),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) +
                                    (std::get<1>(row.param) ? "Echo" : "NoEcho");
                         });

// A frame that began in time keeps the reading going past the time-out, but
// a reply that begins only after the time-out is late, whatever came before.
TEST_F(LinkTest, AReplyBegunAfterTheTimeOutIsNoReply) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    Step step{{Chunk{0ms, {1, 200}}}};
    for (int i = 0; i < 6; ++i) {
        step.chunks.push_back({20ms, {0x55}});
    }
    step.chunks.push_back({20ms, kAckFrom2});
    peer_.Serve({step}, false);
    auto cmd = MakeCommand({.timeoutMs = 100});
    Send(cmd);
    ExpectNoReply(cmd);
}

// The whole reply comes inside the time-out, but with a pause longer than
// the gap between bytes of one frame: it is two fragments, not a reply.
TEST_F(LinkTest, GapInsideFrameIsNoReply) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    const Bytes reply = DeviceReply(2, {0, 9});
    peer_.Serve({Step{{Chunk{0ms, Bytes(reply.begin(), reply.begin() + 3)},
                       Chunk{120ms, Bytes(reply.begin() + 3, reply.end())}}}},
                false);
    auto cmd = MakeCommand({});
    Send(cmd);
    ExpectNoReply(cmd);
}

// ---------------------------------------------------------------------------
// BNV encryption, with the known answer of header 159 to 40.

constexpr uint8_t kOtherCode[6] = {6, 5, 4, 3, 2, 1};

Bytes Encrypted(Bytes packet, const uint8_t key[6]) {
    braxel::BnvEncrypt(packet, key);
    return packet;
}

TEST_F(LinkTest, EncryptedExchangeWithTheKnownCode) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    const Bytes reply = Encrypted(DeviceReply(40, {0, 7, 8}, ChecksumMode::Crc16), kCode);
    peer_.Serve({Answer(reply)}, true);
    auto cmd = MakeCommand({.dest = 40, .tx = {159}, .mode = ChecksumMode::Crc16, .bnvKey = kCode});
    Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), (Bytes{7, 8}));
    EXPECT_EQ(peer_.Request(0), (Bytes{40, 0, 203, 216, 255}));
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketSent]), (Bytes{40, 0, 203, 216, 255}));
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketPlainTx]), Bytes{159});
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketReceived]), reply);
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketPlainRx]), (Bytes{7, 8}));
}

TEST_F(LinkTest, ReplyUnderAnotherCodeIsNoReply) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({Answer(Encrypted(DeviceReply(40, {0, 7, 8}, ChecksumMode::Crc16), kOtherCode))},
                false);
    auto cmd = MakeCommand({.dest = 40, .tx = {159}, .mode = ChecksumMode::Crc16, .bnvKey = kCode});
    Send(cmd);
    ExpectNoReply(cmd);
}

// ---------------------------------------------------------------------------
// The address poll.

class AddressPoll : public LinkTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        ASSERT_EQ(OpenCCTComPort(1), 1);
    }
};

// Bytes are kept in arrival order, a device in a late slot is still heard,
// and the poll ends once no slot is left, well before its time-out.
TEST_P(AddressPoll, CollectsAddressesInArrivalOrder) {
    peer_.Serve(
        {Step{{Chunk{20ms, {5}}, Chunk{10ms, {3}}, Chunk{130ms, {40}}, Chunk{840ms, {250}}}}},
        GetParam());
    auto cmd = MakeAddressPoll();
    const auto took = Send(cmd);

    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), (Bytes{5, 3, 40, 250}));
    EXPECT_EQ(peer_.Request(0), (Bytes{0, 0, 1, 253, 2}));
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketSent]), (Bytes{0, 0, 1, 253, 2}));
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketReceived]), (Bytes{5, 3, 40, 250}));
    EXPECT_GE(took, 1200ms);
    EXPECT_LT(took, 1500ms);
}

// Only the start of the poll comes back: it is no answer, whatever follows.
TEST_P(AddressPoll, APartialEchoIsNoAddress) {
    peer_.Serve({Step{{Chunk{0ms, {0, 0, 1}}, Chunk{20ms, {7}}}}}, GetParam());
    auto cmd = MakeAddressPoll();
    Send(cmd);
    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), (Bytes{7}));
}

// A device heard twice is one device: were it two records, each coin it
// takes would be credited twice.
TEST_P(AddressPoll, ADeviceHeardTwiceIsOneAddress) {
    peer_.Serve({Step{{Chunk{8ms, {2}}, Chunk{1ms, {2}}, Chunk{4ms, {1}}, Chunk{1ms, {3}}}}},
                GetParam());
    auto cmd = MakeAddressPoll();
    Send(cmd);
    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), (Bytes{2, 3}));
    EXPECT_EQ(cmd.rxLength, 2);
    // The wire copy keeps what was heard, for the caller to tell.
    EXPECT_EQ(CopyBytes(info_.packets[tellaro::kPacketReceived]), (Bytes{2, 2, 1, 3}));
}

// A line that never goes quiet: the poll still ends at its time-out, with
// each address it heard once.
TEST_P(AddressPoll, AFloodEndsAtTheTimeOut) {
    Step flood;
    for (int i = 0; i < 3500; ++i) {
        Bytes bytes;
        for (int b = 0; b < 16; ++b) {
            bytes.push_back(static_cast<uint8_t>((i * 16 + b) % 256));
        }
        flood.chunks.push_back(Chunk{1ms, bytes});
    }
    peer_.Serve({flood}, GetParam());
    auto cmd = MakeAddressPoll();
    const auto took = Send(cmd);

    Bytes all;
    for (int b = 2; b <= 255; ++b) {
        all.push_back(static_cast<uint8_t>(b));
    }
    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(RxData(cmd), all);
    // The time-out is 2000 ms and the flood lasts 3500 ms or more.
    EXPECT_LT(took, 2400ms);
}

TEST_P(AddressPoll, NoDeviceIsNoReply) {
    peer_.Serve({}, GetParam());
    auto cmd = MakeAddressPoll();
    const auto took = Send(cmd);

    ExpectNoReply(cmd);
    EXPECT_LT(took, 1500ms);
}

INSTANTIATE_TEST_SUITE_P(Link, AddressPoll, testing::Bool(), [](const auto& row) {
    return std::string(row.param ? "Echo" : "NoEcho");
});

// ---------------------------------------------------------------------------
// Opening, closing and losing the port.

TEST_F(LinkTest, PortsThatCannotBeOpened) {
    const std::string file = dir_.str() + "/not-a-terminal";
    std::ofstream(file) << "x";
    WriteTable("\\Device\\Serial1 COM2 " + dir_.str() + "/absent\n\\Device\\VCP0 COM3 " + file +
               "\n");
    for (int32_t port : {2, 3, 4, 0, -1}) {
        EXPECT_NE(OpenCCTComPort(port), 1) << port;
    }
    // and nothing is open after a failed open: a send fails at once
    auto cmd = MakeCommand({});
    EXPECT_LT(Send(cmd), 50ms);
    ExpectNoReply(cmd);
}

TEST_F(LinkTest, OpenPortIsExclusive) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    const int fd = open(peer_.slavePath().c_str(), O_RDWR | O_NOCTTY);
    // Either the terminal refuses a second opener or its lock is taken.
    if (fd >= 0) {
        EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
        close(fd);
    }
    CloseCCTComPort();
    const int again = open(peer_.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(again, 0);
    EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0);
    close(again);
}

TEST_F(LinkTest, SendAfterCloseIsNoReply) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({Answer(kAckFrom2), Answer(kAckFrom2)}, false);
    auto cmd = MakeCommand({});
    Send(cmd);
    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);

    CloseCCTComPort();
    auto after = MakeCommand({});
    EXPECT_LT(Send(after), 50ms);
    ExpectNoReply(after);
    EXPECT_EQ(peer_.RequestCount(), 1u);
}

TEST_F(LinkTest, UnsupportedBaudRateIsNoReply) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({Answer(kAckFrom2)}, false);
    auto cmd = MakeCommand({});
    cmd.baudRate = 12345;
    Send(cmd);
    ExpectNoReply(cmd);
    EXPECT_EQ(peer_.RequestCount(), 0u);
}

// The other side of the line goes away in the middle of an exchange: the
// exchange ends without waiting out its attempts, and later ones fail too.
TEST_F(LinkTest, LostLineIsNoReply) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({HangUp()}, false);
    auto cmd = MakeCommand({.retries = 3, .timeoutMs = 500});
    EXPECT_LT(Send(cmd), 500ms);
    ExpectNoReply(cmd);

    auto again = MakeCommand({.retries = 3, .timeoutMs = 500});
    EXPECT_LT(Send(again), 500ms);
    ExpectNoReply(again);
}

TEST_F(LinkTest, ZeroRetriesStillMakesOneAttempt) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({Answer(kAckFrom2)}, false);
    auto cmd = MakeCommand({.retries = 0});
    Send(cmd);
    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(peer_.RequestCount(), 1u);
}

TEST_F(LinkTest, EmptyRecordIsNoReply) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({Answer(kAckFrom2)}, false);
    auto cmd = MakeCommand({.tx = {}});
    Send(cmd);
    ExpectNoReply(cmd);
    EXPECT_EQ(CCTSendPacket(nullptr, nullptr), tellaro::kNoReply);
}

} // namespace

// The link trace is off unless asked for: an exchange, its retries and a
// refused open write nothing to standard error.
TEST_F(LinkTest, NoTraceUnlessAskedFor) {
    if (std::getenv("TELLARO_LINK_TRACE") != nullptr) GTEST_SKIP() << "the trace is switched on";
    testing::internal::CaptureStderr();
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({Silence(), Answer(kAckFrom2)}, true);
    auto cmd = MakeCommand({.retries = 2, .timeoutMs = 200});
    Send(cmd);
    WriteTable("\\Device\\VCP0 COM3 " + dir_.str() + "/absent\n");
    EXPECT_EQ(OpenCCTComPort(3), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
}
