/*
 * Checks SendCommand, the exchange of one command over the fake link, and the packet log it
 * writes. The tests cover the result and the no-response message, holding those messages back, and
 * what the link is given. They also cover the ten-line log block with its masking, numbering and
 * clearing, its appended copy in a log file, Latin-1 conversion and AddEvent. ExchangeTest sends
 * through a DeviceRecord of kind "Payout" on port 1 at address 3. The fake link answers from a
 * script of replies taken in order, and the recording list keeps the lines the log writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cctalk/exchange.h"
#include "cctalk/text_format.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/temp_dir.h"

namespace tellaro::test {
namespace {

// The separator in each block's header line, between the address and the time.
const std::string kDashes74(74, '-');

struct ExchangeTest : ::testing::Test {
    Bench b;
    DeviceRecord dev;
    void SetUp() override {
        dev.kind = "Payout";
        dev.cmd.portNumber = 1;
        dev.cmd.destAddress = 3;
    }
    // Loads the transmit bytes and the label, then sends with the record's kind as the device
    // name.
    bool Send(std::initializer_list<uint8_t> tx, std::string_view name) {
        SetTx(dev.cmd, tx);
        dev.cmdInfo.commandName = name;
        return SendCommand(b.cct, dev.cmd, dev.cmdInfo, {.deviceName = dev.kind});
    }
    const std::vector<std::string>& Lines() { return b.log.list.lines; }
};

// A NAK or a data reply counts as an answer. Only kNoReply gives false, together with one
// exclamation message naming the command.
TEST_F(ExchangeTest, ResultAndMessageFollowTheReplyStatus) {
    struct Row {
        const char* name;
        std::optional<ScriptedReply> reply;
        bool result;
        bool message;
    } rows[] = {
        {"ack", ScriptedReply{}, true, false},
        {"nak counts as a reply", ScriptedReply{kReplyReceived, 5, {}}, true, false},
        {"data", ScriptedReply{kReplyReceived, 0, {1, 2, 3}}, true, false},
        {"no reply", ScriptedReply{kNoReply, 0, {}}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh bench for each row, so no message or scripted reply carries over to the next.
        Bench fresh;
        DeviceRecord d;
        if (row.reply) fresh.link.script.push_back(*row.reply);
        SetTx(d.cmd, {254});
        d.cmdInfo.commandName = "cc_SIMPLE_POLL";
        EXPECT_EQ(SendCommand(fresh.cct, d.cmd, d.cmdInfo, {.deviceName = "Payout"}), row.result);
        if (row.message) {
            ASSERT_EQ(fresh.op.messages.size(), 1u);
            EXPECT_EQ(fresh.op.messages[0].text, "No response to cc_SIMPLE_POLL");
            EXPECT_EQ(fresh.op.messages[0].icon, MessageIcon::Exclamation);
        } else {
            EXPECT_TRUE(fresh.op.messages.empty());
        }
    }
}

TEST_F(ExchangeTest, HeldBoxesLeaveAMissingReplyCountedAndLoggedWithoutAMessage) {
    b.cct.PacketLogOn = true;
    b.link.script = {ScriptedReply{kNoReply, 0, {}}, ScriptedReply{},
                     ScriptedReply{kNoReply, 0, {}}};
    {
        // Holders nest, and the box stays held until both leave scope. A missing reply is still
        // counted and logged while the box is held.
        NoResponseBoxesHeld held(b.cct);
        NoResponseBoxesHeld nested(b.cct);
        EXPECT_FALSE(Send({229}, "cc_READ_BUFFERED_CREDIT_ERROR"));
        EXPECT_TRUE(Send({254}, "cc_SIMPLE_POLL"));
        EXPECT_EQ(b.cct.NoResponseCount, 1u) << "an answered exchange is not counted";
    }
    EXPECT_TRUE(b.op.messages.empty());
    // Ten log lines per exchange, so twenty for the two.
    ASSERT_EQ(Lines().size(), 20u) << "both exchanges are logged";
    EXPECT_EQ(Lines()[3], "Plain Receive data : No response");
    // Once the holders are gone, the box is back.
    EXPECT_FALSE(Send({229}, "cc_READ_BUFFERED_CREDIT_ERROR"));
    EXPECT_EQ(b.cct.NoResponseCount, 2u);
    ASSERT_EQ(b.op.messages.size(), 1u);
    EXPECT_EQ(b.op.messages[0].text, "No response to cc_READ_BUFFERED_CREDIT_ERROR");
}

TEST_F(ExchangeTest, LinkGetsTheLabelAsTextAndZeroedCopyLengths) {
    // Stale lengths the link must not see. The link is expected to receive all four copy lengths
    // as 0.
    for (auto& p : dev.cmdInfo.packets) p.length = 7;
    b.link.script.push_back({});
    Send({245}, "cc_REQUEST_EQUIP_CAT_ID");
    dev.cmdInfo.commandName = "";
    b.link.script.push_back({});
    SendCommand(b.cct, dev.cmd, dev.cmdInfo, {.deviceName = dev.kind});

    ASSERT_EQ(b.link.sent.size(), 2u);
    EXPECT_EQ(b.link.sent[0].commandName, "cc_REQUEST_EQUIP_CAT_ID");
    EXPECT_EQ(b.link.sent[0].copyLengthsOnEntry, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(b.link.sent[0].tx, (std::vector<uint8_t>{245}));
    EXPECT_FALSE(b.link.sent[1].commandName.has_value()) << "an empty label travels as null";
    // The copies the link filled come back into the in-memory record.
    EXPECT_EQ(dev.cmdInfo.packets[kPacketPlainTx].length, 1);
    EXPECT_EQ(dev.cmdInfo.packets[kPacketPlainTx].bytes[0], 245);
}

TEST_F(ExchangeTest, LogsTheTenLinesOfAnExchange) {
    b.cct.PacketLogOn = true;
    // The fourth field is the reply time in milliseconds that the block reports.
    b.link.script.push_back({kReplyReceived, 0, {65, 10, 66}, 31});
    ASSERT_TRUE(Send({246}, "cc_REQUEST_MANF_ID"));

    // Receive bytes show as three digits each, and byte 10 shows as a dot in the character line.
    // The frame lines show the bytes the fake link framed around the data.
    const std::vector<std::string> expected = {
        "Packet# 1 Payout COM 1 Address: 3  " + kDashes74 + " 2026-12-15 09:05:07",
        "Command name: cc_REQUEST_MANF_ID",
        "Plain Transmit data: 246 ",
        "Plain Receive data : 065 010 066 ",
        "Acsii receive data : A.B",
        " ",
        "Encrypted packet transmit: 003 000 001 246 000 ",
        "Encrypted packet receive : 001 003 003 000 065 010 066 000 ",
        "Reply Time (ms): 31",
        " ",
    };
    EXPECT_EQ(Lines(), expected);
    // The list selection ends on the block's last line.
    EXPECT_EQ(b.log.list.selected, 9u);
}

TEST_F(ExchangeTest, NoReplyIsLoggedBeforeTheMessage) {
    b.cct.PacketLogOn = true;
    b.link.script.push_back({kNoReply, 0, {}});
    std::size_t linesAtMessage = 0;
    // Records how many lines the log held at the moment the message appeared.
    b.op.onMessage = [&] { linesAtMessage = Lines().size(); };
    EXPECT_FALSE(Send({254}, "cc_SIMPLE_POLL"));
    EXPECT_EQ(linesAtMessage, 10u) << "the exchange is in the log when its message shows";
    ASSERT_EQ(Lines().size(), 10u);
    EXPECT_EQ(Lines()[2], "Plain Transmit data: 254 ");
    EXPECT_EQ(Lines()[3], "Plain Receive data : No response");
    EXPECT_EQ(Lines()[4], "Acsii receive data : ");
    EXPECT_EQ(Lines()[6], "Encrypted packet transmit: 003 000 001 254 000 ");
    EXPECT_EQ(Lines()[7], "Encrypted packet receive : No response");
    EXPECT_EQ(Lines()[8], "Reply Time (ms): 0");
    ASSERT_EQ(b.op.messages.size(), 1u);
    EXPECT_EQ(b.op.messages[0].text, "No response to cc_SIMPLE_POLL");
}

TEST_F(ExchangeTest, CharacterViewShowsControlBytesAsDots) {
    CctCommandInfo info{};
    info.commandName = "x";
    info.packets[kPacketPlainRx].length = 5;
    info.packets[kPacketPlainRx].bytes[0] = 65;
    info.packets[kPacketPlainRx].bytes[1] = 10;
    info.packets[kPacketPlainRx].bytes[2] = 31; // the last control byte
    info.packets[kPacketPlainRx].bytes[3] = 32; // a space is shown as itself
    // Bytes up to 31 show as dots while 32 shows as a space, so the line reads "A.. B".
    info.packets[kPacketPlainRx].bytes[4] = 66;
    CctCommand cmd{};
    cmd.responseStatus = kReplyReceived;
    RecordingList list;
    LogPacket(b.cct, list, info, cmd, "Payout");
    EXPECT_EQ(list.lines[4], "Acsii receive data : A.. B");
}

TEST_F(ExchangeTest, KeysAndPinsAreMasked) {
    struct Row {
        uint8_t header;
        const char* name;
        bool maskTx, maskRx;
    } rows[] = {
        {218, "cc_ENTER_PIN_NUMBER", true, false},
        {219, "cc_ENTER_NEW_PIN_NUMBER", true, false},
        {110, "cc_SWITCH_ENCRYPTION_KEY", true, false},
        {137, "cc_SWITCH_BNV_KEY", true, false},
        {111, "cc_REQUEST_ENCRYPTION_SUPPORT", false, true},
        {160, "cc_REQUEST_CIPHER_KEY", false, true},
        {255, "cc_CC4_REQUEST_CIPHER", false, true},
        {245, "cc_REQUEST_EQUIP_CAT_ID", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench fresh;
        fresh.cct.PacketLogOn = true;
        DeviceRecord d;
        d.cmd.destAddress = 3;
        SetTx(d.cmd, {row.header, 0x12, 0x34});
        d.cmdInfo.commandName = row.name;
        fresh.link.script.push_back({kReplyReceived, 0, {0x41, 0x42}});
        SendCommand(fresh.cct, d.cmd, d.cmdInfo, {.deviceName = "Payout"});
        const auto& l = fresh.log.list.lines;
        ASSERT_EQ(l.size(), 10u);
        // Each masked byte prints as "*** " in the number lines and as "*" in the character line.
        // The frame lines mask all seven frame bytes, not only the data.
        auto stars = [](int n) {
            std::string s;
            for (int i = 0; i < n; ++i) s += "*** ";
            return s;
        };
        const std::string hdr = std::to_string(row.header);
        EXPECT_EQ(l[2], "Plain Transmit data: " + (row.maskTx ? stars(3) : hdr + " 018 052 "));
        EXPECT_EQ(l[6], "Encrypted packet transmit: " +
                            (row.maskTx ? stars(7) : "003 002 001 " + hdr + " 018 052 000 "));
        EXPECT_EQ(l[3], "Plain Receive data : " + (row.maskRx ? stars(2) : "065 066 "));
        EXPECT_EQ(l[4], std::string("Acsii receive data : ") + (row.maskRx ? "**" : "AB"));
        EXPECT_EQ(l[7], "Encrypted packet receive : " +
                            (row.maskRx ? stars(7) : "001 002 003 000 065 066 000 "));
    }
}

TEST_F(ExchangeTest, PacketsAreNumberedFromOne) {
    b.cct.PacketLogOn = true;
    for (int i = 0; i < 3; ++i) {
        b.link.script.push_back({});
        Send({254}, "cc_SIMPLE_POLL");
    }
    EXPECT_EQ(b.cct.PacketCounter, 3);
    EXPECT_EQ(Lines()[0].rfind("Packet# 1 ", 0), 0u);
    EXPECT_EQ(Lines()[20].rfind("Packet# 3 ", 0), 0u);
}

TEST_F(ExchangeTest, NothingIsLoggedWhileLoggingIsOff) {
    b.link.script.push_back({});
    Send({254}, "cc_SIMPLE_POLL");
    // The counter advances only when a block is logged.
    EXPECT_EQ(b.log.requests, 0);
    EXPECT_EQ(b.cct.PacketCounter, 0);
}

// The list is cleared before a packet's lines once it holds 2000 lines:
// exactly at the limit, not only past it.
TEST_F(ExchangeTest, ListIsClearedOnceItHoldsTwoThousandLines) {
    b.cct.PacketLogOn = true;
    // 1995 + 10 = 2005 lines: nothing is cleared before the first block. The next block then finds
    // 2005, which is at least 2000, and starts the list anew with packet 2.
    b.log.list.lines.assign(1995, "old");
    b.link.script.push_back({});
    Send({254}, "cc_SIMPLE_POLL");
    EXPECT_EQ(Lines().size(), 2005u);
    b.link.script.push_back({});
    Send({254}, "cc_SIMPLE_POLL");
    ASSERT_EQ(Lines().size(), 10u);
    EXPECT_EQ(Lines()[0].rfind("Packet# 2 ", 0), 0u);

    // With 1999 lines the block is appended, giving 2009. With exactly 2000 the list is cleared
    // first, giving 10.
    for (const auto& [held, after] :
         {std::pair<std::size_t, std::size_t>{1999, 2009}, {2000, 10}}) {
        SCOPED_TRACE(held);
        b.log.list.lines.assign(held, "old");
        b.link.script.push_back({});
        Send({254}, "cc_SIMPLE_POLL");
        EXPECT_EQ(Lines().size(), after);
    }
}

struct LogFileTest : ExchangeTest {
    TempDir dir;
    void SetUp() override {
        ExchangeTest::SetUp();
        b.cct.PacketLogOn = true;
        b.cct.LogEnabled = true;
        b.cct.LogFilePath = (dir.path() / "cctLog.txt").string();
    }
    std::string FileText() {
        // Read in binary so the CR LF line ends reach the comparison unchanged.
        std::ifstream f(b.cct.LogFilePath, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(LogFileTest, AppendsTheSameLinesWithCrLf) {
    b.link.script.push_back({kReplyReceived, 0, {1}});
    // A PIN command, so the file must hold the same masked bytes as the list.
    Send({218, 1, 2, 3, 4}, "cc_ENTER_PIN_NUMBER");
    std::string expected;
    for (const std::string& line : Lines()) expected += line + "\r\n";
    EXPECT_EQ(FileText(), expected);
    EXPECT_EQ(FileText().find("001 002 003 004"), std::string::npos) << "the PIN is masked";

    b.link.script.push_back({});
    Send({254}, "cc_SIMPLE_POLL");
    // After the second exchange the first block is still at the start of the file.
    EXPECT_EQ(FileText().substr(0, expected.size()), expected) << "appended, not rewritten";
    EXPECT_NE(FileText().find("Packet# 2 "), std::string::npos);
}

// One character a byte in the list and one byte a character in the file, in
// ISO 8859-1; the control codes of that set (0-31, 127-159) show as dots.
TEST_F(LogFileTest, TheCharacterLineHoldsOneVisibleCharacterAByteInTheListAndTheFile) {
    const std::vector<uint8_t> reply{65, 31, 32, 126, 127, 128, 150, 159, 160, 192, 233, 255};
    b.link.script.push_back({kReplyReceived, 0, reply});
    Send({254}, "cc_SIMPLE_POLL");
    // Bytes 127 to 159 show as dots, and bytes from 160 up show as their Latin-1 characters,
    // written in UTF-8 in the list.
    const std::string shown = "A. ~...." + std::string("\u00A0\u00C0\u00E9\u00FF");
    EXPECT_EQ(Lines()[4], "Acsii receive data : " + shown);
    // Counts UTF-8 lead bytes, one per character: 21 for the line's prefix plus one per reply
    // byte.
    const auto characters = std::count_if(Lines()[4].begin(), Lines()[4].end(),
                                          [](char c) { return (c & 0xC0) != 0x80; });
    EXPECT_EQ(characters, 21 + static_cast<long>(reply.size()));
    // In the file each of those characters is a single byte, equal to the reply byte.
    const std::string inFile = "Acsii receive data : A. ~....\xA0\xC0\xE9\xFF\r\n";
    EXPECT_NE(FileText().find(inFile), std::string::npos) << FileText();
}

// What the file cannot hold one byte a character is a question mark: a
// command file may name a command in any script.
TEST(Latin1FromUtf8Test, EachCharacterOneByteOrAQuestionMark) {
    // Characters past U+00FF, and invalid or cut UTF-8, become '?'. The invalid pair \xFF\x80
    // gives a single '?', as does a character beyond U+FFFF.
    const struct {
        const char* utf8;
        std::string latin1;
    } rows[] = {
        {"cc_POLL", "cc_POLL"},
        {"\u00A0\u00C0\u00FF", "\xA0\xC0\xFF"},
        {"A\u20ACB", "A?B"},
        {"\U0001F600!", "?!"},
        {"\xFF\x80"
         "A",
         "?A"},
        {"A\xC3", "A?"},
    };
    for (const auto& row : rows) EXPECT_EQ(Latin1FromUtf8(row.utf8), row.latin1) << row.utf8;
}

TEST_F(LogFileTest, FileIsOpenedAndClosedPerExchange) {
    b.link.script.push_back({});
    Send({254}, "cc_SIMPLE_POLL");
    // Removing the file between exchanges: the next one creates it anew, so
    // nothing held it open.
    std::filesystem::remove(b.cct.LogFilePath);
    b.link.script.push_back({});
    Send({254}, "cc_SIMPLE_POLL");
    const std::string text = FileText();
    EXPECT_EQ(text.find("Packet# 1 "), std::string::npos);
    EXPECT_EQ(text.rfind("Packet# 2 ", 0), 0u);
    std::size_t openLogs = 0;
    // Scans this process's open descriptors on Linux; none may point at the log file once an
    // exchange is over.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec).string() == b.cct.LogFilePath) ++openLogs;
    }
    EXPECT_EQ(openLogs, 0u);
}

TEST_F(LogFileTest, UnopenableFileIsSilentAndTheListStillFills) {
    // The parent folder does not exist, so the file cannot be opened.
    b.cct.LogFilePath = (dir.path() / "missing-folder" / "cctLog.txt").string();
    b.link.script.push_back({});
    EXPECT_TRUE(Send({254}, "cc_SIMPLE_POLL"));
    EXPECT_TRUE(b.op.messages.empty());
    EXPECT_EQ(Lines().size(), 10u);
    EXPECT_FALSE(std::filesystem::exists(b.cct.LogFilePath));
}

TEST(AddEventTest, AppendsATimeStampedBlockAndShowsTheEnd) {
    Bench b;
    RecordingBox box;
    box.text = "earlier\r\n";
    AddEvent(b.cct, &box, "DISPENSED", "12 coins");
    // The block is a header with the fake clock's time and 40 dashes, then the title with a colon,
    // then the text indented by five spaces, then a blank line, all ending in CR LF.
    EXPECT_EQ(box.text, "earlier\r\nEv  at 09:05:07 " + std::string(40, '-') +
                            "\r\nDISPENSED:\r\n     12 coins\r\n\r\n");
    // The box is scrolled to its end once per block.
    EXPECT_EQ(box.shownEnd, 1);
    // With a null box the block has nowhere to go and is dropped.
    AddEvent(b.cct, nullptr, "DISPENSED", "an unbound box drops the block");
}

} // namespace
} // namespace tellaro::test
