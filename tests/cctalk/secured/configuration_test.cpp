/*
 * Tests the configuration commands against a Rig that scripts a reply, a NAK or silence for each
 * header and records every packet sent. Kavel options and the raw options block are read with the
 * byte 130 and written with 131 after header 255. The hopper channel table, recycler counts, the
 * variable MC channel and the interface switch each have their own group. The checks fix the byte
 * layout of each request and which fields a reply fills. They also fix what a failure leaves
 * untouched and which log entries and operator messages appear.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "cctalk/command_bytes.h"
#include "cctalk/config_commands.h"
#include "rig.h"

namespace tellaro::test {
namespace {

// The fields a Kavel reply can change, gathered so a whole hopper column can be compared in one
// step.
auto Column(const KavelHopperOptions& h) {
    return std::tuple(int(h.address), int(h.options), h.value, h.bnvEncryptionText, h.checksumText,
                      h.desText);
}

// A reply whose first byte is 252 carries a stored column. Byte 1 is the note setting, bytes 2 to
// 3 the value low byte first (0x10,0x27 gives 10000), byte 4 the address and byte 5 the option
// bits that are rendered as texts. Any other first byte gives the defaults, address 3, options 1
// and value 100, although noteStored is still taken from byte 1.
TEST(KavelOptions, ReadStoredBlockOrDefaults) {
    struct Row {
        const char* name;
        Bytes reply;
        uint8_t noteStored;
        std::tuple<int, int, int32_t, std::string, std::string, std::string> column;
    } rows[] = {
        {"stored",
         {252, 3, 0xF4, 0x01, 7, 0x44},
         3,
         {7, 0x44, 500, "Enabled", "16 bit", "Disabled"}},
        {"stored with DES",
         {252, 0, 0x10, 0x27, 9, 0x08},
         0,
         {9, 8, 10000, "Disabled", "8 bit", "Enabled"}},
        {"not stored",
         {0, 5, 0xF4, 0x01, 7, 0x44},
         5,
         {3, 1, 100, "Disabled", "8 bit", "Disabled"}},
        {"not stored, other mark",
         {253, 16, 0xF4, 0x01, 7, 0x4C},
         16,
         {3, 1, 100, "Disabled", "8 bit", "Disabled"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.Answer(255, DataReply(row.reply));
        KavelOptions o;
        o.hoppers[1].address = 42;
        ASSERT_TRUE(GetKavelOptions(r.b.cct, r.dev, o));
        EXPECT_EQ(r.Tx(0), (Bytes{255, 130}));
        EXPECT_EQ(r.Label(0), "cct_GET_CONFIG_OPTIONS");
        EXPECT_EQ(o.noteStored, row.noteStored);
        EXPECT_EQ(Column(o.hoppers[0]), row.column);
        // Only column 0 is filled from the reply; the second column keeps what the caller put
        // there.
        EXPECT_EQ(o.hoppers[1].address, 42);
    }
}

TEST(KavelOptions, NoReplyChangesNothing) {
    Rig r;
    r.Silence(255);
    KavelOptions o;
    o.noteStored = 9;
    o.hoppers[0].address = 11;
    o.hoppers[0].value = 77;
    EXPECT_FALSE(GetKavelOptions(r.b.cct, r.dev, o));
    EXPECT_EQ(o.noteStored, 9);
    // The brace order is address, options, three texts, value and two more strings. Only address
    // and value were set, so the rest stays at its defaults.
    EXPECT_EQ(Column(o.hoppers[0]), Column(KavelHopperOptions{11, 0, "", "", "", 77, "", ""}));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"No response to cct_GET_CONFIG_OPTIONS"});
}

// The packet is the plain mark 0, noteStored, the value low byte first, then address and options,
// zero-padded to 34 bytes. Column 1 and all of the texts are left out.
TEST(KavelOptions, WriteSendsColumnZeroWithAPlainMark) {
    Rig r;
    KavelOptions o;
    o.noteStored = 5;
    o.hoppers[0] = {7, 0x44, "x", "x", "x", 500, "KEY", "BNV"};
    o.hoppers[1] = {8, 0xFF, "", "", "", 9999, "", ""};
    ASSERT_TRUE(SetKavelOptions(r.b.cct, r.dev, o));
    Bytes expected{255, 131, 0, 5, 0xF4, 0x01, 7, 0x44};
    expected.resize(34, 0);
    EXPECT_EQ(r.Tx(0), expected);
    EXPECT_EQ(r.dev.cmd.txLength, 34);
    EXPECT_EQ(r.Label(0), "cct_SET_CONFIG_OPTIONS");
}

// Address 0 in column 0 refuses the write before anything is sent. Column 1's address is never
// looked at.
TEST(KavelOptions, OptionsThatGiveTheHopperAddressZeroAreNotSent) {
    Rig r;
    KavelOptions o;
    o.noteStored = 5;
    o.hoppers[0] = {0, 0x44, "", "", "", 500, "", ""};
    EXPECT_FALSE(SetKavelOptions(r.b.cct, r.dev, o));
    EXPECT_TRUE(r.b.link.sent.empty());
    o.hoppers[1].address = 0; // the second column is not written
    o.hoppers[0].address = 1;
    EXPECT_TRUE(SetKavelOptions(r.b.cct, r.dev, o));
    // Byte 6 of the packet is the column-0 address: header, 131, mark, noteStored and two value
    // bytes come before it.
    EXPECT_EQ(r.Tx(0).at(6), 1);
}

// A record of the channel table: id, value, state, address, options.
Bytes Channel(const char* id, uint32_t value, uint8_t state, uint8_t address, uint8_t options) {
    // Nine bytes per record. The value goes out low byte first, so 1000000 fills three bytes and
    // the fourth is 0.
    return {uint8_t(id[0]),
            uint8_t(id[1]),
            uint8_t(value & 0xFF),
            uint8_t(value >> 8 & 0xFF),
            uint8_t(value >> 16 & 0xFF),
            uint8_t(value >> 24),
            state,
            address,
            options};
}

// The reply starts with a record count, followed by whole nine-byte records. The read uses 3
// retries and a 500 ms reply timeout. Options 0x44 render as Enabled/16 bit and 0x02 as Disabled/8
// bit.
TEST(HopperChannelTable, ReadsWholeRecords) {
    const Bytes a = Channel("A1", 1000, 0, 4, 0x44), b = Channel("B2", 1000000, 1, 5, 0x02);
    Rig r;
    r.Answer(255, DataReply(Cat(Cat({2}, a), b)));
    HopperConfig config;
    ASSERT_TRUE(GetOrvexHopperOptions(r.b.cct, r.dev, config));
    EXPECT_EQ(r.Tx(0), (Bytes{255, 130}));
    EXPECT_EQ(r.b.link.sent[0].retries, 3);
    EXPECT_EQ(r.dev.cmd.replyTimeoutMs, 500);
    ASSERT_EQ(config.channelCount, 2);
    ASSERT_EQ(config.channels.size(), 2u);
    auto fields = [](const HopperChannel& c) {
        return std::tuple(c.id, c.value, int(c.state), int(c.address), int(c.options),
                          c.bnvEncryptionText, c.checksumText);
    };
    EXPECT_EQ(fields(config.channels[0]),
              std::tuple(std::string("A1"), 1000, 0, 4, 0x44, std::string("Enabled"),
                         std::string("16 bit")));
    EXPECT_EQ(fields(config.channels[1]),
              std::tuple(std::string("B2"), 1000000, 1, 5, 0x02, std::string("Disabled"),
                         std::string("8 bit")));
}

// The kept count is the smaller of the announced count and the number of complete records. A
// partial trailing record is not counted, and the channel vector is resized to match, even down to
// 0 from a starting size of 7. The call still succeeds.
TEST(HopperChannelTable, CountIsLimitedToTheRecordsReceived) {
    const Bytes a = Channel("A1", 5, 0, 4, 0), b = Channel("B2", 10, 0, 5, 0);
    struct Row {
        const char* name;
        Bytes reply;
        uint8_t count;
    } rows[] = {
        {"three announced, two and a part received", Cat(Cat(Cat({3}, a), b), {'C', '3', 1, 0}), 2},
        {"one announced, two received", Cat(Cat({1}, a), b), 1},
        {"none announced", Cat({0}, a), 0},
        {"empty reply", {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.Answer(255, DataReply(row.reply));
        HopperConfig config{7, std::vector<HopperChannel>(7)};
        ASSERT_TRUE(GetOrvexHopperOptions(r.b.cct, r.dev, config));
        EXPECT_EQ(config.channelCount, row.count);
        EXPECT_EQ(config.channels.size(), row.count);
        if (row.count > 0) {
            EXPECT_EQ(config.channels[0].id, "A1");
        }
    }
}

// With no reply, the count and the existing records stay as they were.
TEST(HopperChannelTable, NoReplyChangesNothing) {
    Rig r;
    r.Silence(255);
    HopperConfig config{1, std::vector<HopperChannel>(1)};
    config.channels[0].id = "ZZ";
    EXPECT_FALSE(GetOrvexHopperOptions(r.b.cct, r.dev, config));
    EXPECT_EQ(config.channelCount, 1);
    ASSERT_EQ(config.channels.size(), 1u);
    EXPECT_EQ(config.channels[0].id, "ZZ");
}

// Written straight to the configuration address, whatever the record's own.
TEST(HopperChannelTable, WriteGoesToTheConfigurationAddress) {
    // The packet is the record count followed by every state, then every address, then every
    // option byte. Ids and values are not sent. It goes to ConfigAddress 9 and returns true
    // whether or not a reply comes, with no message and no log line even with logging on.
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        Rig r;
        if (!answered) r.Silence(255);
        r.b.cct.ConfigAddress = 9;
        r.b.cct.PacketLogOn = true;
        HopperConfig config{2, std::vector<HopperChannel>(2)};
        config.channels[0] = {"A1", 1000, 0, 4, 0x44, "", ""};
        config.channels[1] = {"B2", 500, 1, 5, 0x02, "", ""};
        EXPECT_TRUE(SetOrvexHopperOptions(r.b.cct, r.dev, config));
        ASSERT_EQ(r.b.link.sent.size(), 1u);
        EXPECT_EQ(r.Tx(0), (Bytes{255, 131, 2, 0, 1, 4, 5, 0x44, 0x02}));
        EXPECT_EQ(r.b.link.sent[0].destAddress, 9);
        EXPECT_EQ(r.b.link.sent[0].retries, 3);
        EXPECT_EQ(r.dev.cmd.destAddress, 9);
        EXPECT_EQ(r.dev.cmd.replyTimeoutMs, 500);
        EXPECT_TRUE(r.b.op.messages.empty());
        EXPECT_TRUE(r.b.log.list.lines.empty());
    }
}

// A virtual hopper at address 0 would answer to every broadcast; a channel
// routed to the cashbox (a channel not used, say) carries 0 as it stands.
TEST(HopperChannelTable, AVirtualHopperAtAddressZeroIsNotWritten) {
    // A write is refused only when a record has state 0 and address 0. State 1 with address 0, or
    // state 0 with a non-zero address, still goes out.
    struct Row {
        const char* name;
        uint8_t state, address;
        bool sent;
    } rows[] = {
        {"virtual hopper at 0", 0, 0, false},
        {"routed to the cashbox at 0", 1, 0, true},
        {"virtual hopper at 1", 0, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.b.cct.ConfigAddress = 9;
        HopperConfig config{2, std::vector<HopperChannel>(2)};
        config.channels[0] = {"A1", 1000, 0, 4, 0x44, "", ""};
        config.channels[1] = {"B2", 500, row.state, row.address, 0, "", ""};
        EXPECT_EQ(SetOrvexHopperOptions(r.b.cct, r.dev, config), row.sent);
        EXPECT_EQ(r.b.link.sent.size(), row.sent ? 1u : 0u);
    }
}

TEST(OptionsBlock, ReadBlockIsWrittenBackUnchanged) {
    Bytes block(64);
    // A block of 64 distinct bytes, so any reordering or loss on the round trip shows.
    for (std::size_t i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(255 - 3 * i);
    Rig r;
    r.Answer(255, DataReply(block));
    ASSERT_TRUE(GetConfigOptionsBlock(r.b.cct, r.dev));
    EXPECT_EQ(r.Tx(0), (Bytes{255, 130}));
    OptionsBlock read{};
    std::copy_n(r.dev.cmd.rxData, 64, read.begin());
    ASSERT_TRUE(SetConfigOptionsBlock(r.b.cct, r.dev, read));
    // The write is 131 followed by the 64 bytes exactly as read, 66 bytes in all.
    EXPECT_EQ(r.Tx(1), Cat({255, 131}, block));
    EXPECT_EQ(r.dev.cmd.txLength, 66);
    EXPECT_EQ(r.Label(1), "cct_SET_CONFIG_OPTIONS");
}

// The byte at kBlockAddress is checked before sending. 0 is refused and nothing goes out, while
// 255 passes and lands at offset 2 past header and sub-code.
TEST(OptionsBlock, ABlockThatGivesAddressZeroIsNotSent) {
    Rig r;
    OptionsBlock block;
    block.fill(7);
    block[kBlockAddress] = 0;
    EXPECT_FALSE(SetConfigOptionsBlock(r.b.cct, r.dev, block));
    EXPECT_TRUE(r.b.link.sent.empty());
    block[kBlockAddress] = 255;
    EXPECT_TRUE(SetConfigOptionsBlock(r.b.cct, r.dev, block));
    EXPECT_EQ(r.Tx(0)[2 + kBlockAddress], 255);
}

// Each request's log entry names the device as the configuration dialogs do.
TEST(ConfigurationRequests, LoggedDeviceNames) {
    // The logged device name varies by request. The Kavel read logs its command label, the Kavel
    // write and the channel read log "Orvex Hopper Options", and the rest log the device's kind.
    struct Row {
        const char* name;
        std::function<void(Cct&, DeviceRecord&)> run;
        std::string deviceName;
    } rows[] = {
        {"get Kavel",
         [](Cct& c, DeviceRecord& d) {
             KavelOptions o;
             GetKavelOptions(c, d, o);
         },
         "cct_GET_CONFIG_OPTIONS"},
        {"set Kavel",
         [](Cct& c, DeviceRecord& d) {
             KavelOptions o;
             o.hoppers[0].address = 3;
             SetKavelOptions(c, d, o);
         },
         "Orvex Hopper Options"},
        {"get channels",
         [](Cct& c, DeviceRecord& d) {
             HopperConfig h;
             GetOrvexHopperOptions(c, d, h);
         },
         "Orvex Hopper Options"},
        {"get block", [](Cct& c, DeviceRecord& d) { GetConfigOptionsBlock(c, d); }, "ORVEX_HOPPER"},
        {"set block",
         [](Cct& c, DeviceRecord& d) {
             OptionsBlock block{};
             block[kBlockAddress] = 3;
             SetConfigOptionsBlock(c, d, block);
         },
         "ORVEX_HOPPER"},
        {"variable MC", [](Cct& c, DeviceRecord& d) { RequestVariableMC(c, d); }, "ORVEX_HOPPER"},
        {"modify MC", [](Cct& c, DeviceRecord& d) { ModifyVariableMC(c, d, 2); }, "ORVEX_HOPPER"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.dev.kind = "ORVEX_HOPPER";
        r.b.cct.PacketLogOn = true;
        row.run(r.b.cct, r.dev);
        ASSERT_FALSE(r.b.log.list.lines.empty());
        const std::string& head = r.b.log.list.lines[0];
        // The first log line of the first packet starts with its number, the device name and the
        // port.
        EXPECT_TRUE(head.starts_with("Packet# 1 " + row.deviceName + " COM ")) << head;
    }
}

// Header 26 returns three three-byte counts, each low byte first: stored 0x030201, dispensed 16
// and to-cashbox 0xFFFFFF.
TEST(RecyclerCounts, ReadsTheThreeCounts) {
    struct Row {
        Bytes reply;
        int16_t count;
    } rows[] = {
        {{0x34, 0x12}, 0x1234}, {{5}, 5},           {{5, 0, 0, 0}, 5},     {{0xFF, 0x7F}, 32767},
        {{0x00, 0x80}, 32767},  {{0, 0, 1}, 32767}, {{0xFF, 0xFF}, 32767}, {{}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.reply));
        Rig r;
        r.Answer(26, DataReply({0x01, 0x02, 0x03, 0x10, 0, 0, 0xFF, 0xFF, 0xFF}));
        r.Answer(34, DataReply(row.reply));
        r.Answer(36, DataReply({7, 0}));
        ASSERT_TRUE(RequestRecyclerCounts(r.b.cct, r.dev));
        EXPECT_EQ(r.dev.billsStored, 0x030201);
        EXPECT_EQ(r.dev.billsDispensed, 16);
        EXPECT_EQ(r.dev.billsToCashbox, 0xFFFFFF);
        EXPECT_EQ(r.dev.recyclerStored, row.count);
        EXPECT_EQ(r.dev.recyclerCurrent, 7);
        EXPECT_EQ(r.Headers(), (Bytes{26, 34, 36}));
        EXPECT_EQ(r.Tx(1), (Bytes{34, 0}));
        EXPECT_EQ(r.Label(2), "cc_KT37_REQUEST_CURRENT_COUNT");
    }
}

// A NAK or a missing reply stops the sequence; counts already read stay.
TEST(RecyclerCounts, NakOrSilenceStopsTheSequence) {
    // The three requests go in order 26, 34, 36, and the first NAK or silence ends the sequence
    // with one exclamation message naming the request.
    struct Row {
        uint8_t failing;
        bool nak;
        Bytes sent;
        const char* message;
        bool totalsRead, storedRead;
    } rows[] = {
        {26, true, {26}, "NAK response to cc_REQUEST_TOTAL_COUNT", false, false},
        {34, true, {26, 34}, "NAK response to cc_KT37_REQUEST_RC_COUNT", true, false},
        {36, true, {26, 34, 36}, "NAK response to cc_KT37_REQUEST_CURRENT_COUNT", true, true},
        {26, false, {26}, "No response to cc_REQUEST_TOTAL_COUNT", false, false},
        {34, false, {26, 34}, "No response to cc_KT37_REQUEST_RC_COUNT", true, false},
        {36, false, {26, 34, 36}, "No response to cc_KT37_REQUEST_CURRENT_COUNT", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        Rig r;
        r.dev.billsStored = r.dev.recyclerStored = r.dev.recyclerCurrent = -1;
        r.Answer(26, DataReply({9, 0, 0, 0, 0, 0, 0, 0, 0}));
        r.Answer(34, DataReply({8, 0}));
        r.Answer(36, DataReply({6, 0}));
        if (row.nak)
            r.Answer(row.failing, NakReply());
        else
            r.Silence(row.failing);
        EXPECT_FALSE(RequestRecyclerCounts(r.b.cct, r.dev));
        EXPECT_EQ(r.Headers(), row.sent);
        ASSERT_EQ(r.b.op.messages.size(), 1u);
        EXPECT_EQ(r.b.op.messages[0].text, row.message);
        EXPECT_EQ(r.b.op.messages[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(r.dev.billsStored, row.totalsRead ? 9 : -1);
        EXPECT_EQ(r.dev.recyclerStored, row.storedRead ? 8 : -1);
        // recyclerCurrent stays unchanged in every failing case, including when header 36 itself
        // fails.
        EXPECT_EQ(r.dev.recyclerCurrent, -1);
    }
}

// Header 24 is sent with data 0. The reply's second byte is the channel, and no reply gives
// channel 0.
TEST(VariableMC, StoredChannelOrZero) {
    struct Row {
        const char* name;
        std::optional<ScriptedReply> reply;
        int16_t channel;
    } rows[] = {
        {"channel 7", DataReply({0, 7}), 7},
        {"channel 0", DataReply({0, 0}), 0},
        {"channel 255", DataReply({1, 255}), 255},
        {"no reply", std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        // A nullopt entry makes this header go unanswered.
        r.byHeader[24] = row.reply;
        EXPECT_EQ(RequestVariableMC(r.b.cct, r.dev), row.channel);
        EXPECT_EQ(r.Tx(0), (Bytes{24, 0}));
        EXPECT_EQ(r.Label(0), "cc_CC4_REQ_VARIABLE_MC");
    }
}

TEST(VariableMC, ModifySendsTheChannel) {
    Rig r;
    EXPECT_TRUE(ModifyVariableMC(r.b.cct, r.dev, 5));
    // The modify request is header 32 with 0 and then the channel.
    EXPECT_EQ(r.Tx(0), (Bytes{32, 0, 5}));
    EXPECT_EQ(r.Label(0), "cc_MOD_VARIABLE_MC");
    r.Silence(32);
    EXPECT_FALSE(ModifyVariableMC(r.b.cct, r.dev, 5));
}

// Direct requests: one attempt from now on, no log, no message.
TEST(Interface, SetAndListAreDirectAndAlwaysTrue) {
    // Only the first three characters of the code are sent ("QLPX" goes out as QLP). Both calls
    // return true even when unanswered.
    struct Row {
        const char* code;
        Bytes sent;
        bool answered;
    } rows[] = {
        {"CC4", {255, 129, 13, 'C', 'C', '4'}, true},
        {"CC1", {255, 129, 13, 'C', 'C', '1'}, false},
        {"QLPX", {255, 129, 13, 'Q', 'L', 'P'}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        Rig r;
        r.b.cct.PacketLogOn = true;
        r.dev.cmd.retries = 3;
        if (!row.answered) r.Silence(255);
        EXPECT_TRUE(SetInterface(r.b.cct, r.dev, row.code));
        EXPECT_TRUE(GetInterfaceList(r.b.cct, r.dev));
        ModifyVariableMC(r.b.cct, r.dev, 1);
        ASSERT_EQ(r.b.link.sent.size(), 3u);
        EXPECT_EQ(r.Tx(0), row.sent);
        EXPECT_EQ(r.Label(0), "SET_INTERFACE");
        EXPECT_EQ(r.Tx(1), (Bytes{255, 129, 14}));
        EXPECT_EQ(r.Label(1), "GET_INTERFACE");
        // Retries drop to 1 for these two requests and stay at 1 for the later MC request,
        // although 3 were configured.
        for (const SentPacket& s : r.b.link.sent) EXPECT_EQ(s.retries, 1);
        EXPECT_TRUE(r.b.op.messages.empty());
        // The packet counter is 1, so neither interface request was logged, only the modify
        // request after them.
        EXPECT_EQ(r.b.cct.PacketCounter, 1); // only the later exchange was logged
    }
}

// The list request leaves its reply text in the device's command buffer for the caller to read.
TEST(Interface, ListReplyStaysForTheCaller) {
    Rig r;
    r.Answer(255, TextReply("CCT,CC4"));
    GetInterfaceList(r.b.cct, r.dev);
    EXPECT_EQ(ReplyText(r.dev.cmd), "CCT,CC4");
}

} // namespace
} // namespace tellaro::test
