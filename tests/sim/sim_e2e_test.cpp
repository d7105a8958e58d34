// The real link library over a pseudo-terminal to the bus simulator, served
// on a thread of the test (and once as its own program).
#include "braxel.h"
#include "sim/bus_file/bus_file.h"
#include "sim/devices/fault.h"
#include "sim/line/port_file.h"
#include "sim/line/pty_server.h"
#include "tests/support/served_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared by hand because posix_spawn below takes an environment, and passing the test's own
// environment carries TELLARO_SERIALCOMM through to the spawned simulator.
extern char** environ;

namespace {

using ccsim::Framing;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using tellaro::test::TempDir;

// The default reply time-out per attempt; with kRetries, an exchange that never gets a reply is
// bounded by 2 x 150 + 50 = 350 ms (see Bound).
constexpr int32_t kTimeoutMs = 150;
constexpr uint8_t kRetries = 2;
// A pseudo-terminal round trip has a tail of tens of milliseconds.
constexpr milliseconds kMargin{50};
// The key the CRC+BNV device at address 40 accepts; the same bytes reversed get no reply (see
// BnvWithAnotherCodeGetsNoReply).
constexpr std::array<uint8_t, 6> kCode{1, 2, 3, 4, 5, 6};

// Three devices, one per checksum mode, each with its own identity.
const std::string kBus = R"(
[device]
kind = Coin Acceptor
address = 2
checksum = 8bit
manufacturer = TLR
product_code = CA-16
build_code = STD
comms_revision = 1 4 6
software_revision = CA1.08
serial = 197121
interface = CCT
address_mode = 3

[device]
kind = Payout
address = 3
checksum = crc
manufacturer = HPX
product_code = KV1
build_code = B2
comms_revision = 1 1 120
software_revision = KT1.00
serial = 16777215
interface = CC1
address_mode = 0

[device]
kind = Bill Validator
address = 40
checksum = crc+bnv
bnv_code = 123456
manufacturer = NVM
product_code = BV-7
build_code = EUR
comms_revision = 2 0 9
software_revision = BV7.02
serial = 400040
interface = CC4
address_mode = 129
)";

// No terminator is added, so a device's text reply compares equal byte for byte, e.g. "TLR" gives
// three bytes.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Defaults describe an 8-bit-checksum request of {254} to address 2; aggregate initialisation lets
// a test override only the leading fields it cares about, as Send({2, {245}}) does.
struct Request {
    uint8_t dest = 2;
    Bytes headerAndData{254};
    Framing framing = Framing::Simple; // what the host frames with
    std::array<uint8_t, 6> key = kCode;
    int32_t timeoutMs = kTimeoutMs;
    uint8_t retries = kRetries;
};

// Everything one exchange leaves behind: the link's command record, the info record it was given,
// and the wall time of the call.
struct Outcome {
    tellaro::CctCommand cmd{};
    tellaro::CctCommandInfoText info{};
    milliseconds elapsed{0};

    // Only the first rxLength bytes are the reply; the rest of rxData is not part of it.
    Bytes Data() const { return Bytes(cmd.rxData, cmd.rxData + cmd.rxLength); }
    // Checks the whole buffer, not just rxLength bytes, so together with Poison it proves the link
    // cleared every byte rather than leaving the 0xEE fill.
    bool RxZeroed() const {
        return std::all_of(std::begin(cmd.rxData), std::end(cmd.rxData),
                           [](uint8_t b) { return b == 0; });
    }
};

// Reply fields the link must write, filled with junk beforehand.
void Poison(tellaro::CctCommand& cmd) {
    // Any of these fields the link leaves unwritten keeps 0xEE, which fails the tests' comparisons
    // against 0, 1 or a status.
    cmd.responseStatus = 0xEE;
    cmd.rxLength = 0xEE;
    std::fill(std::begin(cmd.rxData), std::end(cmd.rxData), uint8_t{0xEE});
    cmd.nakReceived = 0xEE;
}

// Takes the record by value and hands it back with the elapsed time; the clock spans only
// CCTSendPacket, not the set-up before it.
Outcome Call(Outcome out) {
    out.info.commandName = "cc_TEST";
    Poison(out.cmd);
    const auto start = Clock::now();
    CCTSendPacket(&out.cmd, &out.info);
    out.elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    return out;
}

// One exchange with a device record filled as the command layer fills it.
Outcome Send(const Request& r) {
    Outcome out;
    tellaro::CctCommand& cmd = out.cmd;
    // portNumber 1 matches the COM1 entry that Serve writes to the port file and opens.
    cmd.baudRate = 9600;
    cmd.replyTimeoutMs = r.timeoutMs;
    cmd.portNumber = 1;
    cmd.destAddress = r.dest;
    cmd.retries = r.retries;
    // Framing maps onto two flags: Simple gives checksumType 0 and no BNV, Crc gives checksumType
    // 1, and CrcBnv gives checksumType 1 with bnvEncryption 1.
    cmd.bnvEncryption = r.framing == Framing::CrcBnv ? 1 : 0;
    cmd.checksumType = r.framing == Framing::Simple ? 0 : 1;
    std::copy(r.key.begin(), r.key.end(), cmd.bnvKey);
    // The length is cast to one byte, so a request must fit both a uint8_t count and txData.
    cmd.txLength = static_cast<uint8_t>(r.headerAndData.size());
    std::copy(r.headerAndData.begin(), r.headerAndData.end(), cmd.txData);
    return Call(out);
}

// The broadcast address poll as discovery sends it.
Outcome AddressPoll() {
    // destAddress and the other fields stay value-initialised; only the broadcast flag, the single
    // byte and a long time-out are set, with one attempt, so the test bound is 2000 ms plus the
    // margin.
    Outcome out;
    tellaro::CctCommand& cmd = out.cmd;
    cmd.replyTimeoutMs = 2000;
    cmd.retries = 1;
    cmd.broadcastPoll = 1;
    cmd.txLength = 1;
    cmd.txData[0] = 253;
    return Call(out);
}

// The longest an exchange may take: every attempt times out, plus the pseudo-terminal tail. For
// the defaults this is 2 x 150 + 50 = 350 ms; for a 100 ms, one-retry probe it is 150 ms.
milliseconds Bound(const Request& r) { return milliseconds(r.retries * r.timeoutMs) + kMargin; }

class SimLink : public testing::Test {
protected:
    // Points the link's port table at a file in this test's temporary directory before any port is
    // opened.
    void SetUp() override { setenv("TELLARO_SERIALCOMM", portFile_.c_str(), 1); }

    // The link's port is closed before the served bus is destroyed.
    void TearDown() override {
        CloseCCTComPort();
        served_.reset();
    }

    // Serves the bus described by `text` and opens its port as COM1.
    void Serve(const std::string& text) {
        // ServedBus serves the parsed bus on its own thread; ok() reports whether that set-up
        // worked.
        served_ = std::make_unique<tellaro::test::ServedBus>(text);
        ASSERT_TRUE(served_->ok());
        std::string error;
        // Writes the table entry mapping COM1 to the pseudo-terminal, then opens port 1;
        // OpenCCTComPort gives 1 on success throughout these tests.
        ASSERT_TRUE(ccsim::WritePortFile(portFile_, "COM1", served_->path(), error)) << error;
        ASSERT_EQ(OpenCCTComPort(1), 1);
    }

    // Parses the fault text the same way for every test and installs it on the device at
    // `address`; a parse error fails with its message.
    void SetFault(uint8_t address, const std::string& text) {
        std::string error;
        const auto fault = ccsim::ParseFault(text, error);
        ASSERT_TRUE(fault) << error;
        served_->bus().SetFault(address, *fault);
    }

    // Every attempt of the link reached the bus, and no more.
    void ExpectAttempts(std::size_t attempts) {
        // The wait lets a late attempt land before counting; the exact comparison then fails both
        // on too few attempts and on extra ones.
        served_->server().WaitForPackets(attempts, milliseconds(200));
        EXPECT_EQ(served_->server().PacketsReceived(), attempts);
    }

    // dir_ is declared first so it is built before portFile_, whose initialiser reads its path.
    TempDir dir_;
    std::string portFile_ = (dir_.path() / "serialcomm").string();
    std::unique_ptr<tellaro::test::ServedBus> served_;
};

// Tests that assert how long an exchange took; they run alone (see the
// CMakeLists), as a loaded machine delays any process by tens of ms.
class SimLinkTimed : public SimLink {};

// Nine exchanges: each of three devices against each of three framings; only the matching framing
// gets a reply, and a mismatch must end within one 100 ms attempt plus the margin.
TEST_F(SimLinkTimed, EachDeviceAnswersTheProbeOnlyInItsOwnMode) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    const struct {
        uint8_t address;
        Framing speaks;
    } devices[] = {{2, Framing::Simple}, {3, Framing::Crc}, {40, Framing::CrcBnv}};
    // The probe order: 8-bit, CRC, CRC with BNV encryption.
    const Framing probes[] = {Framing::Simple, Framing::Crc, Framing::CrcBnv};
    for (const auto& device : devices) {
        for (Framing probe : probes) {
            SCOPED_TRACE(testing::Message()
                         << "device " << int(device.address) << ", probe " << int(probe));
            const Request request{device.address, {254}, probe, kCode, 100, 1};
            const Outcome out = Send(request);
            EXPECT_EQ(out.cmd.responseStatus,
                      probe == device.speaks ? tellaro::kReplyReceived : tellaro::kNoReply);
            // An empty reply to {254} and no reply at all both leave rxLength 0, so the status
            // alone tells them apart.
            EXPECT_EQ(out.cmd.rxLength, 0);
            EXPECT_EQ(out.cmd.nakReceived, 0);
            EXPECT_LE(out.elapsed, Bound(request));
        }
    }
}

TEST_F(SimLinkTimed, BnvWithAnotherCodeGetsNoReply) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    // Same device, framing and header as the accepted request below; only the key differs.
    Request request{40, {245}, Framing::CrcBnv, {6, 5, 4, 3, 2, 1}};
    const Outcome wrong = Send(request);
    EXPECT_EQ(wrong.cmd.responseStatus, tellaro::kNoReply);
    EXPECT_LE(wrong.elapsed, Bound(request));

    request.key = kCode;
    const Outcome right = Send(request);
    EXPECT_EQ(right.cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(right.Data(), Text("Bill Validator"));
}

TEST_F(SimLink, IdentityRequestsAnswerTheConfiguredData) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    struct Row {
        Bytes request;
        Bytes reply;
    };
    // Each device's rows are the answers to its configured identity. The 242 reply is the serial
    // with the low byte first: 197121 = 1 + 2*256 + 3*65536 gives {1, 2, 3}, 16777215 gives three
    // 255s, and 400040 gives {0xa8, 0x1a, 0x06}. The 169 reply is address_mode.
    const struct {
        uint8_t address;
        Framing framing;
        std::vector<Row> rows;
    } devices[] = {
        {2,
         Framing::Simple,
         {{{254}, {}},
          {{245}, Text("Coin Acceptor")},
          {{246}, Text("TLR")},
          {{4}, {1, 4, 6}},
          {{244}, Text("CA-16")},
          {{169}, {3}},
          {{241}, Text("CA1.08")},
          {{192}, Text("STD")},
          {{242}, {1, 2, 3}},
          {{255, 129, 15}, Text("CCT")}}},
        {3,
         Framing::Crc,
         {{{254}, {}},
          {{245}, Text("Payout")},
          {{246}, Text("HPX")},
          {{4}, {1, 1, 120}},
          {{244}, Text("KV1")},
          {{169}, {0}},
          {{241}, Text("KT1.00")},
          {{192}, Text("B2")},
          {{242}, {255, 255, 255}},
          {{255, 129, 15}, Text("CC1")}}},
        {40,
         Framing::CrcBnv,
         {{{254}, {}},
          {{245}, Text("Bill Validator")},
          {{246}, Text("NVM")},
          {{4}, {2, 0, 9}},
          {{244}, Text("BV-7")},
          {{169}, {129}},
          {{241}, Text("BV7.02")},
          {{192}, Text("EUR")},
          {{242}, {0xa8, 0x1a, 0x06}},
          {{255, 129, 15}, Text("CC4")}}},
    };
    for (const auto& device : devices) {
        for (const Row& row : device.rows) {
            SCOPED_TRACE(testing::Message()
                         << "device " << int(device.address) << ", header " << int(row.request[0]));
            const Outcome out = Send({device.address, row.request, device.framing});
            EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
            EXPECT_EQ(out.Data(), row.reply);
            EXPECT_EQ(out.cmd.nakReceived, 0);
        }
    }
}

// Covers both an 8-bit device and the encrypted one: a NAK counts as a reply, sets nakReceived to
// 1 and carries no data.
TEST_F(SimLink, NakIsAReplyThatSetsNakReceived) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    for (const uint8_t address : {uint8_t{2}, uint8_t{40}}) {
        SCOPED_TRACE(int(address));
        SetFault(address, "nak");
        const Outcome out =
            Send({address, {245}, address == 2 ? Framing::Simple : Framing::CrcBnv});
        EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
        EXPECT_EQ(out.cmd.nakReceived, 1);
        EXPECT_EQ(out.cmd.rxLength, 0);
    }
}

// One named fault case; `fault` is the text SetFault parses, and `name` becomes the test's suffix.
struct FaultRow {
    const char* name;
    uint8_t address;
    Framing framing;
    const char* fault;
};

class SimLinkTimedFault : public SimLink, public testing::WithParamInterface<FaultRow> {};

// Every one of these spoils each attempt: after `retries` attempts the
// exchange ends with no reply, in time, with the reply fields cleared.
TEST_P(SimLinkTimedFault, GivesNoReplyWithinRetriesTimesTimeOut) {
    const FaultRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    SetFault(row.address, row.fault);
    // Header 245 with the default 150 ms and two retries, so Bound is 350 ms and exactly two
    // packets must reach the bus.
    const Request request{row.address, {245}, row.framing};
    const Outcome out = Send(request);
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kNoReply);
    EXPECT_EQ(out.cmd.rxLength, 0);
    EXPECT_EQ(out.cmd.nakReceived, 0);
    // rxData was filled with 0xEE by Poison, so all zeros means the link cleared the whole buffer
    // on failure.
    EXPECT_TRUE(out.RxZeroed());
    EXPECT_LE(out.elapsed, Bound(request));
    ExpectAttempts(request.retries);
}

// Delays beyond every attempt: 2 x 150 ms plus the margin.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimLinkTimedFault,
    testing::Values(FaultRow{"Silence", 2, Framing::Simple, "silence"},
                    FaultRow{"SilenceEncrypted", 40, Framing::CrcBnv, "silence"},
                    FaultRow{"Busy", 2, Framing::Simple, "busy"},
                    FaultRow{"DelayBeyondEveryAttempt", 2, Framing::Simple, "delay 400"},
                    FaultRow{"CorruptChecksum", 2, Framing::Simple, "corrupt_checksum"},
                    FaultRow{"CorruptCrc", 3, Framing::Crc, "corrupt_checksum"},
                    FaultRow{"CorruptEncrypted", 40, Framing::CrcBnv, "corrupt_checksum"},
                    FaultRow{"WrongSource", 2, Framing::Simple, "wrong_source"},
                    FaultRow{"PartialAllButLast", 2, Framing::Simple, "partial"},
                    FaultRow{"PartialHeaderOnly", 2, Framing::Simple, "partial 3"},
                    FaultRow{"PartialCrc", 3, Framing::Crc, "partial"}),
    [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

class SimLinkStrayBytes : public SimLink, public testing::WithParamInterface<FaultRow> {};

// Stray bytes before the reply (noise on a line after power-up) are skipped:
// the first attempt takes the reply after them.
TEST_P(SimLinkStrayBytes, TheReplyAfterThemIsTaken) {
    const FaultRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    SetFault(row.address, row.fault);
    // The same request as an undisturbed one; the reply text depends only on which of the two
    // devices the row targets.
    const Outcome out = Send({row.address, {245}, row.framing});
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(out.Data(), Text(row.address == 2 ? "Coin Acceptor" : "Bill Validator"));
    EXPECT_EQ(out.cmd.nakReceived, 0);
    // One packet only: the stray bytes must not cost a retry.
    ExpectAttempts(1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimLinkStrayBytes,
    testing::Values(FaultRow{"LoneByte", 2, Framing::Simple, "garbage 85"},
                    FaultRow{"SeveralBytes", 2, Framing::Simple, "garbage 0 255 85"},
                    FaultRow{"LikeAHostAddress", 2, Framing::Simple, "garbage 1"},
                    FaultRow{"PartialFrame", 2, Framing::Simple, "garbage 1 13 2 0 67"},
                    FaultRow{"Encrypted", 40, Framing::CrcBnv, "garbage 7"},
                    FaultRow{"EncryptedLikeAHostAddress", 40, Framing::CrcBnv, "garbage 1 1"}),
    [](const testing::TestParamInfo<FaultRow>& row) { return std::string(row.param.name); });

// The time-out runs until the reply's first byte: an 18-byte reply paced
// 5 ms a byte ends 25 ms past a 60 ms time-out, and is taken whole. The
// faulty reading (cut at the time-out) can never take it; a loaded machine
// that holds the simulator back past the gap in one run may spoil that run,
// so the reply must come whole in one of three.
TEST_F(SimLinkTimed, APacedReplyThatBeganInTimeIsTakenWhole) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    SetFault(2, "paced 5");
    // One attempt of 60 ms; the loop below stops at the first of up to three runs that gets a
    // reply.
    const Request request{2, {245}, Framing::Simple, kCode, 60, 1};
    Outcome out;
    for (int run = 0; run < 3 && out.cmd.responseStatus != tellaro::kReplyReceived; ++run) {
        out = Send(request);
    }
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(out.Data(), Text("Coin Acceptor"));
    // 18 bytes 5 ms apart span 17 gaps, so a whole reply cannot arrive in under 85 ms, past the 60
    // ms time-out.
    EXPECT_GE(out.elapsed, milliseconds(17 * 5));
}

// Paced 100 ms a byte, every pause is longer than the gap that ends a
// frame: the first attempt gets no reply, and waits its time-out out; the
// second takes the whole reply among the first one's late bytes.
TEST_F(SimLinkTimed, APacedReplyWithPausesPastTheGapIsNoReplyForItsAttempt) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    // "for 1" limits the pacing to the first attempt's reply, so the second attempt is answered
    // normally.
    SetFault(2, "paced 100 for 1");
    const Request request{2, {245}};
    const Outcome out = Send(request);
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(out.Data(), Text("Coin Acceptor"));
    // At least one full 150 ms time-out passes before the second attempt starts.
    EXPECT_GE(out.elapsed, milliseconds(kTimeoutMs));
    ExpectAttempts(2);
}

TEST_F(SimLinkTimed, BusyOnceThenTheNextAttemptIsAnswered) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    // Only the first attempt is answered busy; the second gets the real reply, still within 350
    // ms.
    SetFault(2, "busy for 1");
    const Request request{2, {245}};
    const Outcome out = Send(request);
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(out.Data(), Text("Coin Acceptor"));
    EXPECT_LE(out.elapsed, Bound(request));
    ExpectAttempts(2);
}

TEST_F(SimLinkTimed, DelayWithinTheTimeOutIsAnswered) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    // 60 ms falls inside one 150 ms attempt: the reply takes at least the delay, at most one
    // time-out plus the margin, and needs no retry.
    SetFault(2, "delay 60");
    const Request request{2, {245}};
    const Outcome out = Send(request);
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(out.Data(), Text("Coin Acceptor"));
    EXPECT_GE(out.elapsed, milliseconds(60));
    EXPECT_LE(out.elapsed, milliseconds(kTimeoutMs) + kMargin);
    ExpectAttempts(1);
}

TEST_F(SimLink, LocalEchoIsStrippedInEveryMode) {
    // The [bus] section goes before the device sections, switching on echo for the whole line.
    ASSERT_NO_FATAL_FAILURE(Serve("[bus]\nlocal_echo = on\n" + kBus));
    const struct {
        uint8_t address;
        Framing framing;
        const char* kind;
    } rows[] = {{2, Framing::Simple, "Coin Acceptor"},
                {3, Framing::Crc, "Payout"},
                {40, Framing::CrcBnv, "Bill Validator"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        const Outcome out = Send({row.address, {245}, row.framing});
        EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
        EXPECT_EQ(out.Data(), Text(row.kind));
        // The poll's empty reply must not be confused with the echoed request bytes: rxLength
        // stays 0.
        const Outcome poll = Send({row.address, {254}, row.framing});
        EXPECT_EQ(poll.cmd.responseStatus, tellaro::kReplyReceived);
        EXPECT_EQ(poll.cmd.rxLength, 0);
    }
    // With the echo on, silence is still no reply: the echo is not one.
    SetFault(2, "silence");
    const Outcome silent = Send({2, {245}});
    EXPECT_EQ(silent.cmd.responseStatus, tellaro::kNoReply);
    EXPECT_EQ(silent.cmd.rxLength, 0);
}

// busSection is put before kBus, as in LocalEchoIsStrippedInEveryMode; `addresses` is the reply
// data expected, in order.
struct PollRow {
    const char* name;
    const char* busSection;
    Bytes addresses;
};

class SimLinkAddressPoll : public SimLink, public testing::WithParamInterface<PollRow> {};

TEST_P(SimLinkAddressPoll, ReturnsEveryAddressInArrivalOrder) {
    ASSERT_NO_FATAL_FAILURE(Serve(std::string(GetParam().busSection) + kBus));
    const Outcome out = AddressPoll();
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
    EXPECT_EQ(out.Data(), GetParam().addresses);
    EXPECT_LE(out.elapsed, milliseconds(2000) + kMargin);
}

// Without address_poll the reply lists addresses in ascending order, echo or not; with it, the
// order follows the order the option lists them in.
INSTANTIATE_TEST_SUITE_P(
    Orders, SimLinkAddressPoll,
    testing::Values(PollRow{"ByAddress", "", {2, 3, 40}},
                    PollRow{"ByAddressWithEcho", "[bus]\nlocal_echo = on\n", {2, 3, 40}},
                    PollRow{"Forced", "[bus]\naddress_poll = 40@5 3@20 2@35\n", {40, 3, 2}},
                    PollRow{"ForcedWithEcho",
                            "[bus]\nlocal_echo = on\naddress_poll = 3@5 40@20 2@35\n",
                            {3, 40, 2}}),
    [](const testing::TestParamInfo<PollRow>& row) { return std::string(row.param.name); });

TEST_F(SimLinkTimed, PortVanishingMidExchangeGivesNoReply) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    SetFault(2, "silence");
    // 300 ms and two retries give the host time to be mid-wait when the server stops; the bound is
    // 2 x 300 + 50 = 650 ms.
    const Request request{2, {245}, Framing::Simple, kCode, 300, 2};
    Outcome out;
    std::thread host([&] { out = Send(request); });
    // Waiting for the first packet makes sure the server stops while the exchange is in progress,
    // not before it.
    EXPECT_TRUE(served_->server().WaitForPackets(1, milliseconds(2000)));
    served_->server().Stop();
    host.join();
    EXPECT_EQ(out.cmd.responseStatus, tellaro::kNoReply);
    EXPECT_EQ(out.cmd.rxLength, 0);
    EXPECT_LE(out.elapsed, Bound(request));

    // The lost port keeps failing cleanly.
    const Outcome again = Send(request);
    EXPECT_EQ(again.cmd.responseStatus, tellaro::kNoReply);
    EXPECT_LE(again.elapsed, Bound(request));
}

TEST_F(SimLink, PortClosedAndReopenedServesAgain) {
    ASSERT_NO_FATAL_FAILURE(Serve(kBus));
    ASSERT_EQ(Send({2, {245}}).cmd.responseStatus, tellaro::kReplyReceived);
    CloseCCTComPort();
    // After the close, sends fail without touching the line.
    EXPECT_EQ(Send({2, {245}}).cmd.responseStatus, tellaro::kNoReply) << "no port open";
    // A pseudo-terminal stays exclusive after its close while the other side
    // is open, and then only a privileged process may open it again.
    const int line = open(served_->path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    int exclusive = -1;
    // TIOCGEXCL reads the terminal's exclusive flag into `exclusive`; 0 means the link released
    // it, so the reopen below can succeed.
    EXPECT_EQ(ioctl(line, TIOCGEXCL, &exclusive), 0);
    close(line);
    EXPECT_EQ(exclusive, 0) << "the closed port was left exclusive";
    ASSERT_EQ(OpenCCTComPort(1), 1);
    EXPECT_EQ(Send({2, {245}}).Data(), Text("Coin Acceptor"));
}

TEST_F(SimLink, PortThatCannotBeOpenedIsRefused) {
    // Three ways to fail: a path that does not exist, a regular file (the port table itself) that
    // is no terminal, and a port number the table does not list.
    const struct {
        const char* name;
        std::string table;
        int32_t port;
    } rows[] = {
        {"missing device", "\\Device\\Serial0 COM1 /nonexistent/tty", 1},
        {"not a terminal", "\\Device\\Serial0 COM1 " + portFile_, 1},
        {"not in the table", "\\Device\\Serial0 COM1 /dev/null", 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rewrites the table for each row, replacing the previous one.
        std::ofstream(portFile_) << row.table << '\n';
        EXPECT_NE(OpenCCTComPort(row.port), 1);
        // A failed open must also leave sends returning no reply with no data.
        const Outcome out = Send({2, {254}});
        EXPECT_EQ(out.cmd.responseStatus, tellaro::kNoReply);
        EXPECT_EQ(out.cmd.rxLength, 0);
    }
    // A table path that does not exist also refuses the open.
    setenv("TELLARO_SERIALCOMM", (dir_.path() / "no-such-table").c_str(), 1);
    EXPECT_NE(OpenCCTComPort(1), 1);
}

// Runs the simulator as its own program on a bus file, talks to it through the port file it
// writes, and checks that SIGTERM ends it with status 0 and removes that file.
TEST(SimProgram, ServesABusFileUntilSigterm) {
    TempDir dir;
    const std::string busFile = SIM_BUS_DIR "/default.bus";
    const std::string portFile = (dir.path() / "serialcomm").string();
    setenv("TELLARO_SERIALCOMM", portFile.c_str(), 1);

    std::vector<std::string> args{CCBUS_SIM_PATH, "--bus",       busFile, "--serialcomm",
                                  portFile,       "--port-name", "COM1"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, CCBUS_SIM_PATH, nullptr, nullptr, argv.data(), environ), 0);

    // The program writes the port file once it serves, so its appearance is the readiness signal;
    // ten seconds allows for a slow start.
    const bool started = tellaro::test::WaitUntil([&] { return std::filesystem::exists(portFile); },
                                                  std::chrono::seconds(10));
    EXPECT_TRUE(started);
    if (started) {
        EXPECT_EQ(OpenCCTComPort(1), 1);
        const Outcome out = Send({40, {245}, Framing::CrcBnv});
        EXPECT_EQ(out.cmd.responseStatus, tellaro::kReplyReceived);
        EXPECT_EQ(out.Data(), Text("Bill Validator"));
        CloseCCTComPort();
    }

    kill(child, SIGTERM);
    int status = 0;
    const bool ended = tellaro::test::WaitUntil(
        [&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10));
    // The child is killed and reaped before the assertion can end the test, so no simulator is
    // left running.
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "ccbus-sim did not end on SIGTERM";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The port file is expected to be removed when the program ends.
    EXPECT_FALSE(std::filesystem::exists(portFile));
}

} // namespace
