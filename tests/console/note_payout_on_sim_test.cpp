// The note payout window against a simulated note recycler over the real
// libraries: the start-up opens it for the recycler, a payout of three notes
// is served and the counters and the store drop, a note goes to the cashbox,
// and a change of the stored channel is refused while notes are held and
// accepted once the store is empty.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "console/mdi_form1.h"
#include "operations/frm_kavel_payout.h"
#include "tests/soak/soak_rig.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

constexpr const char* kBus = R"(
[device]
kind = Bill Validator
address = 40
checksum = 8bit
interface = CC4
bills = 1:EU0005A 2:EU0010A
scaling = EU:100:2
recycler_version = RC4.02
stored_channel = 1
recycler_notes = 4
)";

// Two recyclers: the window is the last one's; the first is named at
// start-up as not shown.
constexpr const char* kTwoRecyclers = R"(
[device]
kind = Bill Validator
address = 40
checksum = 8bit
interface = CC4
bills = 1:EU0005A 2:EU0010A
recycler_version = RC4.02
stored_channel = 1
recycler_notes = 4

[device]
kind = Bill Validator
address = 41
checksum = 8bit
interface = CC4
bills = 1:EU0020A 2:EU0050A 3:EU0100A
recycler_version = RC4.09
stored_channel = 3
recycler_notes = 9
)";

struct NotePayoutOnSim : ::testing::Test {
    std::optional<ServedBus> served;
    TempDir folder;
    soak::Console console;
    std::unique_ptr<MDIForm1> form;
    virtual const char* Bus() const { return kBus; }

    void SetUp() override {
        served.emplace(Bus());
        ASSERT_TRUE(served->ok());
        served->NameAsCom1(folder.path() / "serialcomm");
        form = std::make_unique<MDIForm1>(console.cct, folder.str());
        console.cct.env.packetLog = form.get();
        form->show();
    }
    void TearDown() override {
        if (form) form->findChild<QAction*>("Halt")->trigger();
    }
    frmKavelPayout* Notes() const { return form->findChild<frmKavelPayout*>("frmKavelPayout"); }
    QTreeWidget* List() const { return Notes()->findChild<QTreeWidget*>("lv1"); }
    // The value column of the row titled `text`.
    QString Value(const char* text) const {
        const auto found = List()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? QString("<no row>") : found[0]->text(1);
    }
    std::string Events() const {
        return Notes()->findChild<QTextEdit*>("rtb1")->toPlainText().toStdString();
    }
    bool Logged(const std::string& title, const std::string& text) const {
        return Events().find(title + ":\n     " + text + "\n") != std::string::npos;
    }
    std::vector<QString> Marks() const {
        return {List()->topLevelItem(0)->text(2), List()->topLevelItem(1)->text(2)};
    }
    // Picks the row of channel `n` and sets it as the stored channel from the
    // popup menu, as the operator does.
    void SetStoredChannel(int n) {
        QTreeWidget* lv1 = List();
        QTest::mouseClick(lv1->viewport(), Qt::LeftButton, {},
                          lv1->visualItemRect(lv1->topLevelItem(n - 1)).center());
        QAction* set = form->findChild<QAction*>("mnucc4SetSelectedDenom");
        ASSERT_TRUE(set->isEnabled());
        set->trigger();
    }
};

TEST_F(NotePayoutOnSim, PaysNotesSendsOneToTheCashboxAndMovesTheStoreOnlyWhenEmpty) {
    form->findChild<QAction*>("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    ASSERT_NE(Notes(), nullptr);
    EXPECT_EQ(Notes()->windowTitle(), "CC4 Note payout");
    EXPECT_EQ(List()->topLevelItem(0)->text(1), "EU0005A");
    EXPECT_EQ(Marks(), (std::vector<QString>{"Yes", ""}));
    EXPECT_TRUE(Logged("Payout denomination set at:", "EU0005A")) << Events();
    EXPECT_EQ(Value("RC Version"), "RC4.02");
    EXPECT_EQ(Value("RC Count"), "4");
    EXPECT_EQ(console.cct.PayRowCount, 0) << "a note recycler has no system pay row";
    // Its requests wait for a tick: offered only while the system runs.
    auto* payout = Notes()->findChild<QPushButton*>("bttPayout");
    auto* cashbox = Notes()->findChild<QPushButton*>("bttnCashBox");
    EXPECT_FALSE(payout->isEnabled());
    EXPECT_FALSE(cashbox->isEnabled());

    form->findChild<QAction*>("Run")->trigger();
    ASSERT_TRUE(console.cct.RunFlag);
    EXPECT_TRUE(payout->isEnabled() && cashbox->isEnabled());
    Notes()->findChild<QLineEdit*>("txtPayout")->setText("3");
    payout->click();
    ASSERT_TRUE(WaitFor([&] { return Value("Dispensed bill count") == "3"; }, 10000))
        << Value("Dispensed bill count").toStdString() << "\n"
        << Events();
    EXPECT_TRUE(WaitFor([&] { return Value("RC Count") == "1"; }, 3000))
        << Value("RC Count").toStdString();
    EXPECT_TRUE(Logged("Bill Dispense request", "3 bill(s)")) << Events();
    auto* paid = Notes()->findChild<QLabel*>("lblEventStatus_2");
    EXPECT_TRUE(WaitFor([&] { return paid->text() == "3"; }, 3000)) << paid->text().toStdString();

    // One note held: the store stays on channel 1.
    ASSERT_NO_FATAL_FAILURE(SetStoredChannel(2));
    EXPECT_TRUE(Logged("Payout denomination NOT changed", "Device must be empty!")) << Events();
    EXPECT_EQ(Marks(), (std::vector<QString>{"Yes", ""}));

    Notes()->findChild<QPushButton*>("bttnCashBox")->click();
    ASSERT_TRUE(WaitFor([&] { return Value("Cashbox bill count") == "1"; }, 10000))
        << Value("Cashbox bill count").toStdString();
    EXPECT_TRUE(WaitFor([&] { return Value("RC Count") == "0"; }, 3000));
    EXPECT_TRUE(Logged("Bill cashbox request", " ")) << Events();

    // Empty: the store moves to channel 2.
    ASSERT_NO_FATAL_FAILURE(SetStoredChannel(2));
    EXPECT_TRUE(Logged("Payout denomination set at:", "EU0010A")) << Events();
    EXPECT_EQ(Marks(), (std::vector<QString>{"", "Yes"}));

    // Notes asked and not served before Halt are dropped and named; the
    // next Run pays none.
    Notes()->findChild<QLineEdit*>("txtPayout")->setText("2");
    payout->click();
    cashbox->click();
    form->findChild<QAction*>("Halt")->trigger();
    EXPECT_FALSE(payout->isEnabled());
    EXPECT_EQ(form->findChild<QLabel*>("lblStatus")->text(),
              "Halted. These requests were not served and are dropped:\r\n"
              " Bill Validator at address 40: Payout of 2 bill(s)\r\n"
              " Bill Validator at address 40: Bill to cashbox");
    int polls = 0, notes = 0;
    console.link.onExchange = [&](const CctCommand& c) {
        polls += c.txData[0] == 29;
        notes += c.txData[0] == 28 || c.txData[0] == 31;
    };
    form->findChild<QAction*>("Run")->trigger();
    ASSERT_TRUE(WaitFor([&] { return polls >= 3; }, 10000));
    console.link.onExchange = nullptr;
    EXPECT_EQ(notes, 0) << "nothing dispensed or sent to the cashbox";
    EXPECT_FALSE(Logged("Bill Dispense request", "2 bill(s)")) << Events();
    EXPECT_EQ(console.op.messages, 0u) << console.Messages();
}

struct TwoRecyclersOnSim : NotePayoutOnSim {
    const char* Bus() const override { return kTwoRecyclers; }
};

// Every text of the window is the last recycler's: its channels, identity,
// counters and status counters, also after the first one's status polls.
TEST_F(TwoRecyclersOnSim, TheWindowShowsTheLastRecyclerOnly) {
    form->findChild<QAction*>("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    ASSERT_EQ(console.cct.DeviceCount, 2);
    ASSERT_NE(Notes(), nullptr);
    EXPECT_EQ(Notes()->deviceIndex(), 1);
    EXPECT_EQ(form->findChildren<frmKavelPayout*>().size(), 1);
    int firstPolls = 0;
    console.link.onExchange = [&](const CctCommand& c) {
        if (c.destAddress == 40 && c.txData[0] == 29) ++firstPolls;
    };
    form->findChild<QAction*>("Run")->trigger();
    ASSERT_TRUE(console.cct.RunFlag);
    ASSERT_TRUE(WaitFor([&] { return firstPolls >= 3; }, 10000));
    console.link.onExchange = nullptr;
    EXPECT_EQ(console.cct.Devices[0].cc4Counters[4], 4) << "the first one was polled";
    EXPECT_EQ(List()->topLevelItem(0)->text(1), "EU0020A");
    EXPECT_EQ(Value("RC Version"), "RC4.09");
    EXPECT_EQ(Value("RC Count"), "9");
    EXPECT_EQ(Marks(), (std::vector<QString>{"", ""}));
    EXPECT_EQ(List()->topLevelItem(2)->text(2), "Yes") << "its stored channel";
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Notes()->findChild<QLabel*>(QString("lblEventStatus_%1").arg(k))->text(),
                  QString::number(console.cct.Devices[1].cc4Counters[static_cast<std::size_t>(k)]))
            << k;
    EXPECT_EQ(Notes()->findChild<QLabel*>("lblEventStatus_4")->text(), "9");
    EXPECT_EQ(Events().find("EU0010A"), std::string::npos) << Events();
}

// The window is loaded once for each recycler the start-up hands it: its
// Events box then holds the last one's events only, the first one's stored
// channel no more.
TEST_F(TwoRecyclersOnSim, TheEventsBoxHoldsTheLastRecyclersEventsOnly) {
    form->findChild<QAction*>("StartSystem")->trigger();
    ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    ASSERT_NE(Notes(), nullptr);
    const std::string events = Events();
    EXPECT_TRUE(Logged("Payout denomination set at:", "EU0100A")) << events;
    EXPECT_EQ(events.find("EU0005A"), std::string::npos) << events;
    std::size_t blocks = 0;
    for (std::size_t at = events.find("Ev  at "); at != std::string::npos;
         at = events.find("Ev  at ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 1u) << events;
}

} // namespace
} // namespace tellaro::test
