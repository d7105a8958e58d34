// The link trace, switched on for this whole program by TELLARO_LINK_TRACE
// (CTest sets it): what the line did, line by line on standard error.
#include "link_fixture.h"
#include "tests/support/served_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The trace lines written while `run` ran, without their time stamps; each
// stamp is checked to be milliseconds.
Lines Traced(const std::function<void()>& run) {
    testing::internal::CaptureStderr();
    run();
    std::istringstream text(testing::internal::GetCapturedStderr());
    static const std::regex stamped(R"(^ *[0-9]+\.[0-9]{3} ms link: (.*)$)");
    Lines lines;
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, stamped)) << line;
        lines.push_back(m.size() > 1 ? m[1].str() : line);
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
