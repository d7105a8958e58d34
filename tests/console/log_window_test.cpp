#include <QAccessible>
#include <QClipboard>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <fstream>
#include <unistd.h>

#include "cctalk/exchange.h"
#include "console/frm_log1.h"
#include "tests/support/on_modal.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

struct LogWindowTest : WindowTest {
    DeviceRecord dev;
    LogWindowTest() {
        bus.Add(3, kind::Payout);
        dev.address = 3;
        dev.cmd.destAddress = 3;
    }
    std::string Setting(const char* key) {
        const auto it = b.settings.values.find(MemorySettings::Key(folder.str(), "Startup", key));
        return it == b.settings.values.end() ? "<none>" : it->second;
    }
    void Store(const char* key, const std::string& value) {
        b.settings.SaveSetting(folder.str(), "Startup", key, value);
    }
    std::string Panel() const { return Find<QLabel>("stb1_3")->text().toStdString(); }
    bool Checked() const { return Action("mnuLogEnable")->isChecked(); }
    // One exchange through the exchange routine, and the turn of the event
    // loop after it, where the list follows its last line.
    void Exchange() {
        SetTx(dev.cmd, {254});
        dev.cmdInfo.commandName = "cc_SIMPLE_POLL";
        ASSERT_TRUE(SendCommand(b.cct, dev.cmd, dev.cmdInfo, {.deviceName = "Payout"}));
        QApplication::processEvents();
    }
    // Toggles the log item; a dialog that comes up is cancelled, or given
    // `file` and accepted.
    void Toggle(std::optional<std::string> file = std::nullopt) {
        const bool turningOn = !Checked();
        OnModal<QFileDialog> answer("cmnDlg1", Acts::WhileShown, [file](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Set cctalk log file path");
            EXPECT_EQ(dialog->nameFilters(), QStringList{"ccTalk log *.txt (*.txt)"});
            if (!file) return dialog->reject();
            // Typed into the file name box, as the operator does.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(*file));
            static_cast<QDialog*>(dialog)->accept(); // the file dialog's own, through its base
        });
        Action("mnuLogEnable")->trigger();
        EXPECT_EQ(answer.ran(), turningOn) << "the dialog comes up only when turning on";
    }
    frmLog1* LogWindow() const {
        for (QMdiSubWindow* sub : form->mdiArea()->subWindowList())
            if (auto* log = qobject_cast<frmLog1*>(sub->widget())) return log;
        return nullptr;
    }
    // The rows of `list` that the viewport shows, from the first to the last.
    static std::pair<int, int> RowsInView(LogListBox* list) {
        int first = -1, last = -1;
        for (int y = 0; y < list->viewport()->height(); ++y)
            if (const int row = list->indexAt(QPoint(1, y)).row(); row >= 0) {
                if (first < 0) first = row;
                last = row;
            }
        return {first, last};
    }
    // The list's picture as the window holds it, painted bit by bit as the
    // list changed.
    QImage Shown(LogListBox* list) const {
        QApplication::processEvents();
        QApplication::processEvents();
        const QWidget* top = list->window();
        const QRect area(list->viewport()->mapTo(top, QPoint(0, 0)), list->viewport()->size());
        return top->screen()
            ->grabWindow(top->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    }
    // The picture as every row painted afresh gives it.
    QImage Repainted(LogListBox* list) const {
        list->viewport()->repaint();
        return Shown(list);
    }
    std::size_t FileLines(const std::string& path) const {
        std::ifstream in(path);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
};

struct LoadCase {
    const char* name;
    std::map<std::string, std::string> stored; // key -> value under the program folder
    std::string singleCurrency;                // "" = not stored
    bool checked;
    std::string path; // relative to the program folder
    bool singleCurrencyOn;
};

TEST_F(LogWindowTest, LoadReadsTheLogSwitchAndSingleCurrency) {
    const LoadCase cases[] = {
        {"nothing stored", {}, "", false, "cctLog.txt", false},
        {"on with a path",
         {{"LOGEN", "True"}, {"LOGFILEPATH", "{}/mine.txt"}},
         "1",
         true,
         "mine.txt",
         true},
        {"off with a path",
         {{"LOGEN", "False"}, {"LOGFILEPATH", "{}/mine.txt"}},
         "0",
         false,
         "mine.txt",
         false},
        {"number flag", {{"LOGEN", "1"}}, "2.5", true, "cctLog.txt", true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.settings.values.clear();
        for (auto [key, value] : c.stored) {
            if (auto at = value.find("{}"); at != std::string::npos)
                value.replace(at, 2, folder.str());
            Store(key.c_str(), value);
        }
        if (!c.singleCurrency.empty()) b.settings.Set("CC2SingleCurrency", c.singleCurrency);
        Open();
        const std::string path = folder.str() + "/" + c.path;
        EXPECT_EQ(Checked(), c.checked);
        EXPECT_EQ(b.cct.LogEnabled, c.checked);
        EXPECT_EQ(b.cct.PacketLogOn, c.checked);
        EXPECT_EQ(b.cct.LogFilePath, path);
        EXPECT_EQ(Panel(), c.checked ? "Log file active at " + path : "Log file not active");
        EXPECT_EQ(b.cct.SingleCurrency, c.singleCurrencyOn);
    }
}

struct ToggleCase {
    const char* name;
    std::optional<std::string> storedPath;
    std::optional<std::string> chosen; // nullopt: the dialog is cancelled
    std::string path;                  // the path logged to afterwards
};

TEST_F(LogWindowTest, TurningOnAsksForTheFileAndACancelKeepsTheStoredPath) {
    const std::string dir = folder.str();
    const ToggleCase cases[] = {
        {"first use, cancelled", std::nullopt, std::nullopt, dir + "/cctLog.txt"},
        {"stored path, cancelled", dir + "/old.txt", std::nullopt, dir + "/old.txt"},
        {"file chosen", dir + "/old.txt", dir + "/new.txt", dir + "/new.txt"},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.name);
        b.settings.values.clear();
        if (c.storedPath) Store("LOGFILEPATH", *c.storedPath);
        Open();
        Toggle(c.chosen);
        EXPECT_TRUE(Checked());
        EXPECT_TRUE(b.cct.LogEnabled && b.cct.PacketLogOn);
        EXPECT_EQ(b.cct.LogFilePath, c.path);
        EXPECT_EQ(Setting("LOGEN"), "True");
        EXPECT_EQ(Setting("LOGFILEPATH"), c.chosen ? *c.chosen : c.storedPath.value_or("<none>"));
        EXPECT_EQ(Panel(), "Log file active at " + c.path);
        Exchange();
        EXPECT_EQ(FileLines(c.path), 10u);

        Toggle();
        EXPECT_FALSE(Checked());
        EXPECT_FALSE(b.cct.LogEnabled || b.cct.PacketLogOn);
        EXPECT_EQ(Setting("LOGEN"), "False");
        EXPECT_EQ(Panel(), "Log file not active");
        Exchange();
        EXPECT_EQ(FileLines(c.path), 10u) << "nothing logged while off";
        std::filesystem::remove(c.path);
    }
}

// A log file that cannot be written: the exchange goes on and the list gets
// its lines, but the status bar says so instead of "Log file active at",
// from the load when the path shows it, else from the first exchange.
TEST_F(LogWindowTest, ALogFileThatCannotBeWrittenIsNamedAsSuch) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* file;                     // under the program folder
        void (*before)(const fs::path& file); // before the load
        void (*after)(const fs::path& file);  // after it: the exchange finds out
    } cases[] = {
        {"a folder in its place", "log.txt", [](const fs::path& f) { fs::create_directories(f); },
         nullptr},
        {"a missing folder", "none/log.txt", nullptr, nullptr},
        {"its folder removed after the load", "gone/log.txt",
         [](const fs::path& f) { fs::create_directories(f.parent_path()); },
         [](const fs::path& f) { fs::remove_all(f.parent_path()); }},
        {"no permission", "locked.txt",
         [](const fs::path& f) {
             std::ofstream(f).put('x');
             fs::permissions(f, fs::perms::owner_read, fs::perm_options::replace);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.path() / c.file;
        if (std::string_view(c.name) == "no permission" && geteuid() == 0) continue; // root writes
        if (c.before) c.before(file);
        b.settings.values.clear();
        Store("LOGEN", "True");
        Store("LOGFILEPATH", file.string());
        Open();
        const std::string cannot = "Log file cannot be written at " + file.string();
        if (c.after) {
            EXPECT_EQ(Panel(), "Log file active at " + file.string());
            c.after(file);
        } else {
            EXPECT_EQ(Panel(), cannot);
        }
        Exchange();
        EXPECT_EQ(Panel(), cannot);
        ASSERT_NE(LogWindow(), nullptr);
        EXPECT_EQ(LogWindow()->List1->count(), 10) << "the exchange went on";
        EXPECT_FALSE(fs::is_regular_file(file) && FileLines(file.string()) > 0);
        form.reset();
        fs::remove_all(folder.path() / fs::path(c.file).begin()->string());
    }
}

// A new log file holds every exchange: only its owner may read it.
TEST_F(LogWindowTest, ANewLogFileIsReadableByItsOwnerOnly) {
    namespace fs = std::filesystem;
    const fs::path file = folder.path() / "coms.txt";
    Store("LOGEN", "True");
    Store("LOGFILEPATH", file.string());
    Open();
    Exchange();
    ASSERT_EQ(FileLines(file.string()), 10u);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Panel(), "Log file active at " + file.string());
}

TEST_F(LogWindowTest, ChoosingTheSameFileAgainAppendsToIt) {
    const std::string path = folder.str() + "/coms.txt";
    Open();
    Toggle(path);
    Exchange();
    Toggle();
    Toggle(path);
    Exchange();
    EXPECT_EQ(FileLines(path), 20u);
}

TEST_F(LogWindowTest, TheFirstLoggedExchangeOpensTheLogWindow) {
    Open();
    Exchange();
    EXPECT_EQ(LogWindow(), nullptr) << "no logging, no window";

    Toggle();
    Exchange();
    frmLog1* log = LogWindow();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    EXPECT_EQ(log->windowTitle(), "ccTalk coms");
    EXPECT_EQ(log->List1->count(), 10);
    EXPECT_EQ(log->List1->currentRow(), 9) << "the last line in view";
    Exchange();
    EXPECT_EQ(LogWindow(), log);
    EXPECT_EQ(log->List1->count(), 20);

    // Closed by the operator, it comes back fresh with the next exchange.
    log->parentWidget()->close();
    ASSERT_TRUE(WaitFor([&] { return LogWindow() == nullptr; }));
    Exchange();
    ASSERT_NE(LogWindow(), nullptr);
    EXPECT_TRUE(LogWindow()->isVisible());
    EXPECT_EQ(LogWindow()->List1->count(), 10);
}

// The operator's pick stays until the next exchange, which selects the
// newest line and brings it into view.
TEST_F(LogWindowTest, APickedLineStaysPickedUntilTheNextExchange) {
    Open();
    Toggle();
    for (int i = 0; i < 5; ++i) Exchange();
    LogListBox* list = LogWindow()->List1;
    ASSERT_EQ(list->count(), 50);
    const int firstBefore = RowsInView(list).first;
    EXPECT_EQ(RowsInView(list).second, 49);

    // As in any list, the first page up goes to the top of the view, the
    // next takes the view a page up.
    QTest::keyClick(list, Qt::Key_PageUp);
    EXPECT_EQ(RowsInView(list).first, firstBefore);
    EXPECT_LT(list->currentRow(), 49);
    QTest::keyClick(list, Qt::Key_PageUp);
    const auto [first, last] = RowsInView(list);
    ASSERT_LT(first, firstBefore) << "the view went up with the selection";
    EXPECT_EQ(first, list->currentRow());
    const QPoint onRow(5, list->viewport()->height() / 2);
    const int picked = list->indexAt(onRow).row();
    ASSERT_GE(picked, first);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onRow);
    QApplication::processEvents();
    EXPECT_EQ(list->currentRow(), picked);
    QTest::mouseMove(list->viewport(), onRow + QPoint(3, 0));
    QApplication::processEvents();
    EXPECT_EQ(list->toolTip(), list->text(picked));
    EXPECT_EQ(RowsInView(list), std::make_pair(first, last)) << "the view stays where it was";

    Exchange();
    EXPECT_EQ(list->currentRow(), 59);
    EXPECT_EQ(RowsInView(list).second, 59);
}

// Only the rows whose picture changed are painted again: what the window
// holds after each change is what painting every row gives.
TEST_F(LogWindowTest, TheListPaintedRowByRowLooksAsPaintedWhole) {
    Open();
    Toggle();
    Exchange();
    LogListBox* list = LogWindow()->List1;
    const auto same = [&](const char* after) {
        SCOPED_TRACE(after);
        const QImage shown = Shown(list);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown == Repainted(list));
    };
    same("the first exchange");
    Exchange();
    same("an exchange that scrolls the list");
    for (int i = 0; i < 7; ++i) list->addLine(QString("line %1").arg(i));
    same("lines added without a selection");
    for (int i = 0; i < 3; ++i) Exchange();
    same("exchanges that no longer line up with the rows before");
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_PageUp);
    same("the selection moved up a page");
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 3);
    same("the list scrolled down without the selection");
    Exchange();
    same("an exchange after a scroll");
    while (list->count() + 10 <= static_cast<int>(kLogListLimit))
        list->addLine("Reply Time (ms): 0");
    Exchange();
    same("the list full");
    Exchange();
    EXPECT_EQ(list->count(), 10) << "cleared when full";
    same("the list cleared");
}

TEST_F(LogWindowTest, RestingOnTheListShowsTheSelectedLineAsTooltip) {
    Open();
    Toggle();
    Exchange();
    LogListBox* list = LogWindow()->List1;
    list->setCurrentRow(2);
    QTest::mouseMove(list->viewport(), QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_EQ(list->toolTip(), list->text(2));
    EXPECT_FALSE(list->toolTip().isEmpty());
    // Resting on another row still shows the selected one.
    const QPoint onRow = list->visualRect(list->model()->index(5, 0)).center();
    QHelpEvent rest(QEvent::ToolTip, onRow, list->viewport()->mapToGlobal(onRow));
    QApplication::sendEvent(list->viewport(), &rest);
    EXPECT_EQ(QToolTip::text(), list->text(2));
    QToolTip::hideText();
}

// A screen reader finds every line as an item of the list, the character line
// with its Latin-1 characters among them, as lines come and after the list
// was cleared when full. (Without a screen reader attached the view tells no
// one of its changes, so the list is read afresh each time.)
TEST_F(LogWindowTest, AScreenReaderReadsEveryLine) {
    bus[3].OnHeader(254, DataReply({65, 10, 233, 255}));
    Open();
    Toggle();
    Exchange();
    LogListBox* list = LogWindow()->List1;
    ASSERT_EQ(list->text(4), QString::fromUtf8("Acsii receive data : A.\u00E9\u00FF"));
    const auto read = [list](const char* after) {
        SCOPED_TRACE(after);
        if (QAccessibleInterface* known = QAccessible::queryAccessibleInterface(list))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), QAccessible::List);
        ASSERT_EQ(reader->childCount(), list->count());
        for (int row = 0; row < list->count(); ++row) {
            QAccessibleInterface* item = reader->child(row);
            ASSERT_NE(item, nullptr) << row;
            EXPECT_EQ(item->role(), QAccessible::ListItem) << row;
            EXPECT_EQ(item->text(QAccessible::Name), list->text(row)) << row;
        }
        EXPECT_EQ(reader->child(1)->text(QAccessible::Name), "Command name: cc_SIMPLE_POLL");
    };
    read("the first exchange");
    Exchange();
    ASSERT_EQ(list->count(), 20);
    read("a second exchange");
    while (list->count() + 10 <= static_cast<int>(kLogListLimit))
        list->addLine("Reply Time (ms): 0");
    Exchange();
    Exchange();
    ASSERT_EQ(list->count(), 10) << "cleared when full";
    read("the list cleared");
}

// Lines picked with the mouse or the keyboard are copied with Ctrl+C, one a
// line from the top down, in whatever order they were picked.
TEST_F(LogWindowTest, CtrlCCopiesTheSelectedLinesInOrder) {
    Open();
    Toggle();
    Exchange();
    LogListBox* list = LogWindow()->List1;
    const auto on = [list](int row) {
        return list->visualRect(list->model()->index(row, 0)).center();
    };
    const auto copied = [list] {
        QGuiApplication::clipboard()->setText("before");
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, on(7));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, on(2));
    EXPECT_EQ(copied(), list->text(2) + "\n" + list->text(7)) << "picked from the bottom up";

    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(copied(), list->text(0) + "\n" + list->text(1)) << "a range by the keyboard";

    list->clearSelection();
    EXPECT_EQ(copied(), "before") << "nothing selected, nothing copied";
}

// A line longer than the list is wide is cut at the list's edge: the list
// cannot be scrolled sideways, and what lies past the edge is not shown.
TEST_F(LogWindowTest, ALongLineIsCutAtTheListsEdge) {
    Open();
    Toggle();
    Exchange();
    LogListBox* list = LogWindow()->List1;
    const QString longLine(300, QLatin1Char('8'));
    for (const char* end : {"A", "B", ""}) list->addLine(longLine + end);
    list->addLine("Reply Time (ms): 0");
    list->setCurrentRow(list->count() - 1);
    QApplication::processEvents();
    ASSERT_GT(list->fontMetrics().horizontalAdvance(longLine), list->viewport()->width());
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    const auto row = [list](int at) {
        const QRect area = list->visualRect(list->model()->index(at, 0));
        EXPECT_LE(area.right(), list->viewport()->rect().right()) << at;
        return list->viewport()->grab(area).toImage();
    };
    EXPECT_TRUE(row(10) == row(11)) << "the ends past the edge are not shown";
    const QImage drawn = row(12);
    QImage empty(drawn.size(), drawn.format());
    empty.fill(list->palette().color(QPalette::Base));
    EXPECT_FALSE(drawn == empty) << "the line is drawn";
}

} // namespace
} // namespace tellaro::test
