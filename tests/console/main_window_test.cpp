/*
 * Exercises the main console window through a fixture that opens the form over a fake bus, presses
 * its actions and reads back both the widgets and the packets recorded on the link. MainWindowTest
 * seeds three devices so that a start-up finds a hopper, a coin acceptor and a recycler. Most
 * tests call Open and StartUp, then Press("Run") or Press("Halt"), and compare the toolbar state,
 * the timer and the pay-window rows. Packet order checks go through At and Sent, which scan
 * b.link.sent from an index taken with SentCount just before the action under test, so earlier
 * traffic never counts. Several tests install an operator whose yield hook runs code in the middle
 * of discovery.
 */
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <tuple>

#include "cctalk/constants.h"
#include "console/frm_about.h"
#include "console/frm_status.h"
#include "console/version.h"
#include "operations/frm_rates.h"
#include "operations/frm_system_pay.h"
#include "tests/support/on_modal.h"
#include "ui/controls.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

// A hopper that reports a detection rate, a coin acceptor and a note
// recycler, in this table order.
struct MainWindowTest : WindowTest {
    MainWindowTest() {
        // The rate reply is what makes the rates chart appear; WithoutARatedHopperNoRatesChart
        // overrides this same request with no reply.
        bus.Add(3, kind::Payout).On({255, 132}, RateReply(1000));
        bus.Add(2, kind::CoinAcceptor);
        bus.Add(40, kind::BillValidator, "CC4");
    }
    // The ASSERT returns only from this helper, so the calling test goes on after a failed
    // start-up, but the failure is recorded with the operator's messages printed.
    void StartUp() {
        Press("StartSystem");
        ASSERT_TRUE(b.cct.SystemStarted) << ::testing::PrintToString(Messages());
    }
    QPushButton* PayButton() const { return Find<QPushButton>("bttnPay"); }
    // Taken just before an action, this marks where that action's packets begin for At and Sent.
    std::size_t SentCount() const { return b.link.sent.size(); }
    bool Sent(std::size_t from, int address, int header) const {
        return !At(from, address, header).empty();
    }
    // Where packets to `address` with `header` went out, from `from` on.
    std::vector<std::size_t> At(std::size_t from, int address, int header) const {
        // Indices come out in increasing order, so front() is the first matching packet and back()
        // the last; the header is the first byte of tx.
        std::vector<std::size_t> at;
        for (std::size_t i = from; i < b.link.sent.size(); ++i)
            if (b.link.sent[i].destAddress == address && b.link.sent[i].tx.at(0) == header)
                at.push_back(i);
        return at;
    }
};

TEST_F(MainWindowTest, LoadsWithItsCaptionToolbarAndMenus) {
    Open();
    EXPECT_EQ(form->windowTitle().toStdString(), "Quorvane Tellaro (TELLARO)   v" +
                                                     std::string(kProgramVersion) +
                                                     " Beta version 2.24 - CC6 + CC2 Barcode");
    // The version must be three dot-separated numbers: "1.4.12" matches, "1.4" does not.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$")
                    .match(QString::fromUtf8(kProgramVersion.data(), kProgramVersion.size()))
                    .hasMatch());
    // Before any start-up the toolbar is in its loaded state and no coin acceptor has been picked
    // from a device table.
    EXPECT_EQ(Toolbar(), kLoaded);
    EXPECT_EQ(b.cct.CoinAcceptorIndex, kNoCoinAcceptor);

    const QList<QAction*> buttons = Find<QToolBar>("tb1")->actions();
    // The toolbar holds a leading separator and then the three buttons, which is why the loop
    // reads buttons[i + 1].
    ASSERT_EQ(buttons.size(), 4);
    EXPECT_TRUE(buttons[0]->isSeparator());
    const char* const rows[][3] = {{"StartSystem", "&Start-up", "Start the system (Alt+S)"},
                                   {"Run", "&Run", "Run the system (Alt+R)"},
                                   {"Halt", "H&alt", "Halt the system (Alt+A)"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i][0]);
        QAction* a = buttons[i + 1];
        EXPECT_EQ(a->objectName(), rows[i][0]);
        EXPECT_EQ(a->text(), rows[i][1]);
        EXPECT_EQ(a->toolTip(), rows[i][2]);
        EXPECT_FALSE(a->icon().isNull());
    }
    const char* const menus[][2] = {{"mnuFile", "&File"},
                                    {"mnuFileExit", "E&xit"},
                                    {"mnuUtilites", "&Utilities"},
                                    {"mnuRunSystem", "&Run System"},
                                    {"mnuLogEnable", "Enable log file"},
                                    {"mnuHelp", "&Help"},
                                    {"mnuHelpAbout", "&About"},
                                    {"mnuStop", "&Emergency stop"},
                                    {"mnuReset", "&Reset"},
                                    {"mnuSystemEmpty", "Empty"}};
    for (const auto& m : menus) EXPECT_EQ(Action(m[0])->text(), m[1]);
    // The popup's title is read from the QMenu itself, since the popup has no action in the menu
    // bar.
    EXPECT_EQ(Find<QMenu>("mnuSystem")->title(), "&Systen");
    QList<QString> bar;
    // Collects the object names of the top-level menu bar actions in order; mnuHost must be there
    // although its text is not checked above.
    for (QAction* a : form->menuBar()->actions()) bar.append(a->objectName());
    EXPECT_EQ(bar, (QList<QString>{"mnuFile", "mnuUtilites", "mnuHost", "mnuHelp"}))
        << "the popup menu stays out of the menu bar";
}

// The buttons show their letters; Alt with the letter presses an enabled
// button only, and Alt+H is the Help menu's.
TEST_F(MainWindowTest, StartUpRunAndHaltAnswerTheirAltKeysAndAltHOpensHelp) {
    Open();
    // Key clicks reach the shortcuts only through the active window, so the test waits for
    // activation before sending any.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* tb1 = Find<QToolBar>("tb1");
    // Finds the QToolButton the toolbar made for an action, which is the widget carrying the
    // mnemonic text and the down state.
    const auto button = [&](const char* key) {
        return qobject_cast<QToolButton*>(tb1->widgetForAction(Action(key)));
    };
    EXPECT_EQ(button("StartSystem")->text(), "&Start-up");
    EXPECT_EQ(button("Run")->text(), "&Run");
    EXPECT_EQ(button("Halt")->text(), "H&alt");
    const auto alt = [&](Qt::Key key) { QTest::keyClick(form.get(), key, Qt::AltModifier); };

    // A button its key presses shows pressed at once, and clicks a moment later.
    alt(Qt::Key_R);
    // Sent before start-up, when only Start-up is enabled, Alt+R and Alt+A leave their buttons up.
    alt(Qt::Key_A);
    EXPECT_FALSE(button("Run")->isDown()) << "not offered yet";
    EXPECT_FALSE(button("Halt")->isDown());
    alt(Qt::Key_S);
    EXPECT_TRUE(button("StartSystem")->isDown());
    // WaitFor runs the event loop until the delayed click has finished the start-up and left the
    // toolbar halted.
    ASSERT_TRUE(WaitFor([&] { return b.cct.SystemStarted && Toolbar() == kHalted; }));
    alt(Qt::Key_R);
    ASSERT_TRUE(WaitFor([&] { return Toolbar() == kRunning; }));
    EXPECT_TRUE(b.cct.RunFlag);
    alt(Qt::Key_A);
    ASSERT_TRUE(WaitFor([&] { return Toolbar() == kHalted; }));
    EXPECT_FALSE(b.cct.RunFlag);

    auto* help = Find<QMenu>("mnuHelp");
    alt(Qt::Key_H);
    EXPECT_TRUE(WaitFor([&] { return help->isVisible(); })) << "Alt+H is the Help menu's";
    // Closing the menu again shows that the Help key left the system state where Halt put it.
    help->hide();
    EXPECT_EQ(Toolbar(), kHalted);
}

TEST_F(MainWindowTest, StartUpRunAndHaltMoveTheToolbarTimerAndPayButton) {
    Open();
    StartUp();
    EXPECT_EQ(Toolbar(), kHalted);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    const frmStatus* status = Find<frmStatus>("frmStatus");
    // Either no status window was ever created or it was hidden after the successful start-up.
    EXPECT_TRUE(!status || !status->isVisible()) << "the status window is unloaded";

    // Hopper and coin acceptor have rows; the recycler has none.
    auto* pay = Find<frmSystemPay>("frmSystemPay");
    ASSERT_NE(pay, nullptr);
    EXPECT_TRUE(pay->isVisible());
    EXPECT_EQ(Find<QLabel>("lblDevice_0")->text(), "Payout");
    EXPECT_EQ(Find<QLabel>("lblDevice_1")->text(), "Coin Acceptor");
    // The third label exists but stays empty because the recycler gets no row.
    EXPECT_EQ(Find<QLabel>("lblDevice_2")->text(), "");
    EXPECT_FALSE(PayButton()->isEnabled());

    // The rates chart sits under the system pay window.
    auto* rates = Find<frmRates>("frmRates");
    ASSERT_NE(rates, nullptr);
    EXPECT_TRUE(rates->isVisible());
    const QWidget* paySub = pay->parentWidget();
    // The chart's y is matched against the pay subwindow's height, which is its bottom edge when
    // it stands at y 0: a height of 300 puts the chart at y 300.
    EXPECT_EQ(rates->parentWidget()->pos(), QPoint(paySub->x(), paySub->height()));

    auto* timer = Find<QTimer>("tmrSystem");
    // Start-up alone leaves the timer off; only Run starts it.
    EXPECT_FALSE(timer->isActive());
    const std::size_t beforeRun = SentCount();
    Press("Run");
    EXPECT_EQ(Toolbar(), kRunning);
    EXPECT_TRUE(b.cct.RunFlag);
    EXPECT_TRUE(timer->isActive());
    // Ticks come every 200 ms.
    EXPECT_EQ(timer->interval(), 200);
    EXPECT_TRUE(PayButton()->isEnabled()) << "a hopper is configurable and has a row";
    EXPECT_TRUE(WaitFor([&] { return Sent(beforeRun, 2, 229); }))
        << "the ticks poll the coin acceptor";
    EXPECT_TRUE(WaitFor([&] { return Find<QLineEdit>("txtPay_0")->isVisible(); }))
        << "the ready hopper's quantity is offered while running";
    EXPECT_TRUE(Find<QPushButton>("bttnClear")->isVisible());

    const std::size_t beforeHalt = SentCount();
    Press("Halt");
    EXPECT_EQ(Toolbar(), kHalted);
    EXPECT_FALSE(b.cct.RunFlag);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(PayButton()->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>("txtPay_0")->isVisible()) << "Halt hides the quantities";
    // The spin control is looked up as a plain QWidget, since only its visibility is checked.
    EXPECT_FALSE(Find<QWidget>("UpDown1_0")->isVisible());
    EXPECT_FALSE(Find<QPushButton>("bttnClear")->isVisible());
    // Each device in table order is inhibited and then polled: its last
    // inhibiting command (enable hopper, master inhibit) before its poll.
    std::vector<int> order;
    // Runs of packets to the same address collapse to one entry: sends to 3, 3, 2, 2, 2, 40 give
    // {3, 2, 40}.
    for (std::size_t i = beforeHalt; i < SentCount(); ++i)
        if (order.empty() || order.back() != b.link.sent[i].destAddress)
            order.push_back(b.link.sent[i].destAddress);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 40}));
    // Each tuple is an address, its inhibiting header and its poll header; the last inhibit must
    // come before the first poll.
    for (const auto& [address, inhibit, poll] :
         {std::tuple{3, 164, 166}, {2, 228, 229}, {40, 228, 159}}) {
        SCOPED_TRACE(address);
        const auto inhibits = At(beforeHalt, address, inhibit);
        const auto polls = At(beforeHalt, address, poll);
        ASSERT_FALSE(inhibits.empty());
        ASSERT_FALSE(polls.empty());
        EXPECT_LT(inhibits.back(), polls.front());
    }
    // Halt raised no operator message.
    EXPECT_TRUE(b.op.messages.empty()) << ::testing::PrintToString(Messages());
}

// A coin acceptor has a pay row but nothing to pay: with no hopper and no
// Orvex device, Run leaves Pay off.
TEST_F(WindowTest, PayStaysOffWhenRunningWithoutAHopperOrOrvexDevice) {
    // Built on the plain fixture, so the bus holds only this device; PayRowCount 1 confirms it got
    // a row.
    bus.Add(2, kind::CoinAcceptor);
    Open();
    Press("StartSystem");
    ASSERT_TRUE(b.cct.SystemStarted) << ::testing::PrintToString(Messages());
    ASSERT_EQ(b.cct.PayRowCount, 1);
    Press("Run");
    EXPECT_EQ(Toolbar(), kRunning);
    auto* pay = Find<QPushButton>("bttnPay");
    ASSERT_NE(pay, nullptr);
    EXPECT_FALSE(pay->isEnabled());
}

TEST_F(MainWindowTest, ASecondStartUpBindsTheRowsToTheNewTable) {
    Open();
    StartUp();
    ASSERT_EQ(Find<QLabel>("lblDevice_0")->text(), "Payout");
    // Clearing SystemStarted makes the assertion after the trigger prove that the second start-up
    // set it again.
    bus.Remove(3);
    b.cct.SystemStarted = false;
    Action("mnuRunSystem")->trigger(); // the toolbar's Start-up is off by now
    ASSERT_TRUE(b.cct.SystemStarted) << ::testing::PrintToString(Messages());
    // Two devices remain: the coin acceptor and the recycler.
    ASSERT_EQ(b.cct.DeviceCount, 2);
    EXPECT_EQ(Find<QLabel>("lblDevice_0")->text(), "Coin Acceptor");
    EXPECT_EQ(Find<QLabel>("lblAddress_0")->text(), "2");
    // The recycler still gets no row, so the second label is empty.
    EXPECT_EQ(Find<QLabel>("lblDevice_1")->text(), "");
    EXPECT_FALSE(Find<QLineEdit>("txtPay_0")->isVisible()) << "no quantity for a coin acceptor";
    // The new records are the ones the row shows: a poll reaches its label.
    ASSERT_EQ(b.cct.PayRowDevice[0], 0);
    // A set statusLabel shows that the new record is bound to the row's label.
    EXPECT_TRUE(b.cct.Devices[0].statusLabel != nullptr);
    EXPECT_TRUE(b.op.messages.empty()) << ::testing::PrintToString(Messages());
}

// Where the system pay window and the rates chart stand, and which rows show
// their counters.
std::string LookOfThePayWindows(const WindowTest& t) {
    // Builds a string such as "pay 0,0 400x300 in … rates at … counters shown - -", so two layouts
    // compare in one EXPECT_EQ with a readable diff.
    auto rect = [](const QWidget* w) {
        const QRect g = w->geometry();
        return QString("%1,%2 %3x%4 ").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    };
    const auto* pay = t.Find<frmSystemPay>("frmSystemPay");
    const auto* rates = t.Find<frmRates>("frmRates");
    QString look = "pay " + rect(pay) + "in " + rect(pay->parentWidget()) + "rates at " +
                   rect(rates->parentWidget()) + "counters";
    for (int r = 0; r < 3; ++r)
        look += t.Find(qPrintable(QString("lblEvCount_%1").arg(r)))->isHidden() ? " -" : " shown";
    return look.toStdString();
}

TEST_F(MainWindowTest, ASecondStartUpLaysThePayWindowOutAsTheFirst) {
    Open();
    StartUp(); // rows: hopper, coin acceptor
    const std::string first = LookOfThePayWindows(*this);
    // The MDI viewport's rect is the client area the pay subwindow must fit inside.
    const QRect client = form->mdiArea()->viewport()->rect();
    const auto* pay = Find<frmSystemPay>("frmSystemPay");
    EXPECT_EQ(pay->width(), Twips(frmSystemPay::kWidthTwips)) << "not cut to the main window";
    EXPECT_TRUE(client.contains(pay->parentWidget()->geometry()))
        << "the main window opens wide enough for the system pay window";
    // Destroying the form makes the next Open build a new window, so its first start-up lays out a
    // fresh pay window.
    form.reset();

    // A fresh window: the coin acceptor's row first, then the hopper's.
    bus.Remove(3);
    // Removing and re-adding address 3 places the hopper after the coin acceptor on the bus.
    bus.Add(3, kind::Payout).On({255, 132}, RateReply(1000));
    Open();
    StartUp();
    ASSERT_EQ(Find<QLabel>("lblDevice_0")->text(), "Coin Acceptor");
    // The hopper takes the coin acceptor's row again.
    bus.Remove(2);
    // Re-adding address 2 puts the coin acceptor behind the hopper again, so the next start-up
    // gives row 0 to the hopper.
    bus.Add(2, kind::CoinAcceptor);
    Action("mnuRunSystem")->trigger();
    ASSERT_TRUE(b.cct.SystemStarted) << ::testing::PrintToString(Messages());
    ASSERT_EQ(Find<QLabel>("lblDevice_0")->text(), "Payout");
    // Rebinding on the existing window must yield the same geometry and counter visibility as the
    // window that started with the hopper first.
    EXPECT_EQ(LookOfThePayWindows(*this), first);
}

// The operator's yields during discovery run `onYield`.
class YieldingOperator : public RecordingOperator {
public:
    // Empty by default, so a yield then does only what the recording base does.
    std::function<void()> onYield;
    void yield() override {
        // The base records the yield before the hook runs.
        RecordingOperator::yield();
        if (onYield) onYield();
    }
};

TEST_F(MainWindowTest, StartUpIsNotOfferedWhileAStartUpRuns) {
    YieldingOperator op;
    // The operator is installed before Open so that the form's discovery yields through it.
    b.cct.env.op = &op;
    Open();
    int yields = 0, addressPolls = 0;
    op.onYield = [&] {
        ++yields;
        // Each press from inside the hook must find Start-up disabled and be ignored.
        EXPECT_FALSE(Action("StartSystem")->isEnabled());
        Press("StartSystem");
    };
    StartUp();
    // Header 253 marks a discovery's address poll; a count of one means only the outer start-up's
    // discovery sent it.
    for (const SentPacket& p : b.link.sent) addressPolls += p.tx.at(0) == 253;
    EXPECT_GT(yields, 0);
    EXPECT_EQ(addressPolls, 1) << "no start-up inside the running one";
    EXPECT_EQ(Toolbar(), kHalted);
}

// The largest bus the device table holds: every address but the host's.
TEST_F(MainWindowTest, StatusWindowScrollsToShowEveryLineOfAFullBus) {
    // Addresses 4 to 255 without 40 add 251 acceptors; with 2, 3 and 40 already there the bus
    // holds 254 devices, the number of found lines checked below.
    for (int a = 4; a <= 255; ++a)
        if (a != 40) bus.Add(static_cast<uint8_t>(a), kind::CoinAcceptor);
    YieldingOperator op;
    b.cct.env.op = &op;
    Open();
    bool checked = false;
    op.onYield = [&] {
        auto* status = Find<frmStatus>("frmStatus");
        // Earlier yields return at once; the check runs only after the line for the last address
        // has been written.
        if (!status || !status->lblStatus->text().endsWith("found at address 255")) return;
        // Processing events lets the layout resize the label and update the scroll range before
        // they are measured.
        QApplication::processEvents();
        checked = true;
        const QLabel* label = status->lblStatus;
        EXPECT_EQ(label->text().count("found at address"), 254);
        // heightForWidth gives the height the wrapped text needs at the label's current width.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line is cut";
        const QScrollBar* bar = status->scroller->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum()) << "the latest line is in view";
    };
    StartUp();
    EXPECT_TRUE(checked);
}

// Start-up while the system runs first halts it as Halt does: the timer
// stops and every device is inhibited and polled before the address poll,
// so no tick polls between the probes of the new discovery; it ends halted.
TEST_F(MainWindowTest, StartUpWhileRunningHaltsFirst) {
    Open();
    StartUp();
    Press("Run");
    auto* timer = Find<QTimer>("tmrSystem");
    ASSERT_TRUE(timer->isActive());
    const std::size_t before = SentCount();
    Action("mnuRunSystem")->trigger(); // the toolbar's Start-up is off while running
    ASSERT_TRUE(b.cct.SystemStarted) << ::testing::PrintToString(Messages());

    EXPECT_FALSE(b.cct.RunFlag);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(Toolbar(), kHalted);
    EXPECT_FALSE(PayButton()->isEnabled());
    std::size_t poll = before;
    while (poll < SentCount() && b.link.sent[poll].tx.at(0) != 253) ++poll;
    ASSERT_LT(poll, SentCount()) << "a discovery ran";
    std::vector<int> halted;
    for (std::size_t i = before; i < poll; ++i)
        if (halted.empty() || halted.back() != b.link.sent[i].destAddress)
            halted.push_back(b.link.sent[i].destAddress);
    EXPECT_EQ(halted, (std::vector<int>{3, 2, 40})) << "each device halted in table order";
    // Each device got its inhibiting command before the new discovery began.
    EXPECT_TRUE(Sent(before, 3, 164) && Sent(before, 2, 228) && Sent(before, 40, 228));
    EXPECT_TRUE(b.op.messages.empty()) << ::testing::PrintToString(Messages());
}

// A device that answers Halt's poll with a reply that fails its checks did
// not halt: the toolbar stays as it was, so Halt can be pressed again.
TEST_F(MainWindowTest, AHaltWhosePollReplyFailsItsChecksLeavesTheToolbarAsItWas) {
    // The ciphers are installed before Open so the form uses them for the whole test.
    PassThroughCiphers ciphers;
    b.cct.env.ciphers = &ciphers;
    Open();
    StartUp();
    Press("Run");
    ASSERT_EQ(Toolbar(), kRunning);
    // Devices[2] is the recycler at address 40; with this flag set, the plain three-byte reply to
    // header 18 fails the checks Halt applies to its poll.
    b.cct.Devices[2].cmd.desEnabled = 1; // the recycler's status under DES
    bus[40].OnHeader(18, DataReply({1, 2, 3}));
    const std::size_t before = SentCount();
    Press("Halt");
    EXPECT_TRUE(Sent(before, 40, 18)) << "the recycler was polled";
    // The failed halt leaves the toolbar running, so Halt stays enabled.
    EXPECT_EQ(Toolbar(), kRunning);
    EXPECT_TRUE(b.op.messages.empty()) << ::testing::PrintToString(Messages());
}

// Closing the system pay window hides it: it keeps its state and its
// bindings, the ticks serve it as it is and bring no new one, and the next
// start-up shows it again.
TEST_F(MainWindowTest, ClosingTheSystemPayWindowHidesItWithItsState) {
    Open();
    StartUp();
    Press("Run");
    // A QPointer becomes null if its widget is deleted, so the later ASSERT_TRUE(pay) proves the
    // window survived the close.
    QPointer<frmSystemPay> pay = Find<frmSystemPay>("frmSystemPay");
    ASSERT_TRUE(pay);
    ASSERT_TRUE(PayButton()->isEnabled());
    // The subwindow is closed rather than the pay form; close returns true only when the close is
    // accepted.
    ASSERT_TRUE(pay->parentWidget()->close());

    const std::size_t before = SentCount();
    // At least two coin acceptor polls after the close prove that ticks ran while the window was
    // hidden.
    ASSERT_TRUE(WaitFor([&] {
        int polls = 0;
        for (std::size_t i = before; i < SentCount(); ++i)
            polls += b.link.sent[i].destAddress == 2 && b.link.sent[i].tx.at(0) == 229;
        return polls >= 2;
    })) << "ticks ran";
    ASSERT_TRUE(pay) << "the window was kept";
    // Exactly one pay window exists, so no tick created a second one.
    EXPECT_EQ(form->findChildren<frmSystemPay*>().size(), 1);
    EXPECT_FALSE(pay->parentWidget()->isVisible());
    EXPECT_TRUE(PayButton()->isEnabled()) << "still running";
    EXPECT_NE(b.cct.Devices[0].statusLabel, nullptr) << "its rows stay bound";

    Press("Halt");
    EXPECT_FALSE(PayButton()->isEnabled());
    Action("mnuRunSystem")->trigger();
    ASSERT_TRUE(b.cct.SystemStarted) << ::testing::PrintToString(Messages());
    // The next start-up reuses the same object and shows its subwindow again.
    EXPECT_EQ(Find<frmSystemPay>("frmSystemPay"), pay.data());
    EXPECT_TRUE(pay->parentWidget()->isVisible());
    EXPECT_TRUE(b.op.messages.empty()) << ::testing::PrintToString(Messages());
}

TEST_F(MainWindowTest, AFailedFirstStartUpOffersStartUpAloneAndSaysSo) {
    // The replacement bus starts empty and must be served on the link before Open, as the
    // fixture's bus was.
    bus = FakeBus(); // nobody answers
    bus.Serve(b.link);
    Open();
    Press("StartSystem");
    EXPECT_FALSE(b.cct.SystemStarted);
    // The failure gives exactly one operator message.
    EXPECT_EQ(Messages(), std::vector<std::string>{"No system com port for ccTalk found"});
    EXPECT_EQ(Toolbar(), kLoaded);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
    const frmStatus* status = Find<frmStatus>("frmStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    // The status text ends with two lines separated by \r\n: the port report and the start-up
    // failure.
    EXPECT_TRUE(status->lblStatus->text().endsWith(
        "No ccTalk coms found on port COM1 (System)\r\n"
        "Start-up failed: nothing can be run or paid until a start-up succeeds"))
        << status->lblStatus->text().toStdString();
    // A failed start-up creates no pay window.
    EXPECT_EQ(Find<frmSystemPay>("frmSystemPay"), nullptr);
}

TEST_F(MainWindowTest, WithoutARatedHopperNoRatesChart) {
    // Taking away the rate reply leaves the hopper unrated, so only the rates chart is skipped.
    bus[3].On({255, 132}, std::nullopt);
    Open();
    StartUp();
    EXPECT_EQ(Find<frmRates>("frmRates"), nullptr);
    EXPECT_NE(Find<frmSystemPay>("frmSystemPay"), nullptr);
}

// Run enables every device that answers and starts polling; one that does
// not answer its enable holds nothing back, is named in its row and the
// status window, and is enabled once its poll is answered again.
TEST_F(MainWindowTest, RunWithADeviceThatDoesNotAnswerTheEnable) {
    Open();
    StartUp();
    // The coin acceptor now leaves its enable, header 228, unanswered.
    bus[2].OnHeader(228, std::nullopt);
    const std::size_t before = SentCount();
    Press("Run");
    // The missing answer raises no message box and does not stop Run.
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
    EXPECT_EQ(Toolbar(), kRunning);
    EXPECT_TRUE(b.cct.RunFlag);
    EXPECT_TRUE(Find<QTimer>("tmrSystem")->isActive());
    EXPECT_TRUE(Sent(before, 3, 164) && Sent(before, 40, 228)) << "the others enabled";
    // Row 1 is the coin acceptor, and its tooltip names the command that went unanswered.
    EXPECT_EQ(Find<QLabel>("lblStatus_1")->text(), "No response");
    EXPECT_EQ(Find<QLabel>("lblStatus_1")->toolTip(), "No response to cc_MODIFY_MASTER_INHIBIT");
    const frmStatus* status = Find<frmStatus>("frmStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->lblStatus->text().toStdString(),
              "Running. These devices did not answer and are enabled once they answer:\r\n"
              " Coin Acceptor at address 2: No response to cc_MODIFY_MASTER_INHIBIT");

    // It answers again: its next answered poll is followed by its enable.
    bus[2].OnHeader(228, DataReply({}));
    const std::size_t answered = SentCount();
    ASSERT_TRUE(WaitFor([&] { return Sent(answered, 2, 228); }));
    // The first poll after the device answers again comes before the re-enable.
    EXPECT_LT(At(answered, 2, 229).front(), At(answered, 2, 228).front()) << "polled first";
    // The re-enable is the inhibit command with data byte 1.
    EXPECT_EQ(b.link.sent[At(answered, 2, 228).front()].tx, (std::vector<uint8_t>{228, 1}));
    ASSERT_TRUE(WaitFor([&] { return At(answered, 2, 229).size() >= 3; }));
    // Three more polls bring no second enable.
    EXPECT_EQ(At(answered, 2, 228).size(), 1u) << "enabled once";
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

// No message box holds a tick: the status bar names the device that does
// not answer while the others go on being polled, until it answers again.
TEST_F(MainWindowTest, ADeviceThatDoesNotAnswerIsToldInTheStatusBarWhilePollingGoesOn) {
    Open();
    StartUp();
    // stb1_1 is the status bar panel that names the silent device, and it starts empty.
    auto* panel = Find<QLabel>("stb1_1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), "");
    Press("Run");
    // The hopper's poll is silenced only after Run, so start-up and the enables still got their
    // replies.
    bus[3].OnHeader(163, std::nullopt); // the hopper's poll goes unanswered
    ASSERT_TRUE(WaitFor([&] { return !panel->text().isEmpty(); }));
    EXPECT_EQ(panel->text(), "No response to cc_TEST_HOPPER from Payout at address 3");
    EXPECT_EQ(Find<QLabel>("lblStatus_0")->text(), "No response");
    EXPECT_EQ(Find<QLabel>("lblStatus_0")->toolTip(), "No response to cc_TEST_HOPPER");
    const std::size_t before = SentCount();
    // Both devices are polled again after the failure, so a silent hopper does not stop the ticks.
    ASSERT_TRUE(WaitFor([&] { return Sent(before, 2, 229) && Sent(before, 3, 163); }))
        << "the others polled, the hopper asked again at its turn";
    EXPECT_EQ(Toolbar(), kRunning);
    EXPECT_TRUE(Messages().empty());

    bus[3].OnHeader(163, DataReply({}));
    // The panel clears once the hopper answers, and its row returns to Ready.
    ASSERT_TRUE(WaitFor([&] { return panel->text().isEmpty(); }));
    EXPECT_EQ(Find<QLabel>("lblStatus_0")->text(), "Ready");
    EXPECT_TRUE(Messages().empty());
}

// A row of the pay window and whether the popup offers Empty for that row's device.
struct PopupCase {
    int row;
    bool emptyOffered;
};

// Its requests wait for a tick: offered only while the system runs.
TEST_F(MainWindowTest, SystemMenuActsOnTheRightClickedRowsDevice) {
    Open();
    StartUp();
    auto* menu = Find<QMenu>("mnuSystem");
    // A right-click while halted still opens the popup, but its actions are disabled.
    QTest::mouseClick(Find<QLabel>("lblDevice_0"), Qt::RightButton);
    menu->hide();
    for (const char* item : {"mnuStop", "mnuReset", "mnuSystemEmpty"})
        EXPECT_FALSE(Action(item)->isEnabled()) << item << " while halted";
    Press("Run");
    // Row 0 is the hopper, which offers Empty; row 1 is the coin acceptor, which does not.
    for (const PopupCase c : {PopupCase{0, true}, PopupCase{1, false}}) {
        SCOPED_TRACE(c.row);
        auto* label = Find<QLabel>(c.row == 0 ? "lblDevice_0" : "lblDevice_1");
        QTest::mouseClick(label, Qt::RightButton);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(Action("mnuSystemEmpty")->isEnabled(), c.emptyOffered);
        EXPECT_TRUE(Action("mnuStop")->isEnabled() && Action("mnuReset")->isEnabled());
        menu->hide();
        // The record behind the clicked row; the popup must act on this device and no other.
        DeviceRecord& d = b.cct.Devices[static_cast<std::size_t>(b.cct.PayRowDevice[c.row])];
        EXPECT_EQ(b.cct.SelectedDevice, b.cct.PayRowDevice[c.row]);
        Action("mnuStop")->trigger();
        Action("mnuReset")->trigger();
        // Triggering a disabled QAction does nothing, so for the coin acceptor emptyRequest stays
        // false.
        Action("mnuSystemEmpty")->trigger();
        EXPECT_TRUE(d.stopRequest);
        EXPECT_TRUE(d.resetRequest);
        EXPECT_EQ(d.emptyRequest, c.emptyOffered) << "only a hopper empties";
    }
}

TEST_F(MainWindowTest, AboutBoxShowsTitleAndVersion) {
    Open();
    // The callback runs while the modal box is shown; clicking OK closes it so the trigger
    // returns.
    OnModal<frmAbout> check("frmAbout", Acts::WhileShown, [&](frmAbout* about) {
        EXPECT_EQ(about->windowTitle(), "About Tellaro");
        EXPECT_EQ(about->lblTitle->text(), "Tellaro");
        EXPECT_EQ(about->lblVersion->text().toStdString(),
                  "Version " + std::string(kProgramVersion));
        EXPECT_TRUE(about->isModal());
        QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    });
    Action("mnuHelpAbout")->trigger();
    // ran() confirms that the modal box appeared and the checks inside the callback took place.
    EXPECT_TRUE(check.ran());
}

TEST_F(MainWindowTest, ExitClosesTheSerialPortAndTheWindow) {
    Open();
    // The close count is compared with its value before Exit, so any earlier closes do not matter.
    const int closes = b.link.closes;
    Action("mnuFileExit")->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(b.link.closes, closes + 1);
}

} // namespace
} // namespace tellaro::test
