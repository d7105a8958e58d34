/*
 * Checks the system pay window: loading its rows from the row list, sizing its frames to the row
 * count, Pay filing quantities for the next tick, quantity limits, the run state, the totals,
 * mouse actions on the row labels and bindings that outlive the window. Each test builds a
 * PayBench, adds devices whose fake replies are scripted by header, and opens the window; opening
 * polls each row device once. The test then drives the widgets and reads back labels, the shared
 * state in b.cct and the packets on the fake link. PayHost lets one tmrSystem_Timer tick run
 * against the window, so a test can see what Pay leaves for the polling engine to send.
 */
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "cctalk/polling.h"
#include "console/polling_engine.h"
#include "pay_bench.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro::test {
namespace {

// QLabel draws its text in the WindowText role, so this is the colour the operator sees.
QColor TextColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

// The main window's part in a tick, handed to the system pay window.
class PayHost : public EngineHost {
public:
    // Only the enable state and the stop label reach the window; the timer, stop and no-response
    // callbacks do nothing here, so a tick cannot stop or reschedule itself.
    explicit PayHost(frmSystemPay& window) : window_(window) {}
    void SetTimerEnabled(bool) override {}
    void SetControlEnableState(ControlEnableState state) override {
        window_.SetControlEnableState(state);
    }
    void SetStopLabel(std::string_view text) override { window_.SetStopText(ToQString(text)); }
    void PollingStopped(std::string_view) override {}
    void ShowNoResponse(std::string_view) override {}

private:
    frmSystemPay& window_;
};

// ---- load ---------------------------------------------------------------------

// Devices without a row (an Orvex hopper, a note recycler) stand first in the
// table; each row must show, bind and poll the device the row list names.
TEST(SystemPayLoad, EachRowShowsBindsAndPollsTheDeviceTheRowListNames) {
    PayBench t;
    // Devices added with row false enter the table but not the row list, so row 0 names table
    // index 2, not index 0.
    t.Add("ORVEX_HOPPER", 7, false);
    t.Add("Bill Validator", 40, false).interfaceCode = "CC4";
    t.Hopper(3, "GB050A", 50);
    // Level 0x2C,0x01 reads 44 + 256 = 300; the status reply gives event counter 9, none
    // remaining, 4 paid and 1 unpaid, the values row 0 expects.
    t.bus[3].OnHeader(37, DataReply({0x2C, 0x01, 0, 0})).OnHeader(166, DataReply({9, 0, 4, 1}));
    // Credit code 3 in the reply below reads channelValues[2], so the 100 hundredths show as Coin
    // Credit 1.00, with path 2.
    t.Acceptor(2).channelValues[2] = 100;
    t.bus[2].OnHeader(229, DataReply({1, 3, 2}));
    t.Hopper(4, "GB100A", 100);
    // Status 0x40 shows this hopper as Disabled in red; its level reads 5, and its payout status
    // gives counter 2, 1 remaining, 7 paid, 0 unpaid.
    t.bus[4]
        .OnHeader(163, DataReply({0x40, 0, 0}))
        .OnHeader(37, DataReply({5, 0, 0, 0}))
        .OnHeader(166, DataReply({2, 1, 7, 0}));
    t.Add("Bill Validator", 41);
    t.bus[41].OnHeader(159, DataReply({0}));

    t.Open();

    struct RowView {
        const char* device;
        const char* route;
        const char* address;
        const char* id;
        const char* status;
        const char* level;
        const char* evCount;
        const char* lastPaid;
        const char* unPaid;
        const char* payEvCount;
        const char* events;
        bool countersShown;
    } rows[] = {
        {"Payout", "CB", "3", "GB050A", "Ready", "300", "0", "4", "1", "9", " ", true},
        {"Coin Acceptor", " -", "2", "-", "", "", "1", "", "", "", "Coin Credit 1.00 path 2",
         false},
        {"Payout", "CB", "4", "GB100A", "Disabled", "5", "1", "7", "0", "2", "Power-up ", true},
        {"Bill Validator", " -", "41", "-", "Ready ", "", "", "", "", "", "", false},
    };
    // Rows past the four devices keep empty texts, with their counter labels still shown.
    for (int r = 0; r < frmSystemPay::kRows; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const RowView none{"", "", "", "", "", "", "", "", "", "", "", true};
        const RowView& want = r < 4 ? rows[r] : none;
        EXPECT_EQ(t.Text("lblDevice", r), want.device);
        EXPECT_EQ(t.Text("lblRoute", r), want.route);
        EXPECT_EQ(t.Text("lblAddress", r), want.address);
        EXPECT_EQ(t.Text("lblID", r), want.id);
        EXPECT_EQ(t.Text("lblStatus", r), want.status);
        EXPECT_EQ(t.Text("lblStoredLevel", r), want.level);
        EXPECT_EQ(t.Text("lblEvCount", r), want.evCount);
        EXPECT_EQ(t.Text("lblLastPaid", r), want.lastPaid);
        EXPECT_EQ(t.Text("lblUnPaid", r), want.unPaid);
        EXPECT_EQ(t.Text("lblPayEvCount", r), want.payEvCount);
        EXPECT_EQ(t.Text("lblEvents", r), want.events);
        for (const char* counter : {"lblEvCount", "lblLastPaid", "lblUnPaid"})
            EXPECT_EQ(!t.Find(counter, r)->isHidden(), want.countersShown) << counter;
        // Every pay box starts at 0 and hidden; boxes only appear once SetControlEnableState
        // offers them.
        EXPECT_EQ(t.Find<QLineEdit>("txtPay", r)->text(), "0");
        EXPECT_TRUE(t.Find("txtPay", r)->isHidden());
        EXPECT_TRUE(t.Find("UpDown1", r)->isHidden());
    }
    EXPECT_EQ(TextColor(t.Find<QLabel>("lblStatus", 0)), QColor(0, 192, 0));
    EXPECT_EQ(TextColor(t.Find<QLabel>("lblStatus", 2)), QColor(192, 0, 0));

    // Only the row devices were polled, in row order.
    const std::vector<std::pair<int, int>> polled{{3, 163}, {3, 37}, {3, 166}, {2, 229},
                                                  {4, 163}, {4, 37}, {4, 166}, {41, 159}};
    // Each hopper takes three requests (status, level, payout status), the acceptor one and the
    // validator one; devices without a row never reach the bus.
    EXPECT_EQ(t.Requests(), polled);
    // Devices without a row are never bound, so their label pointers stay null.
    EXPECT_EQ(t.b.cct.Devices[0].statusLabel, nullptr);
    EXPECT_EQ(t.b.cct.Devices[1].eventLabel, nullptr);

    // The credit of the load's poll counts, but the totals start empty.
    EXPECT_DOUBLE_EQ(t.b.cct.CreditTotal, 1.0);
    for (const char* total : {"lblCreditAdded", "lblValuePaid", "lblPayoutValue", "lblCreditTime"})
        EXPECT_EQ(t.Text(total), "") << total;
    // After a complete load Pay stays disabled and Clear hidden until the run state changes;
    // compare the load that ends early below.
    EXPECT_FALSE(t.window->payButton()->isEnabled());
    EXPECT_TRUE(t.Find("bttnClear")->isHidden());

    // The totals of the shared state write into this window.
    t.b.cct.CreditLabel->setText("12.00");
    t.b.cct.ValuePaidLabel->setText("3.50");
    t.b.cct.CreditTimeLabel->setText("09:05:07");
    EXPECT_EQ(t.Text("lblCreditAdded"), "12.00");
    EXPECT_EQ(t.Text("lblValuePaid"), "3.50");
    EXPECT_EQ(t.Text("lblCreditTime"), "09:05:07");
}

// Heights follow the shape: Frame1 is the shape plus 500 twips, the window the shape plus 2500,
// and Frames 2 to 5 start at the shape plus 700; with 3 rows that is 1500, 2000, 4000 and 2200.
TEST(SystemPayLoad, TheFramesFollowTheNumberOfRows) {
    struct Case {
        int rows;
        int shapeTwips;
    } cases[] = {{1, 1000}, {2, 2000}, {3, 1500}, {12, 6000}, {14, 6000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        PayBench t;
        for (int i = 0; i < c.rows; ++i) t.Acceptor(static_cast<uint8_t>(10 + i));
        t.Open();
        EXPECT_EQ(t.Find("Shape1")->height(), Twips(c.shapeTwips));
        EXPECT_EQ(t.Find("Frame1")->height(), Twips(c.shapeTwips + 500));
        EXPECT_EQ(t.window->height(), Twips(c.shapeTwips + 2500));
        for (const char* frame : {"Frame2", "Frame3", "Frame4", "Frame5"})
            EXPECT_EQ(t.Find(frame)->y(), Twips(c.shapeTwips + 700)) << frame;
        // Twelve rows at most are shown and polled.
        const int shown = std::min(c.rows, frmSystemPay::kRows);
        // Each acceptor answers one request, so the packet count equals the rows shown; 14
        // acceptors still send 12 and lay out like 12.
        EXPECT_EQ(static_cast<int>(t.b.link.sent.size()), shown);
        EXPECT_EQ(t.Text("lblDevice", shown - 1), "Coin Acceptor");
    }
}

TEST(SystemPayLoad, AFirstPollWithoutAnswerEndsTheLoadAtThatRow) {
    PayBench t;
    t.Acceptor(2);
    t.Hopper(3, "GB050A", 50);
    // A nullopt reply gets no answer, so the third request to this hopper fails.
    t.bus[3].OnHeader(166, std::nullopt);
    t.Acceptor(5);
    t.Open();

    const std::vector<std::pair<int, int>> polled{{2, 229}, {3, 163}, {3, 37}, {3, 166}};
    // Polling stops at the silent hopper; the acceptor at address 5 is never asked.
    EXPECT_EQ(t.Requests(), polled);
    ASSERT_EQ(t.b.op.messages.size(), 1u);
    EXPECT_EQ(t.b.op.messages[0].text, "No response to cc_REQUEST_HOPPER_STATUS");
    // The later row is bound, but the frames and buttons stay as designed.
    EXPECT_EQ(t.Text("lblDevice", 2), "Coin Acceptor");
    // 2000 twips is what a load that finished with three rows would give Frame1.
    EXPECT_NE(t.Find("Frame1")->height(), Twips(1500 + 500));
    // Because the load ended early, Pay is enabled and Clear shown, the reverse of a finished
    // load.
    EXPECT_TRUE(t.window->payButton()->isEnabled());
    EXPECT_FALSE(t.Find("bttnClear")->isHidden());
}

TEST(SystemPayLoad, TheOperatorReadsTheSystemsOwnTexts) {
    PayBench t;
    t.Open();
    EXPECT_EQ(t.window->windowTitle(), "ccTalk System Pay");
    const std::pair<const char*, const char*> labels[] = {
        {"Label1_0", "Device"},      {"Label3", "Route"},         {"Label1_1", "address"},
        {"Label1_2", "Coin ID"},     {"Label1_3", "Status"},      {"Label2", "Stored Level"},
        {"Label1_4", "Pay qty"},     {"Label1_5", "Qty to  pay"}, {"Label1_7", "Last paid"},
        {"Label1_8", "Last unpaid"}, {"Label1_9", "Ev cnt"},      {"Label1_6", "Events"},
    };
    for (const auto& [name, text] : labels) EXPECT_EQ(t.Text(name), text) << name;
    EXPECT_EQ(t.Find<QGroupBox>("Frame2")->title(), "Value paid in");
    EXPECT_EQ(t.Find<QGroupBox>("Frame4")->title(), "Request Total");
    EXPECT_EQ(t.Find<QPushButton>("bttnPay")->text(), "&Pay");
    EXPECT_EQ(t.Find<QPushButton>("bttnClear")->text(), "Clear &Request");
    EXPECT_EQ(t.Find<QRadioButton>("opPayout_0")->text(), "Payout");
    EXPECT_EQ(t.Find<QRadioButton>("opPayout_1")->text(), "Cashbox");
    EXPECT_TRUE(t.Find<QRadioButton>("opPayout_0")->isChecked());
    EXPECT_EQ(t.window->payButton(), t.Find<QPushButton>("bttnPay"));
    // SetStopText is the call PayHost forwards the engine's stop label to.
    t.window->SetStopText("0");
    EXPECT_EQ(t.Text("lblStop"), "0");
}

// ---- Pay ----------------------------------------------------------------------

// Pay files the quantities; the polling engine's next tick sends them.
TEST(SystemPay, PayFilesEveryHopperQuantityForTheNextTick) {
    using Sent = std::vector<std::pair<int, Bytes>>; // address, packet
    // Quantities round halves to the even neighbour (2.5 gives 2, 3.5 gives 4), text without a
    // number counts as 0, a leading space is ignored and 300 is held at 255; quantities of 0 send
    // no dispense, and cashbox mode sends header 39 where payout sends 167.
    struct Case {
        const char* name;
        bool cashbox;
        const char* first;
        const char* second;
        int32_t firstCoins, secondCoins;
        Sent dispensed;
    } cases[] = {
        {"every quantity 0", false, "0", "0", 0, 0, {}},
        {"payout", false, "3", "12", 3, 12, {{3, {167, 3}}, {4, {167, 12}}}},
        {"cashbox", true, "1", "0", 1, 0, {{3, {39, 1}}}},
        {"halves to the even neighbour", false, "2.5", "3.5", 2, 4, {{3, {167, 2}}, {4, {167, 4}}}},
        {"text without a number", false, "x", " 7", 0, 7, {{4, {167, 7}}}},
        {"more than a byte holds", false, "300", "0", 255, 0, {{3, {167, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayBench t;
        DeviceRecord& orvex = t.Add("ORVEX_HOPPER", 7, false);
        // Pay resets every device's quantity, this one outside the row list included, so this 9
        // must fall to 0.
        orvex.coinsToPay = 9; // left from an earlier Pay
        DeviceRecord& first = t.Hopper(3, "GB050A", 50);
        DeviceRecord& acceptor = t.Acceptor(2);
        DeviceRecord& second = t.Hopper(4, "GB200A", 200);
        t.Open();
        t.window->SetControlEnableState(ControlEnableState::Idle);
        t.window->payButton()->setEnabled(true); // the system runs
        t.Find<QLineEdit>("txtPay", 0)->setText(c.first);
        t.Find<QLineEdit>("txtPay", 1)->setText("5"); // hidden: not a hopper
        t.Find<QLineEdit>("txtPay", 2)->setText(c.second);
        // Pay clears each row's events text, checked against these old texts below.
        for (DeviceRecord* d : {&first, &acceptor, &second}) d->eventLabel->setText("old");
        t.Find<QRadioButton>(c.cashbox ? "opPayout_1" : "opPayout_0")->setChecked(true);
        // Only packets sent after this point are compared.
        t.b.link.sent.clear();

        QTest::mouseClick(t.window->payButton(), Qt::LeftButton);

        EXPECT_TRUE(t.b.link.sent.empty()) << "Pay itself sends nothing";
        EXPECT_EQ(t.b.cct.SystemPayRequest, !c.cashbox);
        EXPECT_EQ(t.b.cct.SystemCashboxRequest, c.cashbox);
        EXPECT_EQ(orvex.coinsToPay, 0);
        EXPECT_EQ(first.coinsToPay, c.firstCoins);
        EXPECT_EQ(acceptor.coinsToPay, 0);
        EXPECT_EQ(second.coinsToPay, c.secondCoins);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(t.Text("lblEvents", r), "") << r;
        EXPECT_EQ(t.Text("lblValuePaid"), "0.00");

        PayHost host(*t.window);
        // One tick of the polling engine sends what Pay filed; it also polls, so only the dispense
        // headers 167 and 39 are kept below.
        PollingEngine engine{1};
        tmrSystem_Timer(t.b.cct, engine, host);
        Sent dispensed;
        for (const SentPacket& s : t.b.link.sent)
            if (s.tx[0] == 167 || s.tx[0] == 39) dispensed.emplace_back(s.destAddress, s.tx);
        EXPECT_EQ(dispensed, c.dispensed);
        EXPECT_TRUE(t.b.op.messages.empty());
    }
}

// The spinners give 3 x 0.50 + 2 x 1.00 = 3.50; Clear zeros every box but leaves that total shown.
TEST(SystemPay, ClearPutsEveryQuantityBackToZeroAndKeepsTheTotal) {
    PayBench t;
    t.Hopper(3, "GB050A", 50);
    t.Hopper(4, "GB100A", 100);
    t.Open();
    t.window->SetControlEnableState(ControlEnableState::Idle);
    t.Find<QSpinBox>("UpDown1", 0)->setValue(3);
    t.Find<QSpinBox>("UpDown1", 1)->setValue(2);
    ASSERT_EQ(t.Text("lblPayoutValue"), "3.50");

    QTest::mouseClick(t.Find("bttnClear"), Qt::LeftButton);
    for (int r = 0; r < frmSystemPay::kRows; ++r)
        EXPECT_EQ(t.Find<QLineEdit>("txtPay", r)->text(), "0") << r;
    EXPECT_EQ(t.Text("lblPayoutValue"), "3.50");
    // The spinner goes on from the cleared box.
    t.Find<QSpinBox>("UpDown1", 0)->stepBy(1);
    // The spinner held 3 before Clear, so a step from its own value would give 4; 1 shows it steps
    // from the box's text.
    EXPECT_EQ(t.Find<QLineEdit>("txtPay", 0)->text(), "1");
}

// ---- quantities and the requested total ---------------------------------------

TEST(SystemPay, TheRequestedTotalCountsTheBoxesOnOffer) {
    PayBench t;
    t.Hopper(3, "GB050A", 50);
    t.Hopper(4, "EU025A", 25);
    t.Hopper(5, "GB100A", 100);
    // The fault bit makes this hopper not ready, so its box is hidden and its 4 coins are left out
    // of the total.
    t.bus[5].OnHeader(163, DataReply({0x01, 0, 0})); // a fault: not ready
    t.Hopper(6, "EU025A", 25);
    t.Acceptor(2);
    t.Open();
    t.window->SetControlEnableState(ControlEnableState::Idle);
    ASSERT_TRUE(t.Find("txtPay", 2)->isHidden());
    t.Find<QLineEdit>("txtPay", 2)->setText("4"); // not on offer
    t.Find<QLineEdit>("txtPay", 4)->setText("6"); // not a hopper

    QSpinBox* spinner = t.Find<QSpinBox>("UpDown1", 0);
    spinner->setValue(3);
    EXPECT_EQ(t.Find<QLineEdit>("txtPay", 0)->text(), "3");
    // 3 x 50 hundredths is 150, shown as 1.50.
    EXPECT_EQ(t.Text("lblPayoutValue"), "1.50");

    // 4 x 0.50, then each 0.25 box, rounded to whole hundredths after each
    // row with halves to the even neighbour.
    struct Case {
        const char* second;
        const char* fourth;
        const char* total;
    } cases[] = {
        {"0.5", "0.5", "2.24"}, // 212.5 -> 212, 224.5 -> 224
        {"1.5", "0", "2.38"},   // 237.5 -> 238
        {"abc", "2", "2.50"},
        {"0", "0", "2.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.second) + ", " + c.fourth);
        t.Find<QLineEdit>("txtPay", 1)->setText(c.second);
        t.Find<QLineEdit>("txtPay", 3)->setText(c.fourth);
        // The spinner goes to 0 first so that setting 4 is a change and the total is recomputed
        // from all the boxes.
        spinner->setValue(0);
        spinner->setValue(4);
        EXPECT_EQ(t.Text("lblPayoutValue"), c.total);
    }
}

// A click on the box adds one, held at 255, and an empty box becomes 1; the spinner follows the
// box, so 7 clicked to 8 steps to 9, and its range is held to 0 to 255.
TEST(SystemPay, QuantitiesStayWithinOneByte) {
    struct Case {
        const char* name;
        const char* start;
        std::function<void(QLineEdit*, QSpinBox*)> act;
        const char* after;
    } cases[] = {
        {"click adds one", "7",
         [](QLineEdit* box, QSpinBox*) { QTest::mouseClick(box, Qt::LeftButton); }, "8"},
        {"click up to 255", "254",
         [](QLineEdit* box, QSpinBox*) { QTest::mouseClick(box, Qt::LeftButton); }, "255"},
        {"click at 255", "255",
         [](QLineEdit* box, QSpinBox*) { QTest::mouseClick(box, Qt::LeftButton); }, "255"},
        {"click on no number", "",
         [](QLineEdit* box, QSpinBox*) { QTest::mouseClick(box, Qt::LeftButton); }, "1"},
        {"spinner after a click", "7",
         [](QLineEdit* box, QSpinBox* spin) {
             QTest::mouseClick(box, Qt::LeftButton);
             spin->stepBy(1);
         },
         "9"},
        {"spinner above 255", "3", [](QLineEdit*, QSpinBox* spin) { spin->setValue(300); }, "255"},
        {"spinner step at 255", "255", [](QLineEdit*, QSpinBox* spin) { spin->stepBy(1); }, "255"},
        {"spinner below 0", "3", [](QLineEdit*, QSpinBox* spin) { spin->setValue(-4); }, "0"},
        {"spinner step at 0", "0", [](QLineEdit*, QSpinBox* spin) { spin->stepBy(-1); }, "0"},
        {"typing past 255", "", [](QLineEdit* box, QSpinBox*) { QTest::keyClicks(box, "300"); },
         "30"},
        {"typing letters", "", [](QLineEdit* box, QSpinBox*) { QTest::keyClicks(box, "1a2"); },
         "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PayBench t;
        t.Hopper(3, "GB050A", 50);
        t.Open();
        t.window->SetControlEnableState(ControlEnableState::Idle);
        QLineEdit* box = t.Find<QLineEdit>("txtPay", 0);
        box->setText(c.start);
        c.act(box, t.Find<QSpinBox>("UpDown1", 0));
        // Typing is filtered: a third digit that would pass 255 is refused, leaving 30, and
        // letters are dropped, so 1a2 reads 12.
        EXPECT_EQ(box->text(), c.after);
    }
}

// ---- run state ------------------------------------------------------------------

TEST(SystemPay, TheRunStateOffersTheQuantitiesOfReadyHoppersOnly) {
    struct Case {
        ControlEnableState state;
        bool ready;
        bool offered;
        const char* text; // of a box that held "5"
    } cases[] = {
        {ControlEnableState::Idle, true, true, "5"},
        {ControlEnableState::Idle, false, false, "0"},
        {ControlEnableState::Busy, true, false, "5"},
        {ControlEnableState::Busy, false, false, "5"},
    };
    // Only an idle window shows a ready hopper's box and spinner; an idle, not ready hopper's box
    // is hidden and reset to 0, while busy hides the boxes but keeps their text, hides Clear and
    // blanks the requested total.
    for (const Case& c : cases) {
        const bool busy = c.state == ControlEnableState::Busy;
        SCOPED_TRACE(std::string(busy ? "busy" : "idle") + (c.ready ? ", ready" : ", not ready"));
        PayBench t;
        DeviceRecord& hopper = t.Hopper(3, "GB050A", 50);
        DeviceRecord& acceptor = t.Acceptor(2);
        t.Open();
        t.Find<QLineEdit>("txtPay", 0)->setText("5");
        t.Find<QLineEdit>("txtPay", 1)->setText("5");
        t.Find<QLabel>("lblPayoutValue")->setText("2.50");
        hopper.hopperReady = c.ready;
        acceptor.hopperReady = true;

        t.window->SetControlEnableState(c.state);

        EXPECT_EQ(!t.Find("txtPay", 0)->isHidden(), c.offered);
        EXPECT_EQ(!t.Find("UpDown1", 0)->isHidden(), c.offered);
        EXPECT_EQ(t.Find<QLineEdit>("txtPay", 0)->text(), c.text);
        // The acceptor's box stays hidden in every state even with hopperReady set, and its text
        // is never reset.
        EXPECT_TRUE(t.Find("txtPay", 1)->isHidden());
        EXPECT_TRUE(t.Find("UpDown1", 1)->isHidden());
        EXPECT_EQ(t.Find<QLineEdit>("txtPay", 1)->text(), "5");
        EXPECT_EQ(t.Find("bttnClear")->isHidden(), busy);
        EXPECT_EQ(t.Text("lblPayoutValue"), busy ? "" : "2.50");
    }
}

// ---- totals -----------------------------------------------------------------------

TEST(SystemPay, TheValuePaidCountsHopperRowsWithAQuantity) {
    struct Case {
        const char* first;
        const char* second;
        const char* paid;
    } cases[] = {
        {"2", "0", "1.50"}, {"2", "1", "11.50"}, {"0", "0", "0.00"}, {"abc", "1", "10.00"}};
    // The value paid uses each hopper's paid count in hopperStatus[2] times its coin value, not
    // the quantity typed: quantities 2 and 0 give 3 x 0.50 = 1.50; adding the second row gives
    // 1.50 + 5 x 2.00 = 11.50.
    PayBench t;
    DeviceRecord& first = t.Hopper(3, "GB050A", 50);
    DeviceRecord& second = t.Hopper(4, "GB200A", 200);
    DeviceRecord& acceptor = t.Acceptor(2);
    t.Open();
    first.hopperStatus[2] = 3;
    second.hopperStatus[2] = 5;
    acceptor.hopperStatus[2] = 9;
    acceptor.channelValues[0] = 500;
    // The acceptor row's quantity, status and channel value never enter the sum.
    t.Find<QLineEdit>("txtPay", 2)->setText("3");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + ", " + c.second);
        t.Find<QLineEdit>("txtPay", 0)->setText(c.first);
        t.Find<QLineEdit>("txtPay", 1)->setText(c.second);
        t.window->UpdatePaid();
        EXPECT_EQ(t.Text("lblValuePaid"), c.paid);
    }

    // A hopper's status reply recomputes it; clearing it lasts until the next one.
    t.Find<QLineEdit>("txtPay", 0)->setText("2");
    t.bus[3].OnHeader(166, DataReply({1, 0, 6, 0}));
    ASSERT_TRUE(PollDevice(t.b.cct, first));
    // The new reply reports 6 paid, so the first row gives 6 x 0.50 = 3.00, added to the second
    // row's 10.00.
    EXPECT_EQ(t.Text("lblValuePaid"), "13.00");
    QTest::mouseDClick(t.Find("lblValuePaid"), Qt::LeftButton);
    EXPECT_EQ(t.Text("lblValuePaid"), "0.00");
    ASSERT_TRUE(PollDevice(t.b.cct, first));
    // The double-click cleared the label only until this status reply computed it again.
    EXPECT_EQ(t.Text("lblValuePaid"), "13.00");
}

// After Pay the value paid follows the hopper's status of that payout. A
// status whose event counter is still the one before Pay reports the earlier
// payout: the hopper took the dispense and paid nothing (as after an
// emergency stop), so nothing is paid yet.
TEST(SystemPay, TheValuePaidFollowsThePayoutBeingShown) {
    // The hopper's earlier payout left event counter 7; after Pay, a reply still carrying 7 pays
    // nothing, and counter 8 counts this payout's coins at 1.00 each.
    PayBench t;
    DeviceRecord& hopper = t.Hopper(3, "GB100A", 100);
    DeviceRecord& other = t.Hopper(4, "GB050A", 50);
    t.Open();
    // The earlier payouts: four coins of 1.00, two of 0.50.
    t.bus[3].OnHeader(166, DataReply({7, 0, 4, 0}));
    t.bus[4].OnHeader(166, DataReply({2, 0, 2, 0}));
    ASSERT_TRUE(PollDevice(t.b.cct, hopper));
    ASSERT_TRUE(PollDevice(t.b.cct, other));
    t.window->SetControlEnableState(ControlEnableState::Idle);
    t.window->payButton()->setEnabled(true);
    t.Find<QLineEdit>("txtPay", 0)->setText("4");
    t.Find<QLineEdit>("txtPay", 1)->setText("0");
    QTest::mouseClick(t.window->payButton(), Qt::LeftButton);
    // If this late 2 counted, the other hopper's 2 earlier coins of 0.50 would add 1.00 to each
    // total below.
    t.Find<QLineEdit>("txtPay", 1)->setText("2"); // typed after Pay: not part of it

    struct Status {
        const char* name;
        Bytes reply; // event counter, remaining, paid, unpaid
        const char* paid;
    } statuses[] = {
        {"the earlier payout still", {7, 0, 4, 0}, "0.00"},
        {"this payout begun", {8, 4, 0, 0}, "0.00"},
        {"half way", {8, 2, 2, 0}, "2.00"},
        {"done", {8, 0, 4, 0}, "4.00"},
    };
    for (const Status& s : statuses) {
        SCOPED_TRACE(s.name);
        t.bus[3].OnHeader(166, DataReply(s.reply));
        ASSERT_TRUE(PollDevice(t.b.cct, hopper));
        EXPECT_EQ(t.Text("lblValuePaid"), s.paid);
    }
}

TEST(SystemPay, ADoubleClickOnTheCreditStartsItAgainFromZero) {
    PayBench t;
    DeviceRecord& acceptor = t.Acceptor(2);
    acceptor.channelValues[2] = 100;
    t.bus[2].OnHeader(229, DataReply({1, 3, 2}));
    t.Open();
    ASSERT_DOUBLE_EQ(t.b.cct.CreditTotal, 1.0);

    // The double-click sets CreditTotal to 0 and shows 0.00; the acceptor's event counter is kept,
    // so the next new event credits again.
    QTest::mouseDClick(t.Find("lblCreditAdded"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(t.b.cct.CreditTotal, 0.0);
    EXPECT_EQ(t.Text("lblCreditAdded"), "0.00");

    t.bus[2].OnHeader(229, DataReply({2, 3, 2}));
    ASSERT_TRUE(PollDevice(t.b.cct, acceptor));
    // Counter 2 is one past the 1 the load read, so credit code 3 adds channelValues[2], 1.00.
    EXPECT_DOUBLE_EQ(t.b.cct.CreditTotal, 1.0);
    EXPECT_EQ(t.Text("lblCreditAdded"), "1.00");
}

// ---- row labels ----------------------------------------------------------------------

TEST(SystemPay, ARightClickOnADeviceSelectsItForThePopupMenu) {
    PayBench t;
    t.Add("ORVEX_HOPPER", 7, false);
    t.Add("Bill Validator", 40, false).interfaceCode = "CC6";
    t.Hopper(3, "GB050A", 50);
    t.Acceptor(2);
    t.Open();
    // Rows count from the first row device while SelectedDevice holds a table index: row 1 is the
    // acceptor at index 3, after two devices without rows and the hopper.
    QSignalSpy menu(t.window.get(), &frmSystemPay::deviceMenuRequested);
    const auto highlighted = [&] {
        std::vector<int> rows;
        for (int r = 0; r < frmSystemPay::kRows; ++r)
            if (t.Find("lblDevice", r)->autoFillBackground()) rows.push_back(r);
        return rows;
    };

    QWidget* acceptorLabel = t.Find("lblDevice", 1);
    QTest::mouseClick(acceptorLabel, Qt::RightButton, {}, QPoint(4, 5));
    EXPECT_EQ(t.b.cct.SelectedDevice, 3);
    ASSERT_EQ(menu.count(), 1);
    // The menu signal carries the click point mapped to global coordinates.
    EXPECT_EQ(menu[0][0].toPoint(), acceptorLabel->mapToGlobal(QPoint(4, 5)));
    EXPECT_EQ(highlighted(), std::vector<int>{1});

    // The left button moves the highlight only.
    QTest::mouseClick(t.Find("lblDevice", 0), Qt::LeftButton);
    EXPECT_EQ(t.b.cct.SelectedDevice, 3);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(highlighted(), std::vector<int>{0});

    QTest::mouseClick(t.Find("lblDevice", 0), Qt::RightButton);
    EXPECT_EQ(t.b.cct.SelectedDevice, 2);
    EXPECT_EQ(menu.count(), 2);

    // A row without a device selects nothing.
    QTest::mouseClick(t.Find("lblDevice", 5), Qt::RightButton);
    EXPECT_EQ(t.b.cct.SelectedDevice, 2);
    EXPECT_EQ(menu.count(), 2);
}

TEST(SystemPay, ADoubleClickTurnsAHopperRouteBetweenCBAndPS) {
    PayBench t;
    t.Hopper(3, "GB050A", 50);
    t.Acceptor(2);
    t.Open();
    // Each double-click on a hopper's route turns it between CB and PS; the acceptor's route keeps
    // " -".
    for (const char* want : {"PS", "CB", "PS"}) {
        QTest::mouseDClick(t.Find("lblRoute", 0), Qt::LeftButton);
        EXPECT_EQ(t.Text("lblRoute", 0), want);
    }
    QTest::mouseDClick(t.Find("lblRoute", 1), Qt::LeftButton);
    EXPECT_EQ(t.Text("lblRoute", 1), " -");
}

// ---- lifetime -------------------------------------------------------------------------

TEST(SystemPay, TheBindingsOutliveTheWindowHarmlessly) {
    PayBench t;
    DeviceRecord& hopper = t.Hopper(3, "GB050A", 50);
    DeviceRecord& acceptor = t.Acceptor(2);
    acceptor.channelValues[0] = 100;
    t.Open();
    // The records keep the bindings the window made; the polls below still run with the window
    // deleted.
    t.window.reset();

    t.bus[3].OnHeader(166, DataReply({1, 0, 6, 0}));
    t.bus[2].OnHeader(229, DataReply({1, 1, 1}));
    EXPECT_TRUE(PollDevice(t.b.cct, hopper));
    EXPECT_TRUE(PollDevice(t.b.cct, acceptor));
    // The bound labels read empty once their window is gone, while credit code 1 still adds
    // channelValues[0], 1.00, to CreditTotal.
    EXPECT_EQ(hopper.statusLabel->text(), "");
    EXPECT_EQ(acceptor.eventLabel->text(), "");
    EXPECT_EQ(t.b.cct.CreditLabel->text(), "");
    EXPECT_DOUBLE_EQ(t.b.cct.CreditTotal, 1.0);
}

} // namespace
} // namespace tellaro::test
