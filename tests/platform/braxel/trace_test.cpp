// The link trace, switched on for this whole program by TELLARO_LINK_TRACE
// (CTest sets it): what the line did, line by line on standard error.
#include "link_fixture.h"
#include "trace.h"

#include "tests/support/served_bus.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The local time of day in milliseconds since midnight.
long MillisecondOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 1000L +
           duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
}

// The trace lines written while `run` ran, without their time stamps; each
// stamp is checked to be the local time of day, HH:MM:SS.mmm, of the run.
Lines Traced(const std::function<void()>& run) {
    const long before = MillisecondOfDay();
    testing::internal::CaptureStderr();
    run();
    std::istringstream text(testing::internal::GetCapturedStderr());
    const long after = MillisecondOfDay();
    static const std::regex stamped(R"(^([0-9]{2}):([0-9]{2}):([0-9]{2})\.([0-9]{3}) link: (.*)$)");
    Lines lines;
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, stamped)) << line;
        if (m.size() < 6) {
            lines.push_back(line);
            continue;
        }
        const long at = ((std::stol(m[1]) * 60 + std::stol(m[2])) * 60 + std::stol(m[3])) * 1000 +
                        std::stol(m[4]);
        if (before <= after) { // not across midnight
            EXPECT_GE(at, before) << line;
            EXPECT_LE(at, after) << line;
        }
        lines.push_back(m[5].str());
    }
    return lines;
}

class Trace : public LinkTest {
protected:
    void SetUp() override {
        const char* on = std::getenv("TELLARO_LINK_TRACE");
        if (on == nullptr || std::string(on) != "1")
            GTEST_SKIP() << "run with TELLARO_LINK_TRACE=1";
        LinkTest::SetUp();
    }
};

TEST_F(Trace, AnExchangeOnAnEchoingLine) {
    Lines lines = Traced([&] { ASSERT_EQ(OpenCCTComPort(1), 1); });
    EXPECT_EQ(lines, Lines{"open " + peer_.slavePath() + " at 9600 baud"});

    peer_.Serve({Answer({1, 0, 2, 0, 253})}, true);
    auto cmd = MakeCommand({.dest = 2, .tx = {254}, .timeoutMs = 1000});
    lines = Traced([&] { Send(cmd); });
    ASSERT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "attempt 1 of 1, time-out 1000 ms");
    EXPECT_EQ(lines[1], "write 5 bytes: 02 00 01 fe ff");
    // The echo and the reply may come in one read or several.
    std::string read;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].rfind("read ", 0) == 0) read += lines[i].substr(lines[i].find(':') + 1);
    }
    EXPECT_EQ(read, " 02 00 01 fe ff 01 00 02 00 fd");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the local echo of the packet sent, stripped"),
              lines.end());
    EXPECT_EQ(lines.back().rfind("reply after ", 0), 0u) << lines.back();
}

// Frames that are not the reply are named with the reason they were
// skipped; each time-out and retry is told.
TEST_F(Trace, SkippedFramesTimeOutsAndRetries) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    const Bytes corrupt = {1, 0, 2, 0, 254};
    const Bytes otherDevice = {1, 0, 3, 0, 252};
    peer_.Serve({Answer(corrupt), Answer(otherDevice), Silence()}, false);
    auto cmd = MakeCommand({.dest = 2, .tx = {254}, .retries = 3, .timeoutMs = 300});
    const Lines lines = Traced([&] { Send(cmd); });
    EXPECT_EQ(cmd.responseStatus, tellaro::kNoReply);
    const auto has = [&](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    EXPECT_EQ(has("attempt 1 of 3, time-out 300 ms"), 1);
    EXPECT_EQ(has("retry: attempt 2 of 3, time-out 300 ms"), 1);
    EXPECT_EQ(has("retry: attempt 3 of 3, time-out 300 ms"), 1);
    EXPECT_EQ(has("frame skipped, bad checksum, 5 bytes: 01 00 02 00 fe"), 1);
    EXPECT_EQ(has("frame skipped, from another device (source 3), 5 bytes: 01 00 03 00 fc"), 1);
    EXPECT_EQ(has("no reply: only frames that were skipped"), 2);
    EXPECT_EQ(has("time-out: no reply"), 1);
    EXPECT_EQ(has("write 5 bytes: 02 00 01 fe ff"), 3);
}

TEST_F(Trace, ARefusedOpenSaysWhy) {
    WriteTable("\\Device\\VCP0 COM3 " + dir_.str() + "/absent\n");
    const Lines lines = Traced([&] { EXPECT_EQ(OpenCCTComPort(3), 0); });
    EXPECT_EQ(lines, Lines{"open " + dir_.str() + "/absent refused: No such file or directory"});
}

// The two-digit hexadecimal bytes of every byte list in the lines.
std::vector<std::string> ListedBytes(const Lines& lines) {
    std::vector<std::string> bytes;
    for (const std::string& line : lines) {
        const std::size_t colon = line.find(':');
        if (line.find(" byte") == std::string::npos || colon == std::string::npos) continue;
        std::istringstream list(line.substr(colon + 1));
        for (std::string b; list >> b;) bytes.push_back(b);
    }
    return bytes;
}

std::string Hex(uint8_t b) {
    static constexpr char kHex[] = "0123456789abcdef";
    return {kHex[b >> 4], kHex[b & 0x0f]};
}

// The bytes of a PIN or a key never reach standard error: an exchange whose
// data is one is masked both ways (the line echoes what was sent), one
// whose reply carries keys in what came back; the next exchange is clear.
TEST_F(Trace, PinsAndKeysAreMasked) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    const Bytes pin = {0x31, 0x5a, 0x7e, 0x9c}; // PIN 9C7E5A31, its last pair first
    const Bytes keys = {0xa7, 0xb3, 0xc5, 0xd9, 0xe1, 0xf2, 0x8e};
    Bytes support = {0, 1, 1, 8, 8, 8, 1}; // ACK, then the 17 data bytes
    support.insert(support.end(), keys.begin(), keys.end());
    support.insert(support.end(), keys.begin(), keys.begin() + 4);
    const Bytes ack = DeviceReply(6, {0}, ChecksumMode::Crc16);
    peer_.Serve({Answer(ack), Answer(ack), Answer(DeviceReply(6, support, ChecksumMode::Crc16)),
                 Answer(DeviceReply(6, {0, 0x9c}, ChecksumMode::Crc16))},
                true);
    const struct {
        const char* name;
        Bytes tx;
        Bytes secret;    // no byte of it may show
        bool sentMasked; // the write line too
    } rows[] = {
        {"PIN entry", {218, 0x31, 0x5a, 0x7e, 0x9c}, pin, true},
        {"new PIN", {219, 0x31, 0x5a, 0x7e, 0x9c}, pin, true},
        {"encryption support", {111, 170, 85, 0, 0, 85, 170}, keys, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto cmd = MakeCommand({.dest = 6, .tx = row.tx, .mode = ChecksumMode::Crc16});
        const Lines lines = Traced([&] { Send(cmd); });
        ASSERT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
        // What was sent is in clear when only the reply is secret.
        Lines secretLines;
        std::copy_if(
            lines.begin(), lines.end(), std::back_inserter(secretLines),
            [&](const std::string& l) { return row.sentMasked || l.rfind("write", 0) != 0; });
        const auto listed = ListedBytes(secretLines);
        EXPECT_FALSE(listed.empty());
        for (const uint8_t b : row.secret)
            EXPECT_EQ(std::count(listed.begin(), listed.end(), Hex(b)), 0) << Hex(b);
        const auto write = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("write", 0) == 0;
        });
        ASSERT_NE(write, lines.end());
        EXPECT_EQ(write->find("(masked)") != std::string::npos, row.sentMasked) << *write;
        for (const std::string& line : lines) {
            if (line.rfind("read", 0) == 0) {
                EXPECT_NE(line.find("(masked)"), std::string::npos) << line;
            }
        }
    }
    // Masked no longer: a reply's 9c shows.
    auto poll = MakeCommand({.dest = 6, .tx = {254}, .mode = ChecksumMode::Crc16});
    const auto listed = ListedBytes(Traced([&] { Send(poll); }));
    EXPECT_GE(std::count(listed.begin(), listed.end(), "9c"), 1);
}

// The note recycler's cipher request shares header 23 with the float
// command: the reply is masked by the command's name.
TEST_F(Trace, TheRecyclersCipherReplyIsMaskedByItsName) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    const Bytes reply = DeviceReply(2, {0, 0x4b, 0x5d, 0x6f});
    peer_.Serve({Answer(reply), Answer(reply)}, false);
    for (const auto& [name, masked] :
         {std::pair{"cc_CC4_REQUEST_CIPHER", true}, std::pair{"cc_FLOAT_AMOUNT", false}}) {
        SCOPED_TRACE(name);
        info_.commandName = name;
        auto cmd = MakeCommand({.dest = 2, .tx = {23}});
        const auto listed = ListedBytes(Traced([&] { Send(cmd); }));
        ASSERT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "4b"), masked ? 0 : 1);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "17"), 1) << "the header sent";
    }
    info_.commandName = nullptr;
}

// A process that holds the line open and reads it (as a modem manager
// probing a new port does): the open names it, and the bytes it takes are
// told as taken, not as a hang-up.
TEST_F(Trace, BytesTakenByAnotherReaderAreNoHangUp) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string slave = peer_.slavePath();
    const pid_t thief = fork();
    ASSERT_GE(thief, 0);
    if (thief == 0) {
        prctl(PR_SET_NAME, "linethief");
        const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        const char opened = fd >= 0 ? 1 : 0;
        if (write(ready[1], &opened, 1) != 1 || fd < 0) _exit(1);
        for (uint8_t sink[64];;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, -1) > 0 && read(fd, sink, sizeof sink) < 0) _exit(0);
        }
    }
    close(ready[1]);
    char opened = 0;
    const bool held = read(ready[0], &opened, 1) == 1 && opened == 1;
    close(ready[0]);
    const auto stop = [thief] {
        kill(thief, SIGKILL);
        waitpid(thief, nullptr, 0);
    };
    if (!held) stop();
    ASSERT_TRUE(held) << "the second opener could not open the line";

    Lines lines = Traced([&] { ASSERT_EQ(OpenCCTComPort(1), 1); });
    tellaro::PortOpenFailure found{};
    CCTLastOpenFailure(&found);
    ASSERT_EQ(found.holderCount, 1);
    EXPECT_EQ(found.holders[0].processId, thief);
    EXPECT_EQ(std::string(found.holders[0].name), "linethief");
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  slave + " is also open in process " + std::to_string(thief) + " (linethief)"),
        lines.end());

    // Which reader gets which bytes is the machine's choice: exchanges go on
    // until one lost its reply, whole or in part (the reply comes in two
    // pieces).
    const Bytes reply = DeviceReply(2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const Step halves{{Chunk{0ms, Bytes(reply.begin(), reply.begin() + 7)},
                       Chunk{20ms, Bytes(reply.begin() + 7, reply.end())}},
                      false};
    peer_.Serve(std::vector<Step>(20, halves), false);
    const std::string who = "process " + std::to_string(thief) + " (linethief)";
    Lines all;
    bool lost = false;
    for (int i = 0; i < 20 && !lost; ++i) {
        auto cmd = MakeCommand({.dest = 2, .tx = {254}, .timeoutMs = 200});
        lines = Traced([&] { Send(cmd); });
        all.insert(all.end(), lines.begin(), lines.end());
        lost = cmd.responseStatus != tellaro::kReplyReceived;
    }
    stop();
    ASSERT_TRUE(lost) << "the second reader never took a byte in 20 exchanges";
    const bool told = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l == "no reply while " + who + " has this line open: it may have taken the reply" ||
               (l.find(" came but no whole reply: " + who +
                       " has this line open and may have taken the rest") != std::string::npos);
    });
    EXPECT_TRUE(told) << testing::PrintToString(lines);
    EXPECT_EQ(std::count(all.begin(), all.end(), "read failed: the line is gone"), 0);
    EXPECT_EQ(std::count(all.begin(), all.end(), "the port failed"), 0);
}

// The line itself tells a hang-up: the other side closed.
TEST_F(Trace, AHangUpIsToldAsTheLineGone) {
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({HangUp()}, false);
    auto cmd = MakeCommand({.dest = 2, .tx = {254}, .timeoutMs = 1000});
    const Lines lines = Traced([&] { Send(cmd); });
    EXPECT_EQ(cmd.responseStatus, tellaro::kNoReply);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "read failed: the line is gone"), 1);
    EXPECT_EQ(lines.back(), "the port failed");
}

// Only a value that says yes switches the trace on.
TEST(TraceSwitch, OnlyAValueThatSaysYesSwitchesItOn) {
    for (const char* yes : {"1", "yes", "YES", "true", "True", "on", "ON"})
        EXPECT_TRUE(braxel::trace::SaysYes(yes)) << yes;
    for (const char* no : {"0", "", "no", "false", "off", "2", "10", " 1", "1 ", "yes please"})
        EXPECT_FALSE(braxel::trace::SaysYes(no)) << '"' << no << '"';
}

// CTest runs this program again with TELLARO_LINK_TRACE=0 and =false: a PIN entry,
// its retries and a refused open then write nothing to standard error.
TEST_F(LinkTest, AValueThatSaysNoLeavesTheTraceOff) {
    const char* value = std::getenv(braxel::trace::kVariable);
    if (value == nullptr || braxel::trace::SaysYes(value))
        GTEST_SKIP() << "run with TELLARO_LINK_TRACE=0";
    testing::internal::CaptureStderr();
    ASSERT_EQ(OpenCCTComPort(1), 1);
    peer_.Serve({Silence(), Answer(DeviceReply(2, {0}))}, true);
    auto cmd = MakeCommand({.tx = {218, 1, 2, 3, 4}, .retries = 2, .timeoutMs = 200});
    Send(cmd);
    WriteTable("\\Device\\VCP0 COM3 " + dir_.str() + "/absent\n");
    EXPECT_EQ(OpenCCTComPort(3), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cmd.responseStatus, tellaro::kReplyReceived);
}

// On a line paced like 9600 baud a frame's bytes come a byte time apart:
// those known to be due (the rest of the echo, the rest of a reply once its
// length byte is in) are taken together after their wire time, not woken to
// one by one. A link that read each byte as it came would need about one
// read a byte; this one needs a few a frame.
TEST_F(Trace, APacedLineIsReadAFrameAtATimeNotAByte) {
    tellaro::test::ServedBus served("[device]\nkind = Coin Acceptor\naddress = 2\n",
                                    ccsim::ServerOptions{true});
    ASSERT_TRUE(served.ok());
    served.NameAsCom1(dir_.path() / "serialcomm.txt");
    ASSERT_EQ(OpenCCTComPort(1), 1);
    static const std::regex read(R"(^read ([0-9]+) bytes?:.*)");
    for (const bool echo : {false, true}) {
        served.bus().SetLocalEcho(echo);
        std::size_t reads = 0, bytes = 0;
        for (int i = 0; i < 4; ++i) {
            auto cmd = MakeCommand({.dest = 2, .tx = {245}, .timeoutMs = 1000});
            const Lines lines = Traced([&] { Send(cmd); });
            ASSERT_EQ(cmd.responseStatus, tellaro::kReplyReceived) << "echo " << echo;
            EXPECT_EQ(std::string(cmd.rxData, cmd.rxData + cmd.rxLength), "Coin Acceptor");
            for (const std::string& line : lines) {
                std::smatch m;
                if (std::regex_match(line, m, read)) {
                    ++reads;
                    bytes += std::stoul(m[1].str());
                }
            }
        }
        // 18 bytes a reply and, on the echoing line, 5 of echo before it.
        EXPECT_EQ(bytes, 4u * (echo ? 23 : 18)) << "echo " << echo;
        EXPECT_LE(2 * reads, bytes) << reads << " reads for " << bytes << " bytes, echo " << echo;
    }
}

} // namespace
