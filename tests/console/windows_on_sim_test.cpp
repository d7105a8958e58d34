// The program's windows against the simulated bus over the real link
// library: Start-up, Run, a hopper payout filed in the system pay window and
// paid by the engine, the labels of the hopper's row, a refused or lost
// payout that stays told there, and a device that falls silent while coins
// go in.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/mdi_form1.h"
#include "running_console.h"
#include "tests/soak/soak_rig.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

constexpr const char* kBus = R"(
[device]
kind = Payout
address = 3
checksum = 8bit
manufacturer = TLR
product_code = OC200
comms_revision = 1 4 6
software_revision = OC2.11
serial = 230002
interface = CCT
coin = EU100A
rate = 1000
level = 500
)";

QLabel* Label(MDIForm1& form, const char* name) { return form.findChild<QLabel*>(name); }

std::string Text(MDIForm1& form, const char* name) {
    return Label(form, name)->text().toStdString();
}

TEST(WindowsOnTheSimulator, StartUpRunAndAHopperPayout) {
    ServedBus served(kBus);
    ASSERT_TRUE(served.ok());
    TempDir folder;
    served.NameAsCom1(folder.path() / "serialcomm");

    soak::Console console;
    MDIForm1 form(console.cct, folder.str());
    console.cct.env.packetLog = &form;
    form.show();

    form.findChild<QAction*>("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << ::testing::PrintToString(console.op.firstMessages);
    ASSERT_EQ(console.cct.PayRowCount, 1);
    EXPECT_EQ(Label(form, "lblDevice_0")->text(), "Payout");
    EXPECT_EQ(Label(form, "lblID_0")->text(), "EU100A");
    EXPECT_EQ(Label(form, "lblAddress_0")->text(), "3");

    form.findChild<QAction*>("Run")->trigger();
    ASSERT_TRUE(console.cct.RunFlag);
    ASSERT_TRUE(WaitFor([&] { return Label(form, "lblStatus_0")->text() == "Ready"; }, 5000))
        << Label(form, "lblStatus_0")->text().toStdString();

    QLineEdit* qty = form.findChild<QLineEdit*>("txtPay_0");
    ASSERT_NE(qty, nullptr);
    ASSERT_TRUE(WaitFor([&] { return qty->isVisible(); }, 3000));
    qty->setText("3");
    form.findChild<QPushButton*>("bttnPay")->click();
    EXPECT_TRUE(console.cct.SystemPayRequest || console.cct.Devices[0].coinsToPay == 3);

    // The engine pays; the hopper's row shows the payout done.
    ASSERT_TRUE(WaitFor([&] { return Label(form, "lblLastPaid_0")->text() == "3"; }, 10000))
        << Label(form, "lblLastPaid_0")->text().toStdString();
    EXPECT_EQ(Label(form, "lblEvCount_0")->text(), "0");
    EXPECT_EQ(Label(form, "lblUnPaid_0")->text(), "0");
    EXPECT_TRUE(WaitFor([&] { return Label(form, "lblStoredLevel_0")->text() == "497"; }, 3000))
        << Label(form, "lblStoredLevel_0")->text().toStdString();
    EXPECT_EQ(console.op.messages, 0u) << ::testing::PrintToString(console.op.firstMessages);

    form.findChild<QAction*>("Halt")->trigger();
    EXPECT_FALSE(console.cct.RunFlag);
}

// A dispense that the hopper refuses, or whose reply is lost, is told in the
// hopper's event label, and the status polls that follow leave it there
// until the next Pay, which sends the next dispense once. A lost reply's
// notice fits the row; its whole sentence is the label's tooltip and, the
// hopper named, in the status bar.
TEST(WindowsOnTheSimulator, ARefusedOrLostPayoutStaysToldUntilTheNextPay) {
    const std::string lost = "cc_DISPENSE_HOPPER_COINS was sent once; its reply was lost and it "
                             "is not sent again. The next status poll shows what was paid";
    const struct {
        std::string fault, notice, toolTip, statusBar;
    } cases[] = {{"nak", "PAYOUT NAK RESPONSE", "", ""},
                 {"silence", "Reply lost: not sent again", lost, "Payout at address 3: " + lost}};
    for (const auto& [fault, notice, toolTip, statusBar] : cases) {
        SCOPED_TRACE(fault);
        RunningConsole run(std::string(kBus) + "fault.167 = " + fault + " for 1\n");
        ASSERT_TRUE(run.served.ok());
        ASSERT_TRUE(run.StartAndRun()) << run.console.Messages();
        MDIForm1& form = run.form;
        ASSERT_TRUE(
            WaitFor([&] { return form.findChild<QLineEdit*>("txtPay_0")->isVisible(); }, 5000));
        run.Pay("2");
        ASSERT_TRUE(WaitFor([&] { return Text(form, "lblEvents_0") == notice; }, 5000))
            << Text(form, "lblEvents_0");
        EXPECT_EQ(run.Sent(3, 167), (std::vector<std::vector<uint8_t>>{{167, 2}}));
        EXPECT_EQ(Label(form, "lblEvents_0")->toolTip().toStdString(), toolTip);
        EXPECT_EQ(Text(form, "stb1_2"), statusBar);
        const QLabel* events = Label(form, "lblEvents_0");
        EXPECT_LE(events->fontMetrics().horizontalAdvance(events->text()),
                  events->contentsRect().width())
            << "shown whole";

        // Three more status polls of the hopper, each one seen as it is shown.
        const std::size_t polls = run.Sent(3, 166).size();
        std::vector<std::string> shown;
        ASSERT_TRUE(WaitFor(
            [&] {
                shown.push_back(Text(form, "lblEvents_0"));
                return run.Sent(3, 166).size() >= polls + 3;
            },
            5000));
        for (const std::string& text : shown) ASSERT_EQ(text, notice);
        EXPECT_EQ(Text(form, "lblStatus_0"), "Ready") << "the status goes on being shown";
        EXPECT_EQ(Text(form, "lblLastPaid_0"), "0") << "nothing was paid";

        // The next Pay clears it and is sent once, and the polls show the row again.
        const std::size_t before = run.sent.size();
        run.Pay("2");
        EXPECT_EQ(Text(form, "lblEvents_0"), "");
        EXPECT_EQ(Label(form, "lblEvents_0")->toolTip(), "") << "nothing left to explain";
        ASSERT_TRUE(WaitFor([&] { return Text(form, "lblLastPaid_0") == "2"; }, 10000))
            << Text(form, "lblLastPaid_0");
        EXPECT_EQ(run.Sent(3, 167, before), (std::vector<std::vector<uint8_t>>{{167, 2}}));
        EXPECT_EQ(Text(form, "lblEvents_0"), " ") << "the hopper's status texts again";
        form.findChild<QAction*>("Halt")->trigger();
    }
}

// A coin acceptor, a hopper and a bill validator that falls silent a second
// into the run for longer than the acceptor's five events of coins take.
std::string SilentValidatorBus(const std::string& silence, const std::string& coins) {
    return R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT
coins = 1:EU010A
coin_schedule = )" +
           coins + R"(

[device]
kind = Payout
address = 3
interface = CCT
coin = EU100A
level = 500

[device]
kind = Bill Validator
address = 40
comms_revision = 1 4 6
interface = CCT
bills = 1:EU0005A
scaling = EU:100:2
silent = )" +
           silence + "\n";
}

// Sixteen coins of 0.10, one every 800 ms from 1.5 s after the enable.
std::string SixteenCoins() {
    std::string coins;
    for (int k = 0; k < 16; ++k) coins += "credit:1:1@" + std::to_string(1500 + 800 * k) + " ";
    return coins;
}

const std::string kNoBillEvents = "No response to cc_READ_BUFFERED_BILL_EVENTS";
// What the row shows of it; the whole text is the label's tooltip.
const std::string kNoResponse = "No response";

// While the validator does not answer, the coin acceptor is polled every
// tick and each coin is credited once, the hopper pays, and no message box
// holds a tick; the validator's row and the status bar say that it does not
// answer, it is asked again at its turn, and its row shows its status once
// it answers again.
TEST(WindowsOnTheSimulator, ASilentValidatorStopsNoPollAndEveryCoinIsCreditedOnce) {
    RunningConsole run(SilentValidatorBus("1000:15000", SixteenCoins()));
    ASSERT_TRUE(run.served.ok());
    ASSERT_TRUE(run.StartAndRun()) << run.console.Messages();
    MDIForm1& form = run.form;
    ASSERT_EQ(Text(form, "lblDevice_2"), "Bill Validator");
    std::vector<std::string> acceptorStates;
    const auto watch = [&] { acceptorStates.push_back(Text(form, "lblStatus_0")); };

    ASSERT_TRUE(WaitFor(
        [&] {
            watch();
            return Text(form, "lblStatus_2") == kNoResponse;
        },
        8000))
        << Text(form, "lblStatus_2");
    EXPECT_EQ(Label(form, "lblStatus_2")->toolTip().toStdString(), kNoBillEvents);
    EXPECT_EQ(Text(form, "stb1_1"), kNoBillEvents + " from Bill Validator at address 40");

    // The hopper pays while the validator is silent.
    ASSERT_TRUE(WaitFor([&] { return form.findChild<QLineEdit*>("txtPay_1")->isVisible(); }));
    run.Pay("2", 1);
    ASSERT_TRUE(WaitFor(
        [&] {
            watch();
            return Text(form, "lblLastPaid_1") == "2";
        },
        12000))
        << Text(form, "lblLastPaid_1");
    EXPECT_EQ(Text(form, "lblStatus_2"), kNoResponse) << "paid while the validator was silent";
    EXPECT_EQ(run.Sent(3, 167), (std::vector<std::vector<uint8_t>>{{167, 2}}));

    // The validator answers again; every coin was credited, once.
    ASSERT_TRUE(WaitFor(
        [&] {
            watch();
            return Text(form, "lblStatus_2") == "Ready " && Text(form, "lblCreditAdded") == "1.60";
        },
        20000))
        << Text(form, "lblStatus_2") << " / " << Text(form, "lblCreditAdded");
    EXPECT_NEAR(run.console.cct.CreditTotal, 1.60, 1e-9);
    EXPECT_EQ(std::count_if(acceptorStates.begin(), acceptorStates.end(),
                            [](const std::string& s) { return s.rfind("Events lost", 0) == 0; }),
              0);
    EXPECT_EQ(Text(form, "stb1_1"), "") << "every device answers";
    EXPECT_GE(run.Sent(40, 159).size(), 4u) << "asked again at each of its turns";
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
    form.findChild<QAction*>("Halt")->trigger();
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
}

// Halt inhibits every device that answers, whichever does not, and names
// the one that did not in the status window.
TEST(WindowsOnTheSimulator, HaltInhibitsEveryDeviceThatAnswersAndNamesTheSilentOne) {
    RunningConsole run(SilentValidatorBus("1000:600000", "credit:1:1@100"));
    ASSERT_TRUE(run.served.ok());
    ASSERT_TRUE(run.StartAndRun()) << run.console.Messages();
    MDIForm1& form = run.form;
    ASSERT_TRUE(WaitFor([&] { return Text(form, "lblStatus_2") == kNoResponse; }, 8000))
        << Text(form, "lblStatus_2");

    const std::size_t before = run.sent.size();
    form.findChild<QAction*>("Halt")->trigger();
    EXPECT_FALSE(run.console.cct.RunFlag);
    EXPECT_TRUE(form.findChild<QAction*>("Run")->isEnabled());
    EXPECT_FALSE(form.findChild<QAction*>("Halt")->isEnabled());
    using Sends = std::vector<std::vector<uint8_t>>;
    EXPECT_EQ(run.Sent(2, 228, before), (Sends{{228, 0}}));
    EXPECT_EQ(run.Sent(2, 231, before).size(), 1u);
    EXPECT_EQ(run.Sent(2, 229, before).size(), 1u) << "polled after its inhibit";
    EXPECT_EQ(run.Sent(3, 164, before), (Sends{{164, 0}}));
    EXPECT_EQ(run.Sent(3, 166, before).size(), 1u);
    EXPECT_EQ(run.Sent(40, 231, before), (Sends{{231, 255, 255}})) << "tried, once";
    EXPECT_EQ(run.served.server().PacketsReceived(2, 228), 2u) << "enabled, then inhibited";
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
    EXPECT_EQ(Text(form, "lblStatus_2"), kNoResponse);
    EXPECT_EQ(Label(form, "lblStatus_2")->toolTip(), "No response to cc_MODIFY_INHIBIT_STATUS");
    const QLabel* status = form.findChild<QLabel*>("lblStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text().toStdString(),
              "Halted. These devices did not answer and may not be inhibited:\r\n"
              " Bill Validator at address 40: No response to cc_MODIFY_INHIBIT_STATUS");
}

// A coin acceptor with six coins of different values, and a hopper.
std::string AcceptorBus(const std::string& acceptorKeys) {
    return R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT
coins = 1:EU005A 2:EU010A 3:EU020A 4:EU050A 5:EU100A 6:EU200A
)" + acceptorKeys +
           R"(

[device]
kind = Payout
address = 3
interface = CCT
coin = EU100A
level = 500
)";
}

// The replies to the acceptor's buffer reads, from the `from`th exchange.
std::vector<std::vector<uint8_t>> BufferReplies(const RunningConsole& run, std::size_t from = 0) {
    std::vector<std::vector<uint8_t>> out;
    for (std::size_t i = from; i < run.sent.size(); ++i)
        if (run.sent[i].first == 2 && run.sent[i].second == std::vector<uint8_t>{229} &&
            !run.replies[i].empty())
            out.push_back(run.replies[i]);
    return out;
}

// Seven coins go in while the acceptor is off the line: the reply after it
// comes back holds the newest five, which are credited once each, and the
// row says that events were lost; how many, its tooltip and the status bar.
TEST(WindowsOnTheSimulator, AnAcceptorOffTheLineCreditsTheFiveCoinsItsReplyHolds) {
    // Oldest first: 2.00 and 1.00 fall out of the buffer.
    std::string coins;
    const int positions[] = {6, 5, 1, 2, 3, 4, 5};
    for (int k = 0; k < 7; ++k)
        coins +=
            "credit:" + std::to_string(positions[k]) + ":1@" + std::to_string(2000 + 250 * k) + " ";
    RunningConsole run(AcceptorBus("silent = 1500:3500\ncoin_schedule = " + coins));
    ASSERT_TRUE(run.served.ok());
    ASSERT_TRUE(run.StartAndRun()) << run.console.Messages();
    MDIForm1& form = run.form;
    ASSERT_EQ(Text(form, "lblDevice_0"), "Coin Acceptor");
    ASSERT_TRUE(WaitFor([&] { return Text(form, "lblStatus_0") == "Ready "; }, 3000))
        << Text(form, "lblStatus_0");

    ASSERT_TRUE(WaitFor([&] { return Text(form, "lblStatus_0") == "Events lost"; }, 10000))
        << Text(form, "lblStatus_0");
    const std::string lost = "Events lost: 2; the five newest were read";
    EXPECT_EQ(Label(form, "lblStatus_0")->toolTip().toStdString(), lost);
    EXPECT_EQ(Text(form, "stb1_2"), "Coin Acceptor at address 2: " + lost);
    const std::vector<std::vector<uint8_t>> reads = BufferReplies(run);
    const auto jump = std::find_if(reads.begin(), reads.end(), [](const auto& r) { return r[0]; });
    ASSERT_NE(jump, reads.end());
    ASSERT_NE(jump, reads.begin());
    EXPECT_EQ((*(jump - 1))[0], 0) << "the last read before the silence";
    EXPECT_EQ(*jump, (std::vector<uint8_t>{7, 5, 1, 4, 1, 3, 1, 2, 1, 1, 1}));
    EXPECT_EQ(Text(form, "lblCreditAdded"), "1.85");
    EXPECT_EQ(Text(form, "lblEvents_0"), "Coin Credit 0.05 path 1") << "the oldest of the five";
    EXPECT_EQ(Text(form, "lblEvCount_0"), "7");

    // The next reads credit nothing again.
    const std::size_t after = run.sent.size();
    ASSERT_TRUE(WaitFor([&] { return BufferReplies(run, after).size() >= 3; }, 3000));
    EXPECT_EQ(Text(form, "lblStatus_0"), "Ready ");
    EXPECT_EQ(Text(form, "lblCreditAdded"), "1.85");
    EXPECT_NEAR(run.console.cct.CreditTotal, 1.85, 1e-9);
    EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
    form.findChild<QAction*>("Halt")->trigger();
}

// Coins go in during a first run; after a second start-up the acceptor still
// counts them, while the new record starts from nothing. Its first read takes
// that counter, credits nothing again and calls nothing lost.
TEST(WindowsOnTheSimulator, TheFirstReadAfterASecondStartUpCallsNoEventsLost) {
    for (const int count : {6, 3}) {
        SCOPED_TRACE(std::to_string(count) + " coins");
        const std::string credited = count == 6 ? "0.30" : "0.15";
        std::string coins;
        for (int k = 0; k < count; ++k)
            coins += "credit:1:1@" + std::to_string(400 + 150 * k) + " ";
        RunningConsole run(AcceptorBus("coin_schedule = " + coins));
        ASSERT_TRUE(run.served.ok());
        ASSERT_TRUE(run.StartAndRun()) << run.console.Messages();
        MDIForm1& form = run.form;
        ASSERT_TRUE(WaitFor([&] { return Text(form, "lblCreditAdded") == credited; }, 5000))
            << Text(form, "lblCreditAdded");
        form.findChild<QAction*>("Halt")->trigger();
        ASSERT_FALSE(run.console.cct.RunFlag);

        // What the acceptor's row shows after each read of its buffer: the
        // next exchange comes once the reply has been shown.
        std::vector<std::string> shown;
        bool afterRead = false;
        const auto record = run.console.link.onExchange;
        run.console.link.onExchange = [&](const CctCommand& c) {
            if (afterRead) shown.push_back(Text(form, "lblStatus_0"));
            afterRead = c.destAddress == 2 && c.txData[0] == 229;
            record(c);
        };
        // The second start-up, from the menu, then Run.
        const std::size_t from = run.sent.size();
        run.console.cct.SystemStarted = false;
        form.findChild<QAction*>("mnuRunSystem")->trigger();
        ASSERT_TRUE(run.console.cct.SystemStarted) << run.console.Messages();
        form.findChild<QAction*>("Run")->trigger();
        ASSERT_TRUE(run.console.cct.RunFlag);
        ASSERT_TRUE(WaitFor([&] { return shown.size() >= 3; }, 5000));
        const std::vector<std::vector<uint8_t>> reads = BufferReplies(run, from);
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.front()[0], count) << "the acceptor kept its counter";
        for (const std::string& text : shown) EXPECT_EQ(text, "Ready ");
        EXPECT_EQ(Text(form, "lblStatus_0"), "Ready ");
        EXPECT_NEAR(run.console.cct.CreditTotal, 0.05 * count, 1e-9) << "nothing credited again";
        EXPECT_EQ(run.console.op.messages, 0u) << run.console.Messages();
        form.findChild<QAction*>("Halt")->trigger();
    }
}

} // namespace
} // namespace tellaro::test
