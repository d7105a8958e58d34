/*
 * Checks how buffered event replies from coin and bill devices become credit, status text and
 * label updates. It also checks the wrap-around event counter, the hopper status registers and the
 * fixed error-text tables. The EventsTest fixture gives a DeviceRecord recording labels that start
 * with placeholder text and a sentinel colour, so a label a read leaves alone still shows its
 * placeholder. Reply loads a buffer into the command's receive area as if it had just been read.
 * Each table row runs after Reset, so no label, total or counter passes from one row to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cctalk/events.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A colour that no shown code sets, so a status colour still equal to it proves the read never set
// one.
constexpr Color kUntouched = 0x123456;

// The counter runs 1 to 255 and wraps back to 1. So 3 after 253 is five events (254, 255, 1, 2,
// 3), 1 after 250 is six, and 47 after 48 is 254. A count of 0 after a non-zero count gives no
// number, which the reads treat as a restart; 0 after 0 is no event.
TEST(EventCounter, NewEventsFromTheCounterAndTheLastSeen) {
    struct Row {
        uint8_t c, l;
        std::optional<int> n;
    } rows[] = {
        {23, 23, 0}, {104, 102, 2}, {1, 255, 1}, {3, 253, 5}, {54, 48, 6}, {0, 67, std::nullopt},
        {0, 0, 0},   {2, 254, 3},   {5, 255, 5}, {6, 255, 6}, {9, 0, 9},   {255, 250, 5},
        {1, 250, 6}, {47, 48, 254},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NewEventCount(row.c, row.l), row.n) << int{row.c} << "/" << int{row.l};
}

// A device whose labels record what they are given, channel k worth k
// hundreds of hundredths (channel 3: 3.00), and a credit label.
struct EventsTest : ::testing::Test {
    Bench b;
    DeviceRecord dev;
    // The labels are shared with the record, and Reset assigns through these pointers rather than
    // replacing them, so the record and the test always look at the same objects.
    std::shared_ptr<RecordingLabel> status = std::make_shared<RecordingLabel>("<status>");
    std::shared_ptr<RecordingLabel> event = std::make_shared<RecordingLabel>("<event>");
    std::shared_ptr<RecordingLabel> counter = std::make_shared<RecordingLabel>("<counter>");
    std::shared_ptr<RecordingLabel> credit = std::make_shared<RecordingLabel>("<credit>");

    void SetUp() override { Reset(); }
    // Back to the state before the first poll, for the next row of a table.
    void Reset() {
        *status = RecordingLabel("<status>");
        *event = RecordingLabel("<event>");
        *counter = RecordingLabel("<counter>");
        *credit = RecordingLabel("<credit>");
        status->color = kUntouched;
        b.cct.CreditTotal = 0;
        dev = DeviceRecord{};
        dev.statusLabel = status;
        dev.eventLabel = event;
        dev.counterLabels[0] = counter;
        // Channel k+1 is worth 100*(k+1) hundredths, so channel 3 credits 3.00 and channel 16
        // credits 16.00.
        for (std::size_t k = 0; k < 16; ++k) dev.channelValues[k] = 100.0 * double(k + 1);
        dev.channelValues[16] = 99999; // no channel 17: the table has 16
        b.cct.CreditLabel = credit;
    }
    // A reply after a read that gave the counter `last`.
    void Reply(uint8_t last, const Bytes& reply) {
        dev.lastEventCounter = last;
        dev.eventCounterKnown = true;
        // The 0xA5 fill marks bytes past the reply. The "missing pair reads as zeros" rows show
        // those bytes are read as 0, not as the fill.
        std::fill(std::begin(dev.cmd.rxData), std::end(dev.cmd.rxData), uint8_t{0xA5});
        std::copy(reply.begin(), reply.end(), dev.cmd.rxData);
        dev.cmd.rxLength = static_cast<uint8_t>(reply.size());
    }
};

// What one buffer reply leaves behind.
struct Outcome {
    std::string status;
    std::optional<Color> color;
    std::string event;
    // The expected running total. A value of 0 also means the credit label keeps its placeholder.
    double credit;
    bool stack = false;
    bool reenable = false;
    std::string toolTip = {}; // of the status label
};

struct EventRow {
    const char* name;
    uint8_t last;
    Bytes reply;
    Outcome out;
};

TEST_F(EventsTest, CreditEvents) {
    // Pairs are newest first, so the event label shows the oldest pair read. In "seven across the
    // wrap" the counter goes from 252 to 4, which is seven events. The five held pairs credit
    // 1+3+4+5 = 13, the (0, 1) pair is error 1 and turns the status dark red, and 7 - 5 = 2 events
    // are reported lost in the tool tip. A channel above 16, such as 17 or 255, is neither
    // credited nor shown.
    const EventRow rows[] = {
        {"no new event", 3, {3, 1, 0}, {"Ready ", kGreen, "<event>", 0}},
        {"restart", 40, {0, 1, 0}, {"Events lost", kUntouched, "<event>", 0}},
        {"more than five: the five held are credited",
         0,
         {9, 1, 0, 2, 0, 3, 0, 4, 0, 5, 1},
         {"Events lost", kUntouched, "Coin Credit 5.00 path 1", 15, false, false,
          "Events lost: 4; the five newest were read"}},
        {"seven across the wrap, an error among the five",
         252,
         {4, 1, 2, 0, 1, 3, 0, 4, 0, 5, 0},
         {"Events lost", kDarkRed, "Coin Credit 5.00 path 0", 13, false, false,
          "Events lost: 2; the five newest were read"}},
        {"coin credit", 3, {4, 3, 2}, {"<status>", kUntouched, "Coin Credit 3.00 path 2", 3}},
        {"newest first, the oldest shows",
         3,
         {5, 2, 7, 1, 0},
         {"<status>", kUntouched, "Coin Credit 1.00 path 0", 3}},
        {"across the wrap",
         254,
         {2, 3, 1, 2, 1, 1, 1, 9, 9},
         {"<status>", kUntouched, "Coin Credit 1.00 path 1", 6}},
        {"inhibited coin type",
         3,
         {4, 0, 130},
         {"Disabled", kDarkRed, "Error: Inhibited coin type 3", 0}},
        {"error without text", 3, {4, 0, 77}, {"Disabled", kDarkRed, "Error: ", 0}},
        {"error then credit", 3, {5, 4, 1, 0, 1}, {"Disabled", kDarkRed, "Error: Reject coin", 4}},
        {"channel 16", 3, {4, 16, 0}, {"<status>", kUntouched, "Coin Credit 16.00 path 0", 16}},
        {"no channel 17", 3, {4, 17, 0}, {"<status>", kUntouched, "<event>", 0}},
        {"no channel 255", 3, {4, 255, 1}, {"<status>", kUntouched, "<event>", 0}},
        {"missing pair reads as zeros", 3, {5, 2, 1}, {"Disabled", kDarkRed, "Error: ", 2}},
        {"empty reply is counter 0", 0, {}, {"Ready ", kGreen, "<event>", 0}},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Reply(row.last, row.reply);
        EXPECT_TRUE(ProcessCreditEvents(b.cct, dev));
        // An empty reply counts as counter 0, and the counter label shows the new counter in
        // decimal.
        const uint8_t c = row.reply.empty() ? 0 : row.reply[0];
        EXPECT_EQ(counter->shown, std::to_string(c));
        EXPECT_EQ(status->shown, row.out.status);
        EXPECT_EQ(status->toolTip, row.out.toolTip);
        EXPECT_EQ(status->color, row.out.color);
        EXPECT_EQ(event->shown, row.out.event);
        EXPECT_DOUBLE_EQ(b.cct.CreditTotal, row.out.credit);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.2f", row.out.credit);
        // The credit label is written, with two decimals, only when something was credited.
        EXPECT_EQ(credit->shown, row.out.credit ? shown : "<credit>");
        EXPECT_EQ(dev.lastEventCounter, c);
    }
}

TEST_F(EventsTest, BillEvents) {
    // Unlike coin reads, a bill read with no new event empties the event label. In "more than
    // five" the counter goes from 0 to 9. Among the five held pairs, (3, 1) is in escrow and sets
    // the stack request without credit, and (0, 14) is the status Stacker full, so 1+2+4 = 7 is
    // credited. The oldest pair, 4.00, is the one shown.
    const EventRow rows[] = {
        {"no new event empties the event label", 3, {3, 1, 0}, {"Ready ", kGreen, "", 0}},
        {"two credits, the older shows",
         3,
         {5, 2, 0, 1, 0},
         {"<status>", kUntouched, "Note credit 1.00", 3}},
        {"more than five: the five held are credited",
         0,
         {9, 1, 0, 2, 0, 3, 1, 0, 14, 4, 0},
         {"Events lost", kDarkRed, "Note credit 4.00", 7, true, false,
          "Events lost: 4; the five newest were read"}},
        {"counter back to 0", 40, {0, 1, 0}, {"Events lost", kUntouched, "<event>", 0}},
        {"across the wrap",
         254,
         {2, 3, 0, 2, 0, 1, 0, 9, 0},
         {"<status>", kUntouched, "Note credit 1.00", 6}},
        {"in escrow", 3, {4, 2, 1}, {"<status>", kUntouched, "Note in escrow 2.00", 0, true}},
        {"escrow flag any non-zero",
         3,
         {4, 5, 200},
         {"<status>", kUntouched, "Note in escrow 5.00", 0, true}},
        {"master inhibit",
         3,
         {4, 0, 0},
         {"Disabled", kDarkRed, "Master inhibit active", 0, false, true}},
        {"status code", 3, {4, 0, 14}, {"Disabled", kDarkRed, "Stacker full", 0}},
        {"unknown status", 3, {4, 0, 21}, {"Disabled", kDarkRed, "unknown error", 0}},
        {"no channel 17", 3, {4, 17, 0}, {"<status>", kUntouched, "<event>", 0}},
        {"no channel 17 in escrow", 3, {4, 17, 1}, {"<status>", kUntouched, "<event>", 0}},
        {"missing pair reads as zeros",
         3,
         {5, 2, 0},
         {"Disabled", kDarkRed, "Master inhibit active", 2, false, true}},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Reply(row.last, row.reply);
        EXPECT_TRUE(ProcessBillEvents(b.cct, dev));
        EXPECT_EQ(status->shown, row.out.status);
        EXPECT_EQ(status->toolTip, row.out.toolTip);
        EXPECT_EQ(status->color, row.out.color);
        EXPECT_EQ(event->shown, row.out.event);
        EXPECT_DOUBLE_EQ(b.cct.CreditTotal, row.out.credit);
        // A non-zero second byte with a channel asks for stacking, and status 0 (master inhibit)
        // asks for re-enable.
        EXPECT_EQ(dev.stackRequest, row.out.stack);
        EXPECT_EQ(dev.reenableRequest, row.out.reenable);
        EXPECT_EQ(dev.lastEventCounter, row.reply[0]);
        // Bill reads never write the counter label.
        EXPECT_EQ(counter->shown, "<counter>");
    }
}

TEST_F(EventsTest, CreditsAddUpAcrossPollsInTheCreditLabel) {
    dev.channelValues[0] = 5;  // 0.05
    dev.channelValues[1] = 10; // 0.10
    // A total near 100000 checks that the label shows the whole sum with two decimals: 99999.9 +
    // 0.05 + 0.10 + 0.05 gives 100000.10.
    b.cct.CreditTotal = 99999.9;
    Reply(0, {1, 1, 0});
    ProcessBillEvents(b.cct, dev);
    // Counter 1 to 3 is two events, and the older pair (1, 9) is credited even though its second
    // byte is non-zero.
    Reply(1, {3, 2, 0, 1, 9});
    ProcessCreditEvents(b.cct, dev);
    EXPECT_DOUBLE_EQ(b.cct.CreditTotal, 99999.9 + 0.05 + 0.10 + 0.05);
    EXPECT_EQ(credit->shown, "100000.10");
}

// The first read of a record made by a start-up takes the device's counter
// as it stands, whatever it is: the events before it are not this run's,
// and none is called lost. The next read counts from it.
TEST_F(EventsTest, TheFirstReadAfterAStartUpTakesTheCounter) {
    const struct {
        const char* name;
        // Both read functions must keep the start-up rule, so the same steps run for each.
        bool (*process)(Cct&, DeviceRecord&);
        std::string event;
    } reads[] = {{"credit events", ProcessCreditEvents, "<event>"},
                 {"bill events", ProcessBillEvents, ""}};
    for (const auto& read : reads) {
        // Starting counts of 0, 9 and 200 show the first counter is taken as it stands, even when
        // it is 0 or high.
        for (const uint8_t start : {uint8_t{0}, uint8_t{9}, uint8_t{200}}) {
            SCOPED_TRACE(std::string(read.name) + " at " + std::to_string(start));
            Reset();
            Reply(0, {start, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0});
            dev.eventCounterKnown = false;
            EXPECT_TRUE(read.process(b.cct, dev));
            EXPECT_EQ(status->shown, "Ready ");
            EXPECT_EQ(status->color, kGreen);
            EXPECT_EQ(event->shown, read.event);
            EXPECT_DOUBLE_EQ(b.cct.CreditTotal, 0);
            EXPECT_EQ(dev.lastEventCounter, start);
            EXPECT_TRUE(dev.eventCounterKnown);

            // Only the counter moves on by one, so the first pair (1, 0) is the one new event,
            // worth 1.00.
            dev.cmd.rxData[0] = static_cast<uint8_t>(start + 1);
            EXPECT_TRUE(read.process(b.cct, dev));
            EXPECT_DOUBLE_EQ(b.cct.CreditTotal, 1.0) << "the next read credits the new event";
        }
    }
}

// A NAK to an event read is no buffer: were it read as counter 0, the
// device would seem restarted and the events of the next read be lost.
// Nothing changes, and the next reply credits its events.
TEST_F(EventsTest, ANakToAnEventReadIsNoBuffer) {
    const struct {
        const char* name;
        bool (*process)(Cct&, DeviceRecord&);
    } reads[] = {{"credit events", ProcessCreditEvents}, {"bill events", ProcessBillEvents}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        Reset();
        // An empty buffer flagged by a NAK. The last count of 7, the status and the counter label
        // must all keep their values.
        Reply(7, {});
        dev.cmd.nakReceived = 1;
        EXPECT_TRUE(read.process(b.cct, dev));
        EXPECT_EQ(dev.lastEventCounter, 7);
        EXPECT_EQ(status->shown, "<status>");
        EXPECT_EQ(counter->shown, "<counter>");

        dev.cmd.nakReceived = 0;
        // Counter 7 to 9 is two events, (2, 0) and (1, 0), crediting 3.00 counted from the
        // unchanged last count.
        Reply(7, {9, 2, 0, 1, 0});
        EXPECT_TRUE(read.process(b.cct, dev));
        EXPECT_DOUBLE_EQ(b.cct.CreditTotal, 3.0);
        EXPECT_EQ(dev.lastEventCounter, 9);
    }
}

// Each set bit of registers 1 and 2 adds its text after BUSY, in register and bit order, and some
// bits also clear hopperReady. Power-up, and 0x80 in register 1 (payout disabled), keep
// hopperReady set but show the device disabled. Register 2's top bit and register 3's bits other
// than 0x20 add nothing.
TEST_F(EventsTest, HopperRegisters) {
    struct Row {
        const char* name;
        std::array<uint8_t, 3> registers;
        std::string text;
        bool ready; // hopperReady
        bool shownReady;
    } rows[] = {
        {"all clear", {0, 0, 0}, " ", true, true},
        {"power-up while busy", {0x40, 0, 0x20}, "BUSY Power-up ", true, false},
        {"payout disabled", {0x80, 0, 0}, "", true, false},
        {"absolute max current", {0x01, 0, 0}, "Absolute max current ", false, false},
        {"payout timeout", {0x02, 0, 0}, "Payout timeout ", false, false},
        {"motor reversed", {0x04, 0, 0}, "Motor reversed for jam ", true, true},
        {"opto fraud path block", {0x08, 0, 0}, "Opto fraud path block ", true, true},
        {"opto fraud short idle", {0x10, 0, 0}, "Opto fraud short idle ", false, false},
        {"opto fraud block", {0x20, 0, 0}, "Opto fraud block ", true, true},
        {"opto fraud short", {0, 0x01, 0}, "Opto Fraud short ", false, false},
        {"single coin payout", {0, 0x02, 0}, "Single coin payout ", true, true},
        {"use other hopper", {0, 0x04, 0}, "Use other hopper for payout ", false, false},
        {"opto fraud finger", {0, 0x08, 0}, "Opto fraud finger ", false, false},
        {"motor rev limit", {0, 0x10, 0}, "Motor rev limit ", false, false},
        {"ind coil fault", {0, 0x20, 0}, "Ind coil fault ", false, false},
        {"checksum error", {0, 0x40, 0}, "Checksum error ", false, false},
        {"register 2 top bit is not looked at", {0, 0x80, 0}, "", true, true},
        {"register 3 only busy counts", {0, 0, 0xDF}, "", true, true},
        {"busy alone", {0, 0, 0x20}, "BUSY ", true, true},
        {"in register order",
         {0x05, 0x06, 0x20},
         "BUSY Absolute max current Motor reversed for jam Single coin payout Use other hopper for "
         "payout ",
         false,
         false},
        {"everything",
         {0xFF, 0xFF, 0xFF},
         "BUSY Absolute max current Payout timeout Motor reversed for jam Opto fraud path block "
         "Opto fraud short idle Opto fraud block Power-up Opto Fraud short Single coin payout "
         "Use other hopper for payout Opto fraud finger Motor rev limit Ind coil fault Checksum "
         "error ",
         false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        // Starts each row from the opposite readiness, so every row proves the flag is written.
        dev.hopperReady = !row.ready;
        std::copy(row.registers.begin(), row.registers.end(), dev.statusBytes.begin());
        EXPECT_TRUE(ProcessHopperStatus(dev));
        EXPECT_EQ(event->shown, row.text);
        EXPECT_EQ(dev.hopperReady, row.ready);
        EXPECT_EQ(status->shown, row.shownReady ? "Ready" : "Disabled");
        EXPECT_EQ(status->color, row.shownReady ? kGreen : kDarkRed);
    }
}

// ---- text tables --------------------------------------------------------------

TEST(EventTexts, BillStatusTexts) {
    const char* texts[] = {
        "Master inhibit active",
        "Bill returned from escrow",
        "Invalid bill (validation fail)",
        "Invalid bill (transport problem)",
        "Inhibited bill (serial)",
        "Inhibited bill (Dip switch)",
        "Bill jammed in transport (unsafe)",
        "Bill jammed in stacker",
        "Bill pulled back",
        "Bill tamper",
        "Stacker ok",
        "Stacker removed",
        "Stacker inserted",
        "Stacker faulty",
        "Stacker full",
        "Stacker jammed",
        "Bill jammed in transport (safe)",
        "Opto fraud detected",
        "String fraud detected",
        "Anti-string mech faulty",
        "Barcode detected",
    };
    // Codes 0 to 20 have texts and every other byte gives "unknown error". Only code 0 sets the
    // re-enable request on the record.
    for (int code = 0; code <= 255; ++code) {
        DeviceRecord dev;
        EXPECT_EQ(BillStatusText(uint8_t(code), dev), code <= 20 ? texts[code] : "unknown error")
            << code;
        EXPECT_EQ(dev.reenableRequest, code == 0) << code;
    }
}

TEST(EventTexts, CoinErrorTexts) {
    const char* texts[] = {
        "Reject coin",
        "Inhibited coin",
        "Multiple window",
        "Wake-up timeout",
        "Validation timeout",
        "Credit sensor timeout",
        "Sorter opto timeout",
        "2nd close coin",
        "Accept gate not ready",
        "Credit sensor not ready",
        "Sorter not ready",
        "Reject coin not cleared",
        "Validation sensor not ready",
        "Credit sensor blocked",
        "Sorter opto blocked",
        "Credit sequence error",
        "Coin going backwards",
        "Coin too fast",
        "Coin too slow",
        "String detection",
        "DCE opto timeout",
        "DCE opto not seen",
        "Credit sensor too early",
        "Reject coin (seq)",
        "Reject slug",
        "Reject sensor blocked",
        "Games overload",
        "Max coin meter pulses exceeded",
        "Accept gate open not closed",
        "Accept gate closed not open",
        "Manifold opto timeout",
        "Manifold opto blocked",
    };
    // Codes 1 to 32 index the table, so code 1 is the first text. Codes 128 to 159 name the
    // inhibited coin type as code - 127, so 130 gives type 3. Codes 253 and 254 have their own
    // texts, and every other code gives empty text.
    for (int code = 0; code <= 255; ++code) {
        std::string expected;
        if (code >= 1 && code <= 32) expected = texts[code - 1];
        if (code >= 128 && code <= 159)
            expected = "Inhibited coin type " + std::to_string(code - 127);
        if (code == 253) expected = "Data block request";
        if (code == 254) expected = "Flight deck open";
        EXPECT_EQ(CoinErrorText(uint8_t(code)), expected) << code;
    }
}

} // namespace
} // namespace tellaro::test
