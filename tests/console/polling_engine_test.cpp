/*
 * Drives the polling engine one timer tick at a time against a fake bus, and checks the (address,
 * header) packets each tick sends, in order, together with what the host and the device records
 * show afterwards. Rig holds a Bench whose link the FakeBus serves, a FakeEngineHost that records
 * every call the engine makes on it, and the engine itself; Add puts a device on both the bus and
 * the device table. Tick makes one `tmrSystem_Timer` call and returns only the packets sent during
 * that call. Requests are set on device records or system flags before a tick, and the tests check
 * afterwards which were served and cleared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "cctalk/payout.h"
#include "console/polling_engine.h"
#include "fake_bus.h"

namespace tellaro::test {
namespace {

// Keeps every host call in its own vector in call order, so a test can check both what the engine
// asked for and how often.
class FakeEngineHost : public EngineHost {
public:
    std::vector<bool> timer; // every switch of the timer, in order
    std::vector<ControlEnableState> enableStates;
    std::vector<std::string> stopLabels;
    std::vector<std::string> stopped; // why polling stopped, each time
    void SetTimerEnabled(bool enabled) override { timer.push_back(enabled); }
    void SetControlEnableState(ControlEnableState state) override { enableStates.push_back(state); }
    void SetStopLabel(std::string_view text) override { stopLabels.emplace_back(text); }
    void PollingStopped(std::string_view why) override { stopped.emplace_back(why); }
    void ShowNoResponse(std::string_view text) override { noResponse.emplace_back(text); }
    std::vector<std::string> noResponse; // the status bar's word, each time
    // The timer counts as on only when it was switched at least once and the last switch enabled
    // it; a tick that never re-arms it leaves it off.
    bool TimerOn() const { return !timer.empty() && timer.back(); }
};

// Counts redraws so a test can tell which device window the engine refreshed.
class CountingWindow : public DeviceDisplay {
public:
    int updates = 0;
    void UpdateDisplay() override { ++updates; }
};

// (address, header) of one packet.
using Packet = std::pair<int, int>;

// A running system of fake devices, one tick at a time.
struct Rig {
    Bench b;
    FakeBus bus;
    FakeEngineHost host;
    PollingEngine engine;

    // Starts with the system running and no coin acceptor, so a bare rig polls only the device at
    // PollIndex.
    Rig() {
        bus.Serve(b.link);
        b.cct.RunFlag = true;
        b.cct.CoinAcceptorIndex = kNoCoinAcceptor;
        // Add hands out references into Devices; reserving room for 8 keeps them valid while up to
        // 8 devices are added, because a reallocation would move the records.
        b.cct.Devices.reserve(8); // records stay where Add left them
    }
    // Copying is removed; tests that need a fresh system build a new Rig in a loop instead.
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    DeviceRecord& Add(uint8_t address, std::string_view kind) {
        bus.Add(address, kind);
        DeviceRecord& d = b.cct.Devices.emplace_back();
        d.kind = kind;
        d.address = address;
        d.cmd.destAddress = address;
        // DeviceCount is kept equal to the table size after each Add, narrowed to uint8_t.
        b.cct.DeviceCount = static_cast<uint8_t>(b.cct.Devices.size());
        return d;
    }
    // An Orvex hopper with the seven denominations the tests address.
    DeviceRecord& AddOrvex(uint8_t address) {
        DeviceRecord& d = Add(address, kind::OrvexHopper);
        d.denomCount = 7;
        d.denomValues = {5, 10, 20, 50, 100, 200, 500};
        // Each of the seven denominations starts at level 9, routed to "Cashbox", with pay and
        // float counts of 1, so a test can see which of these a tick rewrites.
        d.denomLevels.assign(7, 9);
        d.denomRoutes.assign(7, "Cashbox");
        d.payCounts.assign(7, 1);
        d.floatCounts.assign(7, 1);
        return d;
    }
    // The packets one tick sent.
    std::vector<Packet> Tick() {
        // Notes where the link's record stood before the tick, so only this tick's packets are
        // returned; the first transmitted byte is taken as the header, and `at(0)` throws on an
        // empty frame.
        const std::size_t from = b.link.sent.size();
        tmrSystem_Timer(b.cct, engine, host);
        std::vector<Packet> out;
        for (std::size_t i = from; i < b.link.sent.size(); ++i)
            out.emplace_back(b.link.sent[i].destAddress, b.link.sent[i].tx.at(0));
        return out;
    }
};

// Combines the gtest fixture with one Rig; table-driven tests build a separate Rig for each case
// instead.
struct EngineTest : ::testing::Test, Rig {};

TEST_F(EngineTest, OneTickServesEveryRequestInItsStepAndOrder) {
    // The current device (position 0) carries every request that is served
    // for the current device only; the hopper those served for every device.
    DeviceRecord& note = Add(10, kind::NotePayout);
    Add(2, kind::CoinAcceptor);
    DeviceRecord& hopper = Add(3, kind::Payout);
    // Index 1 is the device at address 2; PayRowCount 1 gives the hopper a system pay row, which
    // is why this tick reports a control enable state while the rotation test, with no pay rows,
    // reports none.
    b.cct.CoinAcceptorIndex = 1;
    b.cct.PayRowCount = 1;

    note.reenableRequest = true;
    note.billToCashboxRequest = true;
    note.denomCount = 1;
    note.denomValues = {100};
    note.denomLevels = {0};
    note.refreshLevelsRequest = true;
    note.emptyRequest = true;
    note.barcodeState = barcode::InEscrow;
    note.stackRequest = true;
    note.resetRequest = true;
    note.stopRequest = true;
    hopper.coinsToPay = 4;
    b.cct.SystemPayRequest = true;
    b.cct.SystemCashboxRequest = true;
    hopper.payoutRequest = true;
    hopper.floatRequest = true;
    hopper.floatByDenomRequest = true;
    hopper.emptyRequest = true;

    // The list fixes the order of steps within one tick: the current device's requests and the
    // hopper's system and pay requests interleave step by step, then comes the coin acceptor's
    // poll, and the current device's poll comes last.
    EXPECT_EQ(Tick(), (std::vector<Packet>{
                          {10, 231},
                          {10, 228}, // re-enable the current device
                          {3, 167},  // system pay
                          {3, 39},   // system cashbox
                          {10, 31},  // bill to cashbox
                          {3, 22},   // payout
                          {10, 26},  // level refresh
                          {3, 23},   // float
                          {10, 24},  // empty, in table order...
                          {3, 33},
                          {3, 24},   // ...after the float by denomination
                          {10, 129}, // barcode
                          {10, 154}, // bill in escrow stacked
                          {10, 1},   // reset
                          {10, 172}, // emergency stop
                          {2, 229},  // the coin acceptor's poll
                          {10, 159}, // the current device's poll
                      }));
    // The timer is switched off when the tick starts and on again at its end.
    EXPECT_EQ(host.timer.front(), false);
    EXPECT_TRUE(host.TimerOn());
    EXPECT_EQ(host.enableStates, std::vector{ControlEnableState::Idle});
    EXPECT_EQ(host.stopLabels, (std::vector<std::string>{"", "0"}));
    EXPECT_TRUE(host.stopped.empty()) << "polling goes on";
    // The current device was index 0 and the coin acceptor is index 1, so the next turn moves past
    // 1 to 2; the acceptor is polled every tick anyway.
    EXPECT_EQ(engine.PollIndex, 2) << "the coin acceptor's turn is skipped";
    for (const DeviceRecord& d : b.cct.Devices) {
        EXPECT_FALSE(d.reenableRequest || d.billToCashboxRequest || d.refreshLevelsRequest ||
                     d.emptyRequest || d.stackRequest || d.resetRequest || d.stopRequest ||
                     d.payoutRequest || d.floatRequest || d.floatByDenomRequest);
        EXPECT_EQ(d.barcodeState, barcode::None);
    }
    EXPECT_FALSE(b.cct.SystemPayRequest || b.cct.SystemCashboxRequest);
    // The system pay leaves coinsToPay at 4 and does not count it down.
    EXPECT_EQ(hopper.coinsToPay, 4) << "the pay window sets it anew";
    EXPECT_TRUE(b.op.messages.empty());
}

// polledPerTick lists, for each tick in turn, the addresses polled in order.
struct RotationCase {
    const char* name;
    std::vector<std::string_view> kinds; // at addresses 2, 3, 4, ...
    int16_t coinAcceptor;                // 255: none
    int16_t startIndex;
    std::vector<std::vector<int>> polledPerTick;
};

TEST_F(EngineTest, TheDevicesTakeTurnsAndTheCoinAcceptorIsPolledEveryTick) {
    const std::string_view ca = kind::CoinAcceptor, np = kind::NotePayout;
    // Worked example, "coin acceptor first": the devices are at addresses 2, 3 and 4, and the
    // acceptor is index 0, so every tick polls 2 first; starting at index 0 the acceptor is also
    // the current device ({2, 2}), then 3 and 4 follow, then 2 again. In "between" and "last" the
    // current device steps over the acceptor, and a start index of 5 on a two-device table polls 2
    // and then 3.
    const RotationCase cases[] = {
        {"one device", {np}, 255, 0, {{2}, {2}, {2}}},
        {"no coin acceptor", {np, np}, 255, 0, {{2}, {3}, {2}}},
        {"coin acceptor first", {ca, np, np}, 0, 0, {{2, 2}, {2, 3}, {2, 4}, {2, 2}}},
        {"coin acceptor between", {np, ca, np}, 1, 0, {{3, 2}, {3, 4}, {3, 2}}},
        {"coin acceptor last", {np, np, ca}, 2, 0, {{4, 2}, {4, 3}, {4, 2}}},
        {"index beyond a smaller table", {np, np}, 255, 5, {{2}, {3}}},
    };
    // Each case gets a fresh Rig, so the poll index and bus scripts do not carry over.
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            rig.Add(static_cast<uint8_t>(2 + i), c.kinds[i]);
        rig.b.cct.CoinAcceptorIndex = c.coinAcceptor;
        rig.engine.PollIndex = c.startIndex;
        for (const std::vector<int>& expected : c.polledPerTick) {
            std::vector<int> polled;
            for (const Packet& p : rig.Tick()) polled.push_back(p.first);
            EXPECT_EQ(polled, expected);
            EXPECT_TRUE(rig.host.TimerOn());
            EXPECT_TRUE(rig.host.enableStates.empty()) << "no pay rows: no system pay window";
            EXPECT_GE(rig.engine.PollIndex, 0);
            // After every tick PollIndex lies inside the device table.
            EXPECT_LT(rig.engine.PollIndex, static_cast<int16_t>(c.kinds.size()));
        }
    }
}

// A system pay or cashbox request refused with a NAK says so in the
// hopper's event label; an acknowledged one leaves the label alone.
TEST_F(EngineTest, ASystemPayNakIsShownInTheHoppersEventLabel) {
    // Three combinations: pay refused, cashbox refused, and pay acknowledged.
    for (const auto& [cashbox, nak] : {std::pair{false, true}, {true, true}, {false, false}}) {
        SCOPED_TRACE(std::string(cashbox ? "cashbox" : "pay") + (nak ? ", NAK" : ", ACK"));
        Rig rig;
        // The note device at index 0 is current this tick, so the hopper gets only the system
        // request and `front()` is that request.
        rig.Add(2, kind::NotePayout); // polled this tick, not the hopper
        DeviceRecord& hopper = rig.Add(3, kind::Payout);
        auto label = std::make_shared<RecordingLabel>("before");
        hopper.eventLabel = label;
        hopper.coinsToPay = 2;
        (cashbox ? rig.b.cct.SystemCashboxRequest : rig.b.cct.SystemPayRequest) = true;
        const uint8_t header = cashbox ? 39 : 167;
        if (nak) rig.bus[3].OnHeader(header, NakReply());
        EXPECT_EQ(rig.Tick().front(), Packet(3, header));
        EXPECT_EQ(label->shown, nak ? "PAYOUT NAK RESPONSE" : "before");
        // The hopper's own status poll, the next tick, leaves a NAK told.
        EXPECT_EQ(rig.Tick().back(), Packet(3, 166));
        EXPECT_EQ(label->shown, nak ? "PAYOUT NAK RESPONSE" : " ");
    }
}

// A secured dispense whose pump goes unanswered was not sent: the hopper's
// event label says so, and keeps it past the status poll.
TEST_F(EngineTest, ADispenseLostBeforeItWasSentIsToldInTheEventLabel) {
    PassThroughCiphers ciphers;
    // Ciphers are set because this security level pumps and keys before it sends a payout.
    b.cct.env.ciphers = &ciphers;
    DeviceRecord& hopper = Add(3, kind::Payout);
    hopper.securityLevel = level::Ztr11; // pump and cipher key first
    auto events = std::make_shared<RecordingLabel>();
    auto status = std::make_shared<RecordingLabel>();
    hopper.eventLabel = events;
    hopper.statusLabel = status;
    hopper.coinsToPay = 2;
    b.cct.SystemPayRequest = true;
    // Header 161 gets no reply, so the tick stops before the pay packet 167; the tooltip names
    // cc_PUMP_RNG as the unanswered exchange.
    bus[3].OnHeader(161, std::nullopt);
    const std::vector<Packet> sent = Tick();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), Packet(3, 167)), 0);
    EXPECT_EQ(events->shown, kPayoutNotSentBrief) << "a notice that fits the row";
    EXPECT_EQ(events->toolTip, "No response to cc_PUMP_RNG");
    // The held-notice flag is checked directly as well as the label text.
    EXPECT_TRUE(hopper.payoutNoticeHeld);
    EXPECT_EQ(status->shown, "Ready") << "the hopper answers its poll";
    EXPECT_TRUE(b.op.messages.empty());
}

TEST_F(EngineTest, WithoutRunFlagATickIsNotArmedAgain) {
    Add(2, kind::NotePayout);
    b.cct.RunFlag = false;
    EXPECT_EQ(Tick(), (std::vector<Packet>{{2, 159}}));
    // Exactly one timer switch, to off: without RunFlag the tick still polls the device but does
    // not arm the timer again.
    EXPECT_EQ(host.timer, std::vector<bool>{false});
}

TEST_F(EngineTest, PayoutTestSetsLevelsAndRoutesRefreshesItsOwnWindowAndPays) {
    DeviceRecord& d = AddOrvex(4);
    auto other = std::make_shared<CountingWindow>();
    auto window = std::make_shared<CountingWindow>();
    b.cct.DeviceWindows = {other, window};
    // windowIndex 1 picks the second entry of DeviceWindows, so only `window` should be redrawn.
    d.windowIndex = 1;
    d.payoutTestRequest = true;

    // 7 level writes, 8 routes, 1 level write, 7 reads, 1 pay and 1 poll make 26 packets; since
    // the link record starts empty, index 14 is the repeated route of denomination 5 and index 15
    // is the level write at 6.
    std::vector<Packet> expected;
    for (int j = 0; j < 7; ++j) expected.emplace_back(4, 27); // level 0 each
    for (int j = 0; j < 8; ++j) expected.emplace_back(4, 20); // route each, then 5 again
    expected.emplace_back(4, 27);                             // level 20 at 6
    for (int j = 0; j < 7; ++j) expected.emplace_back(4, 26); // levels read back
    expected.emplace_back(4, 32);                             // pay by denomination
    expected.emplace_back(4, 29);                             // poll
    EXPECT_EQ(Tick(), expected);
    EXPECT_FALSE(d.payoutTestRequest);
    EXPECT_GE(window->updates, 1);
    EXPECT_EQ(other->updates, 0) << "another device's window";
    // The total of 20 equals the only non-zero pay count, that of denomination 6.
    EXPECT_EQ(d.payCountTotal, 20);
    EXPECT_EQ(d.payCounts, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 20}));
    // Denomination 5 routed to payout once more, then denomination 6 at 20.
    EXPECT_EQ(b.link.sent[14].tx, (std::vector<uint8_t>{20, 0, 200, 0, 0, 0}));
    EXPECT_EQ(b.link.sent[15].tx, (std::vector<uint8_t>{27, 244, 1, 0, 0, 20, 0}));
}

// Every text set on a label, in order.
class HistoryLabel : public LabelRef {
public:
    // Unlike a label that keeps one text, every setText is kept, so a test can count how often "No
    // response" was written.
    std::vector<std::string> shown;
    void setText(std::string_view t) override { shown.emplace_back(t); }
    // Reports the latest text, or an empty string when none was set.
    std::string text() const override { return shown.empty() ? "" : shown.back(); }
    void setForeColor(Color) override {}
    std::string toolTip;
    void setToolTip(std::string_view t) override { toolTip = t; }
};

// silentHeader is the one header the bus leaves unanswered at silentAddress; `request` sets up the
// step before the tick, and `check` may be null.
struct SilentStepCase {
    const char* name;
    int silentAddress;
    uint8_t silentHeader;
    const char* label; // of the unanswered exchange
    std::function<void(Rig&, DeviceRecord&)> request;
    std::function<void(Rig&, DeviceRecord&)> check; // what stays after the tick
};

// No message box holds the tick: the silent device's row and the status bar
// say which exchange went unanswered, the rest of the tick is served, and
// the timer is armed again. A device that answers its poll later in the
// same tick shows its status again.
TEST_F(EngineTest, AStepThatGetsNoReplyIsToldInTheRowAndTheTickGoesOn) {
    const SilentStepCase cases[] = {
        {"emergency stop", 4, 172, " ", [](Rig&, DeviceRecord& d) { d.stopRequest = true; },
         [](Rig& t, DeviceRecord& d) {
             EXPECT_FALSE(d.stopRequest);
             // The label here is " ", so the status bar text becomes "No response to  " followed
             // by the device name.
             EXPECT_EQ(t.host.stopLabels, std::vector<std::string>{""})
                 << "the stop label stays empty";
         }},
        {"reset", 4, 1, "cc_RESET_DEVICE", [](Rig&, DeviceRecord& d) { d.resetRequest = true; },
         [](Rig&, DeviceRecord& d) { EXPECT_FALSE(d.resetRequest); }},
        {"bill route", 4, 154, "cc_ROUTE_BILL",
         [](Rig&, DeviceRecord& d) { d.stackRequest = true; },
         [](Rig&, DeviceRecord& d) { EXPECT_FALSE(d.stackRequest); }},
        {"barcode read", 4, 129, "cc_READ_BARCODE_DATA",
         [](Rig&, DeviceRecord& d) { d.barcodeState = barcode::Stacked; },
         [](Rig&, DeviceRecord& d) {
             // An unanswered barcode read keeps its state instead of clearing it.
             EXPECT_EQ(d.barcodeState, barcode::Stacked) << "read again at its next turn";
         }},
        // A test sets levels and pays: unanswered, it is not run again unasked.
        {"payout test", 4, 20, "cc_SET_ROUTING",
         [](Rig&, DeviceRecord& d) { d.payoutTestRequest = true; },
         [](Rig&, DeviceRecord& d) { EXPECT_FALSE(d.payoutTestRequest); }},
        {"cashbox test", 4, 27, "cc_SET_VALUE_AMOUNT",
         [](Rig&, DeviceRecord& d) { d.cashboxTestRequest = true; },
         [](Rig&, DeviceRecord& d) { EXPECT_FALSE(d.cashboxTestRequest); }},
        {"level refresh", 4, 26, "cc_GET_VALUE_AMOUNT",
         [](Rig&, DeviceRecord& d) { d.refreshLevelsRequest = true; }, nullptr},
        {"coin acceptor poll", 2, 229, "cc_READ_BUFFERED_CREDIT_ERROR", [](Rig&, DeviceRecord&) {},
         nullptr},
        {"current device poll", 4, 29, "cc_REQUEST_STATUS", [](Rig&, DeviceRecord&) {}, nullptr},
    };
    // Layout: the acceptor is at 2 (index 0), the Orvex hopper at 4 (index 1, current because
    // PollIndex is 1), and a note payout at 5; one tick polls the acceptor, serves and polls the
    // Orvex, and moves PollIndex to 2.
    for (const SilentStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        DeviceRecord& acceptor = rig.Add(2, kind::CoinAcceptor);
        rig.AddOrvex(4);
        rig.Add(5, kind::NotePayout);
        rig.b.cct.CoinAcceptorIndex = 0;
        rig.engine.PollIndex = 1;
        DeviceRecord& d = rig.b.cct.Devices[1];
        auto acceptorRow = std::make_shared<HistoryLabel>();
        auto orvexRow = std::make_shared<HistoryLabel>(); // a device window: no status label
        acceptor.statusLabel = acceptorRow;
        d.eventLabel = orvexRow;
        // The address is narrowed to index the fake bus by uint8_t.
        rig.bus[static_cast<uint8_t>(c.silentAddress)].OnHeader(c.silentHeader, std::nullopt);
        c.request(rig, d);

        const std::vector<Packet> sent = rig.Tick();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), Packet(4, 29)) << "the current device is polled all the same";
        // Off then on: an unanswered step does not keep the timer from being armed again.
        EXPECT_EQ(rig.host.timer, (std::vector<bool>{false, true}));
        EXPECT_EQ(rig.engine.PollIndex, 2);
        EXPECT_TRUE(rig.b.op.messages.empty()) << "no message box";
        EXPECT_TRUE(rig.host.stopped.empty());
        const std::string told = std::string("No response to ") + c.label;
        const bool acceptorSilent = c.silentAddress == 2;
        const DeviceRecord& silent = acceptorSilent ? acceptor : d;
        const std::string name =
            acceptorSilent ? "Coin Acceptor at address 2" : "ORVEX_HOPPER at address 4";
        ASSERT_FALSE(rig.host.noResponse.empty());
        EXPECT_EQ(rig.host.noResponse.front(), told + " from " + name);
        const auto& row = acceptorSilent ? acceptorRow->shown : orvexRow->shown;
        ASSERT_FALSE(row.empty());
        // The silent device's row gets "No response" exactly once, with the full unanswered
        // exchange in its tooltip.
        EXPECT_EQ(std::count(row.begin(), row.end(), "No response"), 1);
        EXPECT_EQ((acceptorSilent ? acceptorRow : orvexRow)->toolTip, told);
        // The flag stays set only when the poll itself went unanswered; if another step was
        // silent, the device's own poll later in the tick answers, and the status bar's last word
        // is then empty.
        const bool pollSilent = c.silentHeader == 229 || c.silentHeader == 29;
        EXPECT_EQ(silent.noResponseShown, pollSilent) << "a device that answered its poll";
        if (!pollSilent) {
            EXPECT_EQ(rig.host.noResponse.back(), "") << "every device answers";
        }
        if (c.check) c.check(rig, d);
    }
}

// Once a silent device answers, its row shows what it showed before, where
// the poll writes nothing there (a coin credit), or what the poll writes;
// however many exchanges in a row it missed. The status bar names a device
// still silent until every device answers.
TEST_F(EngineTest, ADeviceThatAnswersAgainShowsItsStatusAgain) {
    // The hopper is index 0 and the acceptor index 1, so the hopper is the current device every
    // tick and the acceptor is polled first.
    DeviceRecord& hopper = Add(3, kind::Payout);
    DeviceRecord& acceptor = Add(2, kind::CoinAcceptor);
    b.cct.CoinAcceptorIndex = 1;
    // Channel 1 is worth 10 and the event counter counts as already read, so the reply scripted
    // later is taken as a credit; CreditTotal then ends at 0.10.
    acceptor.channelValues[0] = 10;
    acceptor.eventCounterKnown = true; // read at counter 0 before
    auto acceptorRow = std::make_shared<HistoryLabel>();
    auto hopperRow = std::make_shared<HistoryLabel>();
    acceptor.statusLabel = acceptorRow;
    hopper.statusLabel = hopperRow;
    // "Ready " with its trailing space is the text that must come back once the acceptor answers.
    acceptorRow->setText("Ready ");
    // Both the acceptor's poll and the hopper's test go unanswered.
    bus[2].OnHeader(229, std::nullopt);
    bus[3].OnHeader(163, std::nullopt);
    Tick();
    Tick(); // both silent a second time in a row
    EXPECT_EQ(acceptorRow->text(), "No response");
    EXPECT_EQ(acceptorRow->toolTip, "No response to cc_READ_BUFFERED_CREDIT_ERROR");
    EXPECT_EQ(hopperRow->text(), "No response");
    EXPECT_EQ(hopperRow->toolTip, "No response to cc_TEST_HOPPER");
    // With both silent, the status bar ends on the later silent exchange in the tick, the
    // hopper's.
    EXPECT_EQ(host.noResponse.back(), "No response to cc_TEST_HOPPER from Payout at address 3");

    // The hopper answers while the acceptor, polled first, is still silent.
    bus[3].OnHeader(163, DataReply({0, 0, 0}));
    Tick();
    EXPECT_EQ(hopperRow->text(), "Ready");
    // Once the hopper answers, the bar goes back to naming the acceptor, which is still silent.
    EXPECT_EQ(host.noResponse.back(),
              "No response to cc_READ_BUFFERED_CREDIT_ERROR from Coin Acceptor at address 2");

    bus[2].OnHeader(229, DataReply({1, 1, 1}));
    Tick();
    // A credit reply writes nothing to the status label, so the text from before the silence is
    // restored.
    EXPECT_EQ(acceptorRow->text(), "Ready ") << "a credit leaves the status as it was";
    EXPECT_NEAR(b.cct.CreditTotal, 0.10, 1e-9);
    EXPECT_EQ(host.noResponse.back(), "");
    EXPECT_TRUE(b.op.messages.empty());
    EXPECT_TRUE(host.TimerOn());
}

// A reply that fails its checks is no silence: polling stops as before.
TEST_F(EngineTest, APollWhoseReplyFailsItsChecksEndsTheTick) {
    // A CC4 bill validator with ciphering on gets a three-byte reply to header 18; unlike silence,
    // this ends the tick: the timer is only switched off, one stop reason is given, and nothing
    // goes to the status bar.
    DeviceRecord& d = Add(41, kind::BillValidator);
    d.interfaceCode = iface::CC4;
    d.cmd.desEnabled = 1;
    PassThroughCiphers ciphers;
    b.cct.env.ciphers = &ciphers;
    bus[41].OnHeader(18, DataReply({1, 2, 3}));
    Tick();
    EXPECT_EQ(host.timer, std::vector<bool>{false});
    EXPECT_EQ(host.stopped, std::vector<std::string>{
                                "Polling stopped: cc_CC4_GET_STATUS to Bill Validator at address "
                                "41 did not succeed. Halt, then Run, to poll again."});
    EXPECT_TRUE(host.noResponse.empty());
}

// Both validators' note requests are served in one tick in table order, whichever device is
// current.
TEST_F(EngineTest, NoteRequestsOfEveryDeviceAreServedInTableOrderInOneTick) {
    PassThroughCiphers ciphers;
    b.cct.env.ciphers = &ciphers;
    DeviceRecord& first = Add(40, kind::BillValidator);
    DeviceRecord& second = Add(41, kind::BillValidator);
    auto firstBox = std::make_shared<RecordingBox>();
    auto secondBox = std::make_shared<RecordingBox>();
    first.eventBox = firstBox;
    second.eventBox = secondBox;
    first.billsToPay = 3;
    second.billsToPay = 1;
    second.billToCashboxRequest = true;
    // Device 41 NAKs both its dispense and its cashbox request; each NAK entry follows its request
    // entry in that device's own box.
    bus[41].OnHeader(28, ScriptedReply{kReplyReceived, kHeaderNak, {}});
    bus[41].OnHeader(31, ScriptedReply{kReplyReceived, kHeaderNak, {}});

    std::vector<Packet> dispenses;
    for (const Packet& p : Tick())
        if (p.second == 28 || p.second == 31) dispenses.push_back(p);
    EXPECT_EQ(dispenses, (std::vector<Packet>{{40, 28}, {41, 28}, {41, 31}}));
    EXPECT_EQ(firstBox->entries(),
              (std::vector<EventEntry>{{"Bill Dispense request", "3 bill(s)"}}));
    EXPECT_EQ(secondBox->entries(), (std::vector<EventEntry>{{"Bill Dispense request", "1 bill(s)"},
                                                             {"NAK RESPONSE", "Bill payout!!"},
                                                             {"Bill cashbox request", " "},
                                                             {"NAK RESPONSE", "Bill to cashbox"}}));
    // The bill counts and the cashbox flag are cleared even after a NAK.
    EXPECT_EQ(first.billsToPay, 0);
    EXPECT_EQ(second.billsToPay, 0);
    EXPECT_FALSE(second.billToCashboxRequest);
}

// `request` is a pointer to the flag to set; `headers` are the commands the test sends before the
// poll.
struct ShortTestCase {
    const char* name;
    std::string_view kind;
    int held; // denominations in the device's table
    bool DeviceRecord::*request;
    std::vector<int> headers; // the test's commands, before the poll
    std::vector<EventEntry> entries;
};

TEST_F(EngineTest, TestsSkipWhatTheDeviceDoesNotHoldAndSayWhat) {
    // Three denominations give three level writes, three routes and three reads with no pay,
    // because there is no 7th; five give five of each, then header 33.
    const std::vector<int> three = {27, 27, 27, 20, 20, 20, 26, 26, 26};
    const std::vector<int> five = {27, 27, 27, 27, 27, 20, 20, 20, 20, 20, 26, 26, 26, 26, 26, 33};
    // The Payout and BillValidator kinds are skipped even with denominations in their tables; the
    // Orvex payout is skipped only because it holds none.
    const ShortTestCase cases[] = {
        {"payout test on a coin hopper",
         kind::Payout,
         1,
         &DeviceRecord::payoutTestRequest,
         {},
         {{"PAYOUT TEST", "No denominations on this device: test skipped"}}},
        {"reset values on a bill validator",
         kind::BillValidator,
         4,
         &DeviceRecord::resetValuesRequest,
         {},
         {{"RESET VALUES", "No denominations on this device: test skipped"}}},
        {"cashbox test on an Orvex device without denominations",
         kind::OrvexPayout,
         0,
         &DeviceRecord::cashboxTestRequest,
         {},
         {{"CASHBOX TEST", "No denominations on this device: test skipped"}}},
        {"payout test on three denominations",
         kind::OrvexHopper,
         3,
         &DeviceRecord::payoutTestRequest,
         three,
         {{"PAYOUT TEST", "No 7th denomination: nothing paid out"}}},
        {"cashbox test on five denominations",
         kind::OrvexHopper,
         5,
         &DeviceRecord::cashboxTestRequest,
         five,
         {{"CASHBOX TEST", "No 6th denomination: its level is not set"}}},
        {"reset values on three denominations",
         kind::OrvexPayout,
         3,
         &DeviceRecord::resetValuesRequest,
         three,
         {}},
    };
    for (const ShortTestCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        DeviceRecord& d = rig.Add(4, c.kind);
        const auto n = static_cast<std::size_t>(c.held);
        d.denomCount = static_cast<int16_t>(c.held);
        d.denomValues.assign(n, 100);
        d.denomLevels.assign(n, 9);
        d.denomRoutes.assign(n, "Cashbox");
        d.payCounts.assign(n, 1);
        d.floatCounts.assign(n, 1);
        auto box = std::make_shared<RecordingBox>();
        d.eventBox = box;
        d.*c.request = true;

        std::vector<int> headers;
        for (const Packet& p : rig.Tick()) headers.push_back(p.second);
        // The test's commands, then only the device's poll.
        ASSERT_GE(headers.size(), c.headers.size());
        EXPECT_EQ(std::vector<int>(headers.begin(), headers.begin() + c.headers.size()), c.headers);
        for (std::size_t i = c.headers.size(); i < headers.size(); ++i)
            EXPECT_TRUE(headers[i] != 27 && headers[i] != 20 && headers[i] != 26 &&
                        headers[i] != 32 && headers[i] != 33)
                << "header " << headers[i];
        EXPECT_EQ(box->entries(), c.entries);
        EXPECT_FALSE(d.*c.request) << "the request is served";
        EXPECT_TRUE(rig.host.TimerOn());
        EXPECT_TRUE(rig.b.op.messages.empty());
        // Where a test ran, every denomination held is rerouted from the "Cashbox" set above to
        // "Payout".
        if (!c.headers.empty()) {
            for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(d.denomRoutes[j], "Payout") << j;
        }
    }
}

TEST_F(EngineTest, EscrowedNoteRouteCodeDependsOnTheInterface) {
    // The expected second byte of the stack packet: 2 for CC1, 1 for CC4 and for CCT.
    const std::pair<std::string_view, uint8_t> cases[] = {{"CC1", 2}, {"CC4", 1}, {"CCT", 1}};
    for (const auto& [interfaceCode, code] : cases) {
        SCOPED_TRACE(interfaceCode);
        Rig rig;
        DeviceRecord& d = rig.Add(7, kind::BillValidator);
        d.interfaceCode = interfaceCode;
        d.stackRequest = true;
        rig.Tick();
        ASSERT_FALSE(rig.b.link.sent.empty());
        // The stack is the first packet of the tick, before any poll.
        EXPECT_EQ(rig.b.link.sent[0].tx, (std::vector<uint8_t>{154, code}));
    }
}

struct AckCase {
    const char* name;
    uint8_t level;
    bool floatRequest; // else a payout request
    std::optional<ScriptedReply> reply;
    std::vector<EventEntry> entries;
    // Non-zero only where an acknowledged reply carries an event number.
    int eventCounter = 0; // lastEventCounter afterwards
};

// Builds the REPLY LOST text for the named command, which is not resent.
std::string LostText(const std::string& label) {
    return label + " was sent once; its reply was lost and it is not sent again. The next status "
                   "poll shows what was paid";
}

TEST_F(EngineTest, PayoutRepliesGiveNakOrAckEntriesByLevel) {
    // At level 0 only a NAK is logged; at level 1 an ACK is logged too, and a float ACK carrying 7
    // logs "Event number: 7" and sets the counter to 7. No reply at either level gives REPLY LOST.
    const AckCase cases[] = {
        {"NAK at level 0",
         0,
         false,
         ScriptedReply{kReplyReceived, kHeaderNak, {3}},
         {{"NAK RESPONSE", PayoutNakText(3)}}},
        {"ACK at level 0", 0, false, DataReply({}), {}},
        {"ACK at level 1", 1, false, DataReply({}), {{"REQUEST ACK", ""}}},
        {"NAK at level 1",
         1,
         false,
         ScriptedReply{kReplyReceived, kHeaderNak, {255}},
         {{"NAK RESPONSE", "REQ_STATUS_OK"}}},
        {"float ACK at level 1", 1, true, DataReply({7}), {{"REQUEST ACK", "Event number: 7"}}, 7},
        // A lost reply is no acknowledgement.
        {"no reply at level 0",
         0,
         false,
         std::nullopt,
         {{"REPLY LOST", LostText("cc_PAYOUT_AMOUNT")}}},
        {"no reply at level 1",
         1,
         false,
         std::nullopt,
         {{"REPLY LOST", LostText("cc_PAYOUT_AMOUNT")}}},
        {"float no reply at level 1",
         1,
         true,
         std::nullopt,
         {{"REPLY LOST", LostText("cc_FLOAT_AMOUNT")}}},
    };
    for (const AckCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        DeviceRecord& d = rig.Add(3, kind::Payout);
        auto box = std::make_shared<RecordingBox>();
        d.eventBox = box;
        d.securityLevel = c.level;
        (c.floatRequest ? d.floatRequest : d.payoutRequest) = true;
        // Scripts the reply to the float header 23 or the payout header 22; nullopt leaves it
        // unanswered.
        rig.bus[3].OnHeader(c.floatRequest ? 23 : 22, c.reply);
        rig.Tick();
        EXPECT_EQ(box->entries(), c.entries);
        EXPECT_EQ(d.lastEventCounter, c.eventCounter);
    }
}

// A request refused before anything went out leaves the device's previous
// reply in its record: neither an acknowledgement nor a NAK may be read from
// it, and the event counter stays.
TEST_F(EngineTest, ARequestRefusedBeforeSendingWritesNoAckAndKeepsTheEventCounter) {
    struct Case {
        const char* name;
        bool DeviceRecord::*request;
        uint8_t level;
        std::size_t denominations; // 43 do not fit one packet at level 0
    } cases[] = {
        {"payout at ZTR 1-3", &DeviceRecord::payoutRequest, 32, 1},
        {"float at ZTR 2-1", &DeviceRecord::floatRequest, 128, 1},
        {"pay by denomination at ZTR 1-3", &DeviceRecord::payByDenomRequest, 32, 1},
        {"float by denomination, too long", &DeviceRecord::floatByDenomRequest, 0, 43},
        {"pay by denomination, too long", &DeviceRecord::payByDenomRequest, 0, 43},
    };
    for (const Case& c : cases) {
        // Each case runs after a previous NAK and after a previous ACK, so neither earlier result
        // may show in the entry.
        for (uint8_t previousNak : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + (previousNak ? " after a NAK" : " after an ACK"));
            Rig rig;
            DeviceRecord& d = rig.Add(3, kind::OrvexHopper);
            auto box = std::make_shared<RecordingBox>();
            d.eventBox = box;
            d.securityLevel = c.level;
            d.denomCount = static_cast<int16_t>(c.denominations);
            d.denomValues.assign(c.denominations, 100);
            d.payCounts.assign(c.denominations, 1);
            d.floatCounts.assign(c.denominations, 1);
            d.payCountTotal = static_cast<int32_t>(c.denominations);
            // What the device's last exchange left.
            d.cmd.rxData[0] = 9;
            d.cmd.rxLength = 1;
            d.cmd.nakReceived = previousNak;
            d.lastEventCounter = 4;
            d.*c.request = true;

            // No payout, float or by-denomination header goes out.
            for (const Packet& p : rig.Tick())
                EXPECT_TRUE(p.second != 22 && p.second != 23 && p.second != 32 && p.second != 33)
                    << "header " << p.second;
            const std::vector<EventEntry> entries = box->entries();
            // Exactly one entry, "PAYOUT NOT SENT", and the event counter keeps its earlier 4.
            ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
            EXPECT_EQ(entries[0].title, "PAYOUT NOT SENT");
            EXPECT_EQ(d.lastEventCounter, 4);
            EXPECT_FALSE(d.*c.request);
        }
    }
}

} // namespace
} // namespace tellaro::test
