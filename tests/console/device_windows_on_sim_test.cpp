// The device windows of the Orvex devices against the simulated bus over the
// real link library: start-up opens one per device; from the popup menu the
// operator pays and floats by value and by denomination, changes levels and
// routes, empties, resets, runs the three tests, and sees a refusal's NAK
// text, and the engine's ticks carry the requests out.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

#include "console/mdi_form1.h"
#include "operations/frm_orvex_device.h"
#include "tests/soak/soak_rig.h"
#include "tests/support/on_modal.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

// Two Orvex devices. The hopper at address 4 holds 1.00, 2.00 and 0.50 coins, with values given in
// cents. The payout unit at address 6 holds 5.00 and 10.00 notes. The hopper's start total is 180
// × 1.00 + 120 × 2.00 = 420.00. The 0.50 denomination adds nothing, since it goes to the cashbox
// at level 0.
constexpr const char* kBus = R"(
[device]
kind = ORVEX_HOPPER
address = 4
checksum = crc
manufacturer = ORX
product_code = OH-3
build_code = EUR
comms_revision = 1 2 0
software_revision = OH3.11
serial = 600004
interface = CC2
denominations = 100:EUR:payout:180 200:EUR:payout:120 50:EUR:cashbox:0
min_payouts = EUR:100
pin = 00000000
payout_options = 3 0

[device]
kind = ORVEX_PAYOUT
address = 6
checksum = crc
manufacturer = ORX
product_code = OP-1
build_code = EUR
comms_revision = 1 1 9
software_revision = OP1.04
serial = 610006
interface = CC2
denominations = 500:EUR:payout:40 1000:EUR:payout:30
min_payouts = EUR:500
pin = 00000000
)";

// Upper bound for each WaitOn. Requests are carried out on engine ticks, not at the moment the
// menu item or button is used, so results appear later.
constexpr int kWaitMs = 10000;

// The bus is built in StartUp rather than SetUp, so each test can serve its own bus text before
// the main window starts the system.
struct DeviceWindowsOnSim : ::testing::Test {
    std::unique_ptr<ServedBus> served;
    TempDir folder;
    soak::Console console;
    std::unique_ptr<MDIForm1> form;

    // The order matters: the bus is served and named as COM1 in the temp folder before the form is
    // given that folder, and the packet log is set before StartSystem is triggered. The ASSERTs
    // only leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void StartUp(const char* bus = kBus) {
        served = std::make_unique<ServedBus>(bus);
        ASSERT_TRUE(served->ok());
        served->NameAsCom1(folder.path() / "serialcomm");
        form = std::make_unique<MDIForm1>(console.cct, folder.str());
        console.cct.env.packetLog = form.get();
        form->show();
        Action("StartSystem")->trigger();
        ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    }
    // Halts only when a form exists and the engine is still running, so a test that failed in
    // StartUp or never ran still tears down.
    void TearDown() override {
        if (form && console.cct.RunFlag) Action("Halt")->trigger();
    }
    // Looks the action up by object name. A missing name is a non-fatal failure, and the function
    // returns null.
    QAction* Action(const char* name) const {
        QAction* a = form->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Sorting by device index gives a stable order whatever the child order is. With the bus texts
    // here, index 0 is the hopper.
    QList<frmOrvexDevice*> Windows() const {
        QList<frmOrvexDevice*> windows = form->findChildren<frmOrvexDevice*>();
        std::sort(windows.begin(), windows.end(),
                  [](auto* a, auto* b) { return a->deviceIndex() < b->deviceIndex(); });
        return windows;
    }
    static QTreeWidget* List(frmOrvexDevice* w) { return w->findChild<QTreeWidget*>("lv1"); }
    // Rows are found by the key stored as UserRole data in column 0, not by visible text. An
    // unknown key yields an empty string, so a comparison fails instead of reading a missing row.
    static QString Cell(frmOrvexDevice* w, const char* key, int column) {
        QTreeWidget* list = List(w);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == key)
                return list->topLevelItem(i)->text(column);
        return {};
    }
    static QString Events(frmOrvexDevice* w) {
        return w->findChild<QTextEdit*>("rtb1")->toPlainText();
    }
    // Right-clicks the list of `w` with its row `row` selected, then picks
    // the menu item `item`.
    void Pick(frmOrvexDevice* w, const char* item, int row = 0) {
        // Selection is cleared first so that only `row` is selected when the action runs.
        QTreeWidget* list = List(w);
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
        const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
        // The right-click is what makes this window the selected one and sets which menu actions
        // are enabled. The popup is then hidden, and the action is triggered directly.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        form->findChild<QMenu*>("mnuOrvexSystem")->hide();
        ASSERT_TRUE(Action(item)->isEnabled()) << item;
        Action(item)->trigger();
    }
    // The fatal assert stops the caller only through ASSERT_NO_FATAL_FAILURE.
    void Run() {
        Action("Run")->trigger();
        ASSERT_TRUE(console.cct.RunFlag);
    }
};

// True as soon as `done` holds, false if kWaitMs passes first.
bool WaitOn(const std::function<bool()>& done) { return WaitFor(done, kWaitMs); }

TEST_F(DeviceWindowsOnSim, StartUpOpensOneWindowPerOrvexDeviceAndTheMenuFollowsTheRunState) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    const QList<frmOrvexDevice*> windows = Windows();
    ASSERT_EQ(windows.size(), 2);
    ASSERT_EQ(console.cct.DeviceWindows.size(), 2u);
    EXPECT_EQ(windows[0]->windowTitle(),
              "ORVEX_HOPPER ccTalk Address 4 running CC2 (ccTalk Quorvane Orvex Payout interface)");
    EXPECT_TRUE(windows[0]->parentWidget()->isVisible());
    // Column 2 holds the level and column 1 the value. D0 is the 1.00 coin at level 180, the total
    // is 420.00, and the payout unit's second denomination, 1000 cents, shows as 10.00.
    EXPECT_EQ(Cell(windows[0], "D0", 2), "180");
    EXPECT_EQ(Cell(windows[0], "DeviceTotal", 2), "420.00");
    EXPECT_EQ(Cell(windows[1], "D1", 1), "10.00");
    // From min_payouts EUR:500, shown in units.
    EXPECT_EQ(Cell(windows[1], "MinPayout_0", 2), "5.00");

    // Halted: the console and the configuration items, which send at once;
    // running: the requests and the test buttons, which wait for a tick.
    // Levels only for the hopper that checks them, in both states.
    const char* const whenHalted[] = {"mnuSendCommands", "mnuSetDeviceConfig", "mnuSetOptions",
                                      "mnuChangeInterface"};
    const char* const whenRunning[] = {"mnuPayoutValue",     "mnuFloatValue",
                                       "mnuPayDenomination", "mnuFloatDenomination",
                                       "mnuResetDevice",     "mnuEmpty"};
    // Opens and closes the popup on row 0 of `w`, which updates SelectedWindow and the enabled
    // state of the actions checked after it.
    auto menuFor = [&](frmOrvexDevice* w) {
        QTreeWidget* list = List(w);
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          list->visualItemRect(list->topLevelItem(0)).center());
        QMenu* menu = form->findChild<QMenu*>("mnuOrvexSystem");
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
    };
    // The same checks run halted first, then running. Run is triggered only once, on the second
    // pass.
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "halted");
        if (running) {
            ASSERT_NO_FATAL_FAILURE(Run());
        }
        for (int k = 0; k < 2; ++k) {
            menuFor(windows[k]);
            // SelectedWindow follows the window that was right-clicked, here the position in the
            // sorted list.
            EXPECT_EQ(console.cct.SelectedWindow, k);
            for (const char* name : whenHalted)
                EXPECT_EQ(Action(name)->isEnabled(), !running) << name;
            for (const char* name : whenRunning)
                EXPECT_EQ(Action(name)->isEnabled(), running) << name;
            EXPECT_EQ(Action("mnuSetlevels")->isEnabled(), k == 0);
            EXPECT_TRUE(Action("mnuRouteSet_0")->isEnabled() &&
                        Action("mnuRouteSet_1")->isEnabled());
            for (const char* button : {"Command1", "Command2", "Command3"})
                EXPECT_EQ(windows[k]->findChild<QPushButton*>(button)->isEnabled(), running)
                    << button;
        }
    }
    {
        OnModal<> commands("frmCommands", [](QDialog* d) { d->reject(); });
        Action("mnuSendCommands")->trigger();
        EXPECT_FALSE(commands.ran()) << "no console while running";
    }

    // A test asked and not served before Halt is dropped and named.
    windows[0]->findChild<QPushButton*>("Command1")->click();
    Action("Halt")->trigger();
    EXPECT_FALSE(
        console.cct.Devices[static_cast<std::size_t>(windows[0]->deviceIndex())].payoutTestRequest);
    auto* status = form->findChild<QLabel*>("lblStatus");
    ASSERT_NE(status, nullptr);
    // Each dropped request gets its own line after a CR LF, naming the kind, the address and the
    // test.
    EXPECT_EQ(status->text(), "Halted. These requests were not served and are dropped:\r\n"
                              " ORVEX_HOPPER at address 4: Payout Test");

    // Halted, the command console opens on the device of the window, with
    // the Orvex interface's commands.
    {
        // WhileShown runs the handler while the dialog is up, so ran() tells that the console
        // dialog opened.
        OnModal<> commands("frmCommands", Acts::WhileShown, [](QDialog* d) { d->reject(); });
        menuFor(windows[1]);
        Action("mnuSendCommands")->trigger();
        EXPECT_TRUE(commands.ran());
    }

    // Halted, the interface selection opens on the device of the window with
    // the interfaces it offers.
    {
        QStringList codes;
        OnModal<> selection("frmSetInterface", Acts::WhileShown, [&](QDialog* d) {
            QTreeWidget* list = d->findChild<QTreeWidget*>("lv1");
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                codes << list->topLevelItem(i)->text(0);
            d->reject();
        });
        menuFor(windows[1]);
        Action("mnuChangeInterface")->trigger();
        EXPECT_TRUE(selection.ran());
        // The payout unit offers only its own CC2 interface.
        EXPECT_EQ(codes, QStringList{"CC2"});
    }

    // A second start-up closes the old windows before it opens the new set.
    QPointer<frmOrvexDevice> old = windows[0];
    // Cleared so that the assert after the second start-up shows that this start-up set the flag
    // itself.
    console.cct.SystemStarted = false;
    Action("mnuRunSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted);
    // QPointer becomes null once the old window is deleted.
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(Windows().size(), 2);
}

TEST_F(DeviceWindowsOnSim, PayoutsAndFloatsByValueAndByDenominationAreCarriedOut) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    // value() gives null rather than failing when fewer windows were opened, hence the check.
    frmOrvexDevice* hopper = Windows().value(0);
    ASSERT_NE(hopper, nullptr);
    ASSERT_NO_FATAL_FAILURE(Run());

    {
        OnModal<> value("frmValue", Acts::WhileShown, [](QDialog* d) {
            d->findChild<QLineEdit*>("txtVal")->setText("3");
            d->findChild<QPushButton*>("bttnSet")->click();
        });
        ASSERT_NO_FATAL_FAILURE(Pick(hopper, "mnuPayoutValue"));
        EXPECT_TRUE(value.ran());
    }
    EXPECT_TRUE(Events(hopper).contains("Payout Request:\n     EUR 3.00"))
        << Events(hopper).toStdString();
    // 420.00 − 3.00 = 417.00, read once a tick has paid it.
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "DeviceTotal", 2) == "417.00"; }))
        << Cell(hopper, "DeviceTotal", 2).toStdString();

    // The level is read here rather than assumed to be 120, since it depends on which coins made
    // up the 3.00.
    const int before = Cell(hopper, "D1", 2).toInt();
    {
        OnModal<> counts("frmPayByDenomination", Acts::WhileShown, [](QDialog* d) {
            // Two coins of the second denomination (2.00): 417.00 − 4.00 = 413.00.
            d->findChild<QLineEdit*>("txtReq1")->setText("2");
            d->findChild<QPushButton*>("bttnPayout")->click();
        });
        ASSERT_NO_FATAL_FAILURE(Pick(hopper, "mnuPayDenomination"));
        EXPECT_TRUE(counts.ran());
    }
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "D1", 2).toInt() == before - 2; }))
        << Cell(hopper, "D1", 2).toStdString() << Events(hopper).toStdString();
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "DeviceTotal", 2) == "413.00"; }));

    {
        OnModal<> value("frmValue", Acts::WhileShown, [](QDialog* d) {
            // A float to 400.00 brings the total down from 413.00 by paying out 13.00.
            d->findChild<QLineEdit*>("txtVal")->setText("400");
            d->findChild<QPushButton*>("bttnSet")->click();
        });
        ASSERT_NO_FATAL_FAILURE(Pick(hopper, "mnuFloatValue"));
        EXPECT_TRUE(value.ran());
    }
    EXPECT_TRUE(Events(hopper).contains("Float Request:\n     400.00"));
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "DeviceTotal", 2) == "400.00"; }))
        << Cell(hopper, "DeviceTotal", 2).toStdString();

    {
        OnModal<> counts("frmPayByDenomination", Acts::WhileShown, [](QDialog* d) {
            // Floats the first denomination (1.00) to a count of 100, so its level becomes exactly
            // 100.
            d->findChild<QLineEdit*>("txtReq0")->setText("100");
            d->findChild<QPushButton*>("bttnPayout")->click();
        });
        ASSERT_NO_FATAL_FAILURE(Pick(hopper, "mnuFloatDenomination"));
        EXPECT_TRUE(counts.ran());
    }
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "D0", 2) == "100"; }))
        << Cell(hopper, "D0", 2).toStdString();
    EXPECT_EQ(console.op.messages, 0u) << console.Messages();
}

TEST_F(DeviceWindowsOnSim, LevelsRoutesTestsEmptyResetAndARefusal) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    frmOrvexDevice* hopper = Windows().value(0);
    frmOrvexDevice* payout = Windows().value(1);
    ASSERT_TRUE(hopper && payout);
    ASSERT_NO_FATAL_FAILURE(Run());

    {
        OnModal<> level("frmValue", Acts::WhileShown, [](QDialog* d) {
            d->findChild<QLineEdit*>("txtVal")->setText("25");
            d->findChild<QPushButton*>("bttnSet")->click();
        });
        // Row 1 is D1, the 2.00 coin.
        ASSERT_NO_FATAL_FAILURE(Pick(hopper, "mnuSetlevels", 1));
        EXPECT_TRUE(level.ran());
    }
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "D1", 2) == "25"; }))
        << Cell(hopper, "D1", 2).toStdString();
    // Routes row 0, the 1.00 coin, to the cashbox.
    ASSERT_NO_FATAL_FAILURE(Pick(hopper, "mnuRouteSet_1", 0));
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "D0", 3) == "Cashbox"; }));
    // 180 × 1.00 + 25 × 2.00 = 230.00, so the 1.00 coins rerouted to the cashbox still count in
    // the total.
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "DeviceTotal", 2) == "230.00"; }))
        << Cell(hopper, "DeviceTotal", 2).toStdString();

    // Only 5.00 and 10.00 pay out of this unit: 12.50 cannot be made.
    {
        OnModal<> value("frmValue", Acts::WhileShown, [](QDialog* d) {
            d->findChild<QLineEdit*>("txtVal")->setText("12.50");
            d->findChild<QPushButton*>("bttnSet")->click();
        });
        ASSERT_NO_FATAL_FAILURE(Pick(payout, "mnuPayoutValue"));
        EXPECT_TRUE(value.ran());
    }
    EXPECT_TRUE(WaitOn([&] {
        return Events(payout).contains("NAK RESPONSE:\n     NOT_EXACT_AMOUNT");
    })) << Events(payout).toStdString();

    ASSERT_NO_FATAL_FAILURE(Pick(payout, "mnuResetDevice"));
    EXPECT_TRUE(WaitOn([&] { return Events(payout).contains("DEVICE RESET"); }));
    // Emptying sets both note levels to 0.
    ASSERT_NO_FATAL_FAILURE(Pick(payout, "mnuEmpty"));
    EXPECT_TRUE(WaitOn([&] {
        return Cell(payout, "D0", 2) == "0" && Cell(payout, "D1", 2) == "0";
    })) << Cell(payout, "D0", 2).toStdString();
}

// Each window's test buttons act on the window's own device, whichever device
// the engine polls next: pressed in both windows between two ticks, each test
// sends its commands to its own device's address only.
TEST_F(DeviceWindowsOnSim, TheTestButtonsOfEachWindowActOnItsOwnDeviceOnly) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    frmOrvexDevice* hopper = Windows().value(0);
    frmOrvexDevice* payout = Windows().value(1);
    ASSERT_TRUE(hopper && payout);
    using Bytes = std::vector<uint8_t>;
    // Keyed by destination address. Each entry is the transmitted bytes of an exchange that begins
    // with 27 or 20.
    std::map<int, std::vector<Bytes>> zeroed; // level and route commands by address
    // Called for each exchange the link makes, so it records the commands of both windows' tests
    // in the order sent.
    console.link.onExchange = [&](const CctCommand& c) {
        if (c.txData[0] == 27 || c.txData[0] == 20)
            zeroed[c.destAddress].emplace_back(c.txData, c.txData + c.txLength);
    };
    ASSERT_NO_FATAL_FAILURE(Run());
    // Both presses come before the next tick, so the engine has both requests pending together.
    payout->findChild<QPushButton*>("Command3")->click();
    hopper->findChild<QPushButton*>("Command3")->click();
    DeviceRecord& ofHopper = console.cct.Devices[static_cast<std::size_t>(hopper->deviceIndex())];
    DeviceRecord& ofPayout = console.cct.Devices[static_cast<std::size_t>(payout->deviceIndex())];
    // Each device's reset request flag is cleared once its test has been served.
    EXPECT_TRUE(
        WaitOn([&] { return !ofHopper.resetValuesRequest && !ofPayout.resetValuesRequest; }));
    // Unhooked before the map is compared, so later exchanges cannot change it.
    console.link.onExchange = nullptr;
    // Each denomination value goes out as two little-endian bytes. For example, 500 is 0x01F4 and
    // sent as 0xF4 0x01, and 1000 is sent as 0xE8 0x03. Command 27 puts the value right after the
    // header byte, and command 20 puts it after a zero. Each device gets one of each for every
    // denomination it has, and no command goes to the other address.
    const std::map<int, std::vector<Bytes>> expected = {{4,
                                                         {{27, 100, 0, 0, 0, 0, 0},
                                                          {27, 200, 0, 0, 0, 0, 0},
                                                          {27, 50, 0, 0, 0, 0, 0},
                                                          {20, 0, 100, 0, 0, 0},
                                                          {20, 0, 200, 0, 0, 0},
                                                          {20, 0, 50, 0, 0, 0}}},
                                                        {6,
                                                         {{27, 0xF4, 1, 0, 0, 0, 0},
                                                          {27, 0xE8, 3, 0, 0, 0, 0},
                                                          {20, 0, 0xF4, 1, 0, 0},
                                                          {20, 0, 0xE8, 3, 0, 0}}}};
    EXPECT_EQ(zeroed, expected) << ::testing::PrintToString(zeroed);
    // After the test the hopper's first level is 0, its third denomination, first routed to the
    // cashbox, is now routed for payout, and the payout unit's second level is 0.
    EXPECT_TRUE(WaitOn([&] {
        return Cell(hopper, "D0", 2) == "0" && Cell(hopper, "D2", 3) == "Payout" &&
               Cell(payout, "D1", 2) == "0";
    })) << Cell(hopper, "D0", 2).toStdString()
        << Cell(payout, "D1", 2).toStdString();

    // The other two tell, in the window they were asked of, of the
    // denominations these devices lack.
    const std::pair<const char*, const char*> tests[] = {
        {"Command1", "PAYOUT TEST:\n     No 7th denomination: nothing paid out"},
        {"Command2", "CASHBOX TEST:\n     No 6th denomination: its level is not set"}};
    // Each test is asked in each window in turn. Both logs are cleared after every check, so the
    // next entry can only come from the next request.
    for (frmOrvexDevice* asked : {payout, hopper}) {
        frmOrvexDevice* other = asked == hopper ? payout : hopper;
        for (const auto& [button, entry] : tests) {
            asked->findChild<QPushButton*>(button)->click();
            // entry is captured by copy because a structured binding cannot be named in a lambda
            // capture before C++20.
            EXPECT_TRUE(WaitOn([&, entry = entry] { return Events(asked).contains(entry); }))
                << entry << Events(asked).toStdString();
            EXPECT_FALSE(Events(other).contains(entry)) << entry;
            other->findChild<QTextEdit*>("rtb1")->clear();
            asked->findChild<QTextEdit*>("rtb1")->clear();
        }
    }
    EXPECT_EQ(console.op.messages, 0u) << console.Messages();
}

// A hopper that refuses to report the level of its first denomination.
constexpr const char* kRefusedLevelBus = R"(
[device]
kind = ORVEX_HOPPER
address = 4
checksum = crc
serial = 600004
interface = CC2
denominations = 100:EUR:payout:nak 200:EUR:payout:120
min_payouts = EUR:100
pin = 00000000
payout_options = 3 0
)";

// The refused level shows -1 and counts in no total; the other
// levels refresh after a payout, the window is redrawn, and the levels are
// not asked for again tick after tick.
TEST_F(DeviceWindowsOnSim, ARefusedLevelShowsMinusOneAndTheOthersRefreshOnce) {
    ASSERT_NO_FATAL_FAILURE(StartUp(kRefusedLevelBus));
    frmOrvexDevice* hopper = Windows().value(0);
    ASSERT_NE(hopper, nullptr);
    // The refused level shows as -1, and the total is 120 × 2.00 = 240.00.
    EXPECT_EQ(Cell(hopper, "D0", 2), "-1");
    EXPECT_EQ(Cell(hopper, "DeviceTotal", 2), "240.00") << "what the reported level holds";
    int levelRequests = 0, polls = 0;
    // Counts the exchanges that begin with 26 and with 29, so the test can see how often levels
    // are asked for after the payout.
    console.link.onExchange = [&](const CctCommand& c) {
        if (c.txData[0] == 26) ++levelRequests;
        if (c.txData[0] == 29) ++polls;
    };
    ASSERT_NO_FATAL_FAILURE(Run());
    {
        OnModal<> value("frmValue", Acts::WhileShown, [](QDialog* d) {
            d->findChild<QLineEdit*>("txtVal")->setText("20");
            d->findChild<QPushButton*>("bttnSet")->click();
        });
        ASSERT_NO_FATAL_FAILURE(Pick(hopper, "mnuPayoutValue"));
        EXPECT_TRUE(value.ran());
    }
    // 20.00 in 2.00 coins is ten coins: 120 − 10 = 110, and 110 × 2.00 = 220.00. The refused level
    // stays -1 and adds nothing.
    EXPECT_TRUE(WaitOn([&] { return Cell(hopper, "D1", 2) == "110"; }))
        << Cell(hopper, "D1", 2).toStdString() << Events(hopper).toStdString();
    EXPECT_EQ(Cell(hopper, "D0", 2), "-1");
    EXPECT_EQ(Cell(hopper, "DeviceTotal", 2), "220.00");
    EXPECT_TRUE(Events(hopper).contains("DISPENSED")) << Events(hopper).toStdString();
    const int asked = levelRequests, pollsThen = polls;
    // Eight more polls give a span of ticks over which repeated level requests would pile up.
    EXPECT_TRUE(WaitOn([&] { return polls >= pollsThen + 8; }));
    console.link.onExchange = nullptr;
    EXPECT_LE(levelRequests - asked, 2) << "at most one more refresh of the two levels";
    EXPECT_EQ(console.op.messages, 0u) << console.Messages();
}

} // namespace
} // namespace tellaro::test
