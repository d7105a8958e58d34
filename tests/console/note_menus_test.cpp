// The main window's side of the note payout window and the command console:
// the start-up hands the note recycler to its window, the popup menu of that
// window follows the picked row, and each popup menu opens the console for
// the device it was opened for.
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "cctalk/constants.h"
#include "console/frm_commands.h"
#include "operations/frm_kavel_payout.h"
#include "tests/support/on_modal.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

const char* const kNoteMenuItems[] = {"mnucc4SendCommands", "mnucc4SetSelectedDenom",
                                      "mnucc4Payout", "mnucc4BillTocashbox", "mnucc4ResetCounts"};

// A hopper, a coin acceptor and a note recycler with two bills, in this
// table order; the command files shipped beside the program.
struct NoteMenusTest : WindowTest {
    NoteMenusTest() {
        bus.Add(3, kind::Payout);
        bus.Add(2, kind::CoinAcceptor);
        bus.Add(40, kind::BillValidator, "CC4")
            .On({157, 1}, TextReply("EU0005A"))
            .On({157, 2}, TextReply("EU0010A"))
            .On({24, 0}, DataReply({0, 2}));
        for (const char* name :
             {"cctalkCommands.cfg", "cc1Commands.cfg", "cc2Command.cfg", "cc4Command.cfg"})
            std::filesystem::copy_file(std::filesystem::path(TELLARO_PROGRAM_FOLDER) / name,
                                       folder.path() / name);
        Open();
        Press("StartSystem");
    }
    frmKavelPayout* Notes() const { return Find<frmKavelPayout>("frmKavelPayout"); }
    QTreeWidget* NoteList() const { return Notes()->findChild<QTreeWidget*>("lv1"); }
    void ReleaseOverRow(int row, Qt::MouseButton button) {
        QTreeWidget* lv1 = NoteList();
        QTest::mouseClick(lv1->viewport(), button, {},
                          lv1->visualItemRect(lv1->topLevelItem(row)).center());
    }
    std::vector<bool> NoteItemsEnabled() const {
        std::vector<bool> enabled;
        for (const char* name : kNoteMenuItems) enabled.push_back(Action(name)->isEnabled());
        return enabled;
    }
    // Opens the console through `item` and reads its caption and first row.
    std::pair<QString, QString> ConsoleOpenedBy(const char* item) {
        std::pair<QString, QString> seen;
        OnModal<frmCommands> read("frmCommands", Acts::WhileShown, [&](frmCommands* console) {
            seen.first = console->windowTitle();
            auto* lv1 = console->findChild<QTreeWidget*>("lv1");
            if (lv1->topLevelItemCount() > 0) seen.second = lv1->topLevelItem(0)->text(0);
            EXPECT_TRUE(console->isModal());
            console->reject();
        });
        Action(item)->trigger();
        EXPECT_TRUE(read.ran()) << item;
        return seen;
    }
};

TEST_F(NoteMenusTest, StartUpHandsTheNoteRecyclerToItsWindowAndPaysRowsToTheOthers) {
    ASSERT_TRUE(b.cct.SystemStarted) << ::testing::PrintToString(Messages());
    EXPECT_EQ(b.cct.PayRowCount, 2);
    ASSERT_NE(Notes(), nullptr);
    EXPECT_TRUE(Notes()->parentWidget()->isVisible());
    EXPECT_EQ(Notes()->windowTitle(), "CC4 Note payout");
    EXPECT_EQ(Notes()->deviceIndex(), 2);
    EXPECT_EQ(NoteList()->topLevelItem(1)->text(2), "Yes");
    EXPECT_EQ(Toolbar(), kHalted);
    EXPECT_EQ(NoteItemsEnabled(), std::vector<bool>(5, false)) << "no row picked yet";

    // A second start-up serves the new table's recycler.
    Press("StartSystem");
    EXPECT_EQ(Notes()->deviceIndex(), 2);
    EXPECT_NE(b.cct.Devices[2].eventBox, nullptr);
}

// Its frame shows every control whole: the list, both frames, the count
// with its spinner and the buttons; a second start-up lays it out the same.
TEST_F(NoteMenusTest, TheNotePayoutWindowOpensAtTheSizeOfItsControls) {
    auto* sub = qobject_cast<QMdiSubWindow*>(Notes()->parentWidget());
    ASSERT_NE(sub, nullptr);
    const auto expectWhole = [&] {
        const QRect shown = sub->contentsRect();
        EXPECT_TRUE(shown.contains(Notes()->geometry()))
            << "frame " << sub->width() << " x " << sub->height();
        for (const char* name : {"lv1", "Frame1", "Frame2", "txtPayout", "UpDown1", "Label1",
                                 "bttPayout", "bttnCashBox"}) {
            auto* control = Notes()->findChild<QWidget*>(name);
            ASSERT_NE(control, nullptr) << name;
            const QRect inFrame(control->mapTo(sub, QPoint(0, 0)), control->size());
            EXPECT_TRUE(control->isVisibleTo(sub)) << name;
            EXPECT_TRUE(shown.contains(inFrame)) << name;
        }
    };
    expectWhole();
    const QSize first = sub->size();

    Press("StartSystem");
    expectWhole();
    EXPECT_EQ(sub->size(), first);
}

// On a channel row: the console only while halted (it sends at once), a
// payout only while running (it waits for a tick), the others in both.
TEST_F(NoteMenusTest, ThePopupMenuOffersItsItemsOnAChannelRowOnly) {
    auto* menu = Find<QMenu>("mnuCC4Device");
    EXPECT_EQ(menu->title(), "&CC4Device");
    const std::vector<bool> halted{true, true, false, true, true};
    const std::vector<bool> running{false, true, true, true, true};
    const std::vector<bool> none(5, false);
    const struct {
        int row;
        const std::vector<bool>& offered;
    } cases[] = {{0, halted}, {4, none}, {1, halted}, {13, none}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ReleaseOverRow(c.row, Qt::RightButton);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(NoteItemsEnabled(), c.offered);
        menu->hide();
    }
    // A left button sets the items too, without the menu.
    ReleaseOverRow(0, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(NoteItemsEnabled(), halted);

    Action("mnucc4Payout")->trigger();
    EXPECT_EQ(b.cct.Devices[2].billsToPay, 0) << "no payout filed while halted";
    const std::size_t sent = b.link.sent.size();
    Action("mnucc4SetSelectedDenom")->trigger();
    ASSERT_GT(b.link.sent.size(), sent);
    EXPECT_EQ(b.link.sent[sent].tx, (std::vector<uint8_t>{32, 0, 1}));
    EXPECT_EQ(b.link.sent[sent].destAddress, 40);

    Press("Run");
    EXPECT_EQ(NoteItemsEnabled(), (std::vector<bool>{false, true, false, true, true}))
        << "Run takes the console back at once";
    ReleaseOverRow(0, Qt::LeftButton);
    EXPECT_EQ(NoteItemsEnabled(), running);
    Action("mnucc4Payout")->trigger();
    EXPECT_EQ(b.cct.Devices[2].billsToPay, 1);
    OnModal<frmCommands> opened("frmCommands", [](frmCommands* console) { console->reject(); });
    Action("mnucc4SendCommands")->trigger();
    EXPECT_FALSE(opened.ran()) << "no console while running";
    Press("Halt");
}

TEST_F(NoteMenusTest, EachPopupMenuOpensTheConsoleForItsOwnDevice) {
    ReleaseOverRow(0, Qt::LeftButton);
    EXPECT_EQ(ConsoleOpenedBy("mnucc4SendCommands"),
              std::make_pair(QString("cctalk Commands for Bill Validator at address 40"),
                             QString("cc_SIMPLE_POLL")));

    // The system pay rows: the hopper's opens the hopper interface's file.
    QTest::mouseClick(Find<QLabel>("lblDevice_0"), Qt::RightButton);
    Find<QMenu>("mnuSystem")->hide();
    EXPECT_EQ(ConsoleOpenedBy("mnucctCommands").first, "cctalk Commands for Payout at address 3");
    // A coin acceptor has no file of its own: the last opening's is used.
    QTest::mouseClick(Find<QLabel>("lblDevice_1"), Qt::RightButton);
    Find<QMenu>("mnuSystem")->hide();
    EXPECT_EQ(ConsoleOpenedBy("mnucctCommands"),
              std::make_pair(QString("cctalk Commands for Coin Acceptor at address 2"),
                             QString("cc_SIMPLE_POLL")));
    EXPECT_TRUE(b.op.messages.empty()) << ::testing::PrintToString(Messages());
}

// The console sends at once, between the ticks of a run: a system pay row
// offers it only while the system is halted, as Run is.
TEST_F(NoteMenusTest, TheSystemPayRowsOfferTheConsoleExactlyWhenRunIs) {
    const struct {
        const char* press; // null: as the start-up left it
        bool offered;
    } cases[] = {{nullptr, true}, {"Run", false}, {"Halt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press ? c.press : "started");
        if (c.press) Press(c.press);
        ASSERT_EQ(Action("Run")->isEnabled(), c.offered);
        QTest::mouseClick(Find<QLabel>("lblDevice_0"), Qt::RightButton);
        Find<QMenu>("mnuSystem")->hide();
        EXPECT_EQ(Action("mnucctCommands")->isEnabled(), c.offered);
        OnModal<frmCommands> close("frmCommands", [](frmCommands* console) { console->reject(); });
        Action("mnucctCommands")->trigger();
        EXPECT_EQ(close.ran(), c.offered) << "the console opened";
    }
}

} // namespace
} // namespace tellaro::test
