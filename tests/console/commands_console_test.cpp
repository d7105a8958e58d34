// The raw command console behind the fake link: the list from the command
// file, the byte boxes and what Send puts on the link, the switches for one
// send, refused boxes, the log of the exchange, and the device addressed.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

#include "console/frm_commands.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/temp_dir.h"

namespace tellaro::test {
namespace {

// Each line is a name, a header code and a count of data bytes. The console shows one more box
// than the count, because box 0 is the header. So the counts 0, 6, 5 and 16 give 1, 7, 6 and 17
// boxes. The first test checks that the quotes around the first two names are dropped in the list.
constexpr const char* kFile = "\"cc_SIMPLE_POLL\",254,0\n"
                              "\"cc_REQUEST_ENCRYPTION_SUPPORT\",111,6\n"
                              "five,200,5\n"
                              "sixteen,201,16\n";

struct ConsoleTest : ::testing::Test {
    Bench b;
    FakeDevice device;
    TempDir folder;
    CommandTable commands;
    std::unique_ptr<frmCommands> console;

    ConsoleTest() {
        // There are two records, so a test can tell which one the console addresses: index 0 is
        // the Bill Validator at 40, index 1 the Payout at 41.
        for (const uint8_t address : {uint8_t{40}, uint8_t{41}}) {
            DeviceRecord& d = b.cct.Devices.emplace_back();
            d.kind = address == 40 ? "Bill Validator" : "Payout";
            d.address = address;
            d.cmd.destAddress = address;
            d.cmd.portNumber = 1;
        }
        // Only header 254 is answered; every other header goes unanswered, which is why the
        // logging test reads "No response".
        device.OnHeader(254, DataReply({}));
        device.Serve(b.link);
        // Opened for interface CC4, the console lists this file, and later messages name it as
        // "cc4Command.cfg".
        Write("cc4Command.cfg", kFile);
    }
    void Write(const char* name, const std::string& text) {
        std::ofstream(folder.path() / name) << text;
    }
    // Each call builds a new console over the previous one, so a loop can reopen the dialog with
    // other settings; deviceIndex picks the record in b.cct.Devices.
    void Open(const std::string& interfaceName, int16_t deviceIndex = 0) {
        console = std::make_unique<frmCommands>(b.cct, commands, folder.path().string());
        console->InitialiseData(deviceIndex, interfaceName);
        console->Load();
        console->show();
    }
    template <typename W>
    W* Find(const char* name) const {
        // EXPECT rather than ASSERT: a missing widget fails the test, but the caller still gets
        // the null back.
        W* w = console->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Box 0 holds the header and boxes 1 and up hold the data bytes, as the Send cases show.
    QLineEdit* Box(int i) const { return Find<QLineEdit>(("txtCmd_" + std::to_string(i)).c_str()); }
    QTreeWidget* List() const { return Find<QTreeWidget>("lv1"); }
    void Pick(const char* name) {
        // The item must match the name exactly and be the only match; the ASSERT leaves only Pick,
        // not the test that called it.
        const auto found = List()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        List()->setCurrentItem(found[0]);
    }
    void Send() { Find<QPushButton>("Command1")->click(); }
    std::vector<bool> Shown() const {
        std::vector<bool> shown;
        // isHidden reports the box's own hidden flag, whatever the dialog's visibility, so Shown
        // reads what the pick did to each box.
        for (int i = 0; i < frmCommands::kBoxes; ++i) shown.push_back(!Box(i)->isHidden());
        return shown;
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        auto* list = Find<QListWidget>("List1");
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
};

// Marks the first n boxes as shown; for example, FirstShown(7) is the header box plus the six data
// boxes of cc_REQUEST_ENCRYPTION_SUPPORT.
std::vector<bool> FirstShown(int n) {
    std::vector<bool> shown(frmCommands::kBoxes, false);
    for (int i = 0; i < n; ++i) shown[static_cast<std::size_t>(i)] = true;
    return shown;
}

TEST_F(ConsoleTest, ListsTheFileOfItsInterfaceAndNamesTheDeviceItAddresses) {
    // Index 1 is the Payout record, so the title and the destination of the packet both carry
    // address 41.
    Open("CC4", 1);
    EXPECT_EQ(console->windowTitle(), "cctalk Commands for Payout at address 41");
    EXPECT_EQ(List()->headerItem()->text(0), "Command");
    EXPECT_EQ(List()->headerItem()->text(1), "Code");
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
        rows.emplace_back(List()->topLevelItem(i)->text(0).toStdString(),
                          List()->topLevelItem(i)->text(1).toStdString());
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"cc_SIMPLE_POLL", "254"},
                        {"cc_REQUEST_ENCRYPTION_SUPPORT", "111"},
                        {"five", "200"},
                        {"sixteen", "201"}}));
    // The console fills the CommandTable it was given, so the fixture's table holds one entry per
    // listed row.
    EXPECT_EQ(commands.count, 4);
    EXPECT_EQ(Shown(), FirstShown(0));
    // A well-formed file raises no message box.
    EXPECT_TRUE(b.op.messages.empty());

    Pick("cc_SIMPLE_POLL");
    Send();
    ASSERT_EQ(b.link.sent.size(), 1u);
    EXPECT_EQ(b.link.sent[0].destAddress, 41) << "the device the console was opened for";
}

// A packet between the ticks of a run would cut into them: opened while the
// system runs, Send is off; and should the system run once it is open, Send
// sends nothing.
TEST_F(ConsoleTest, SendsNothingWhileTheSystemRuns) {
    for (const bool runningAtOpen : {true, false}) {
        SCOPED_TRACE(runningAtOpen ? "running when opened" : "running once open");
        // In the first round the flag is set before Open, which turns the button off; in the
        // second it is set after Open, so the button stays on and Send alone must refuse.
        b.cct.RunFlag = runningAtOpen;
        Open("CC4");
        EXPECT_EQ(Find<QPushButton>("Command1")->isEnabled(), !runningAtOpen);
        b.cct.RunFlag = true;
        Pick("cc_SIMPLE_POLL");
        Send();
        EXPECT_TRUE(b.link.sent.empty());
        EXPECT_TRUE(Log().empty());
    }
    // After a halt, a new console sends, so the refusal above came from RunFlag alone.
    b.cct.RunFlag = false;
    Open("CC4");
    Pick("cc_SIMPLE_POLL");
    Send();
    EXPECT_EQ(b.link.sent.size(), 1u) << "halted, it sends";
}

// The list takes the focus as the dialog opens: that makes no command picked.
TEST_F(ConsoleTest, OpensWithNothingPickedAndSendsNothingUntilTheOperatorPicks) {
    Open("CC4");
    // The focus check needs the window to be active; otherwise focusWidget could name a widget of
    // another window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(console.get()));
    ASSERT_EQ(QApplication::focusWidget(), List());
    EXPECT_TRUE(List()->selectedItems().isEmpty());
    EXPECT_EQ(Shown(), FirstShown(0));
    Send();
    EXPECT_TRUE(b.link.sent.empty());

    // Down picks either the first or the second row; the test accepts both and checks that the
    // boxes follow the row picked: 1 for the poll, 7 for the encryption command.
    QTest::keyClick(List(), Qt::Key_Down);
    ASSERT_EQ(List()->selectedItems().size(), 1);
    const QString picked = List()->selectedItems()[0]->text(0);
    EXPECT_EQ(Shown(), FirstShown(picked == "cc_SIMPLE_POLL" ? 1 : 7)) << picked.toStdString();
    // A click on row 2 picks "five": 6 boxes, and its header 200 is put into box 0.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      List()->visualItemRect(List()->topLevelItem(2)).center());
    EXPECT_EQ(Shown(), FirstShown(6));
    EXPECT_EQ(Box(0)->text(), "200");
}

TEST_F(ConsoleTest, AnInterfaceWithoutAFileOrAFileThatCannotBeReadLeavesTheListEmpty) {
    // The CCT file's second line has only two fields, so it is refused and the other two lines are
    // listed.
    Write("cctalkCommands.cfg", "cc_SIMPLE_POLL,254,0\ncc_BAD,254\ncc_ROUTE_BILL,154,1\n");
    const struct {
        const char* interfaceName;
        const char* message; // empty: none
        int rows;
    } cases[] = {
        {"CC6", "CC6 not supported", 0},
        {"", " not supported", 0},
        {"CC1", "The command file ", 0},
        {"CCT", "Lines of the command file left out:\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interfaceName);
        b.op.messages.clear();
        Open(c.interfaceName);
        EXPECT_EQ(List()->topLevelItemCount(), c.rows);
        ASSERT_EQ(b.op.messages.size(), 1u);
        // rfind with position 0 can only match at the start, so this is a starts-with test of the
        // expected prefix.
        EXPECT_EQ(b.op.messages[0].text.rfind(c.message, 0), 0u) << b.op.messages[0].text;
        EXPECT_EQ(b.op.messages[0].icon, MessageIcon::Exclamation);
        Send();
        EXPECT_TRUE(b.link.sent.empty()) << "nothing picked, nothing sent";
    }
    // After the loop, messages[0] holds the CCT round's message, because each round clears the
    // list first.
    EXPECT_NE(b.op.messages[0].text.find("cctalkCommands.cfg line 2: a field is missing"),
              std::string::npos);
}

// Thousands of refused lines make one message of a few lines, not a box
// taller than the screen; the good lines are listed.
TEST_F(ConsoleTest, AFileOfManyRefusedLinesGivesAShortMessage) {
    std::string text = "cc_SIMPLE_POLL,254,0\n";
    for (int i = 0; i < 5000; ++i) text += "cc_BAD,254\n";
    Write("cc4Command.cfg", text);
    Open("CC4");
    EXPECT_EQ(List()->topLevelItemCount(), 1);
    ASSERT_EQ(b.op.messages.size(), 1u);
    const std::string& message = b.op.messages[0].text;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 11) << message;
    EXPECT_NE(message.find("cc4Command.cfg line 11: a field is missing"), std::string::npos);
    EXPECT_EQ(message.find("cc4Command.cfg line 12:"), std::string::npos);
    EXPECT_TRUE(message.ends_with("\n\u2026 and 4990 more lines refused")) << message;
}

TEST_F(ConsoleTest, SendPutsTheShownBoxesUpToTheFirstEmptyOneOnTheLink) {
    Open("CC4");
    struct Case {
        const char* what;
        const char* command;
        std::vector<bool> shown;
        std::function<void(ConsoleTest&)> edit;
        std::vector<uint8_t> sent;
    };
    // Each case names the command picked, the boxes it shows, an edit made after the pick, and the
    // bytes the link must receive, header first.
    const Case cases[] = {
        {"no data: the header alone", "cc_SIMPLE_POLL", FirstShown(1), [](ConsoleTest&) {}, {254}},
        {"the encryption support pattern",
         "cc_REQUEST_ENCRYPTION_SUPPORT",
         FirstShown(7),
         [](ConsoleTest&) {},
         {111, 170, 85, 0, 0, 85, 170}},
        {"the pattern edited",
         "cc_REQUEST_ENCRYPTION_SUPPORT",
         FirstShown(7),
         [](ConsoleTest& t) { t.Box(2)->setText("86"); },
         {111, 170, 86, 0, 0, 85, 170}},
        {"data box 3 cleared",
         "five",
         FirstShown(6),
         [](ConsoleTest& t) {
             // Boxes 1 to 5 get 1 to 5, then box 3 is emptied, so Send stops before it: 200, 1, 2.
             for (int i = 1; i <= 5; ++i) t.Box(i)->setText(QString::number(i));
             t.Box(3)->clear();
         },
         {200, 1, 2}},
        {"sixteen data bytes",
         "sixteen",
         FirstShown(17),
         [](ConsoleTest& t) {
             for (int i = 1; i <= 16; ++i) t.Box(i)->setText(QString::number(i * 10));
         },
         {201, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}},
        {"blanks around a byte",
         "five",
         FirstShown(6),
         [](ConsoleTest& t) { t.Box(1)->setText(" 7 "); },
         {200, 7}},
        {"the header edited",
         "cc_SIMPLE_POLL",
         FirstShown(1),
         [](ConsoleTest& t) { t.Box(0)->setText("1"); },
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.link.sent.clear();
        // Every box filled under another command: picking clears them.
        Pick(std::string(c.command) == "sixteen" ? "five" : "sixteen");
        // Hidden boxes are filled too, so the check below proves the pick empties every data box,
        // shown or not.
        for (int i = 0; i < frmCommands::kBoxes; ++i) Box(i)->setText("9");
        Pick(c.command);
        EXPECT_EQ(Shown(), c.shown);
        // Picking empties the data boxes; only the pattern is filled in.
        for (int i = 1; i < frmCommands::kBoxes; ++i) {
            // Only header 111 fills boxes 1 to 6 with its pattern; every other data box must be
            // empty after the pick.
            const bool pattern = c.sent[0] == 111 && i <= 6;
            EXPECT_EQ(Box(i)->text().isEmpty(), !pattern) << i;
        }
        c.edit(*this);
        Send();
        ASSERT_EQ(b.link.sent.size(), 1u);
        EXPECT_EQ(b.link.sent[0].tx, c.sent);
        EXPECT_EQ(b.link.sent[0].commandName, c.command);
        EXPECT_EQ(b.link.sent[0].copyLengthsOnEntry, (std::array<int, 4>{}));
    }
    // Headers 111, 200 and 201 get no reply from the fake, yet no message box appears.
    EXPECT_TRUE(b.op.messages.empty()) << "no message box, answered or not";
}

TEST_F(ConsoleTest, ABoxThatHoldsNoByteIsRefusedAndNothingIsSent) {
    Open("CC4");
    // Each entry is refused: out of range, negative, not a number, a fraction, a sign, hex, an
    // exponent, or two numbers.
    for (const char* typed : {"256", "-1", "abc", "1.5", "+3", "0x10", "1e2", "1000", "3 4"}) {
        SCOPED_TRACE(typed);
        b.op.messages.clear();
        // Picking "five" again each round empties the boxes left by the previous round.
        Pick("five");
        Box(1)->setText("1");
        Box(2)->setText(typed);
        Send();
        EXPECT_TRUE(b.link.sent.empty());
        ASSERT_EQ(b.op.messages.size(), 1u);
        EXPECT_EQ(b.op.messages[0].text, "The data box 2 holds \"" + std::string(typed) +
                                             "\": a byte is a whole number from 0 to 255. "
                                             "Nothing was sent.");
    }
    // The header box is checked the same way, with a message of its own that begins "The header
    // box holds".
    Pick("cc_SIMPLE_POLL");
    Box(0)->setText("300");
    Send();
    EXPECT_TRUE(b.link.sent.empty());
    EXPECT_EQ(b.op.messages.back().text.rfind("The header box holds \"300\"", 0), 0u);
}

TEST_F(ConsoleTest, TheSwitchesOfTheDialogHoldForOneSendOnly) {
    const struct {
        uint8_t storedBnv, storedChecksum;
        bool checkBnv;
        int option;
    } cases[] = {{1, 0, false, 1}, {0, 1, true, 0}, {1, 1, true, 1}, {0, 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.storedBnv} << int{c.storedChecksum});
        b.link.sent.clear();
        CctCommand& cmd = b.cct.Devices[0].cmd;
        cmd.bnvEncryption = c.storedBnv;
        cmd.checksumType = c.storedChecksum;
        Open("CC4");
        // The dialog opens on the record's values: chkBNV is checked when bnvEncryption is 1, and
        // opChk_1 is on when checksumType is not 0.
        EXPECT_EQ(Find<QCheckBox>("chkBNV")->isChecked(), c.storedBnv == 1);
        EXPECT_EQ(Find<QRadioButton>("opChk_1")->isChecked(), c.storedChecksum != 0);
        EXPECT_EQ(Find<QRadioButton>("opChk_0")->isChecked(), c.storedChecksum == 0);
        Find<QCheckBox>("chkBNV")->setChecked(c.checkBnv);
        Find<QRadioButton>(c.option == 0 ? "opChk_0" : "opChk_1")->setChecked(true);
        Pick("cc_SIMPLE_POLL");
        Send();
        ASSERT_EQ(b.link.sent.size(), 1u);
        EXPECT_EQ(b.link.sent[0].bnvEncryption, c.checkBnv ? 1 : 0);
        EXPECT_EQ(b.link.sent[0].checksumType, c.option);
        // The record keeps its stored values after the send.
        EXPECT_EQ(cmd.bnvEncryption, c.storedBnv);
        EXPECT_EQ(cmd.checksumType, c.storedChecksum);
    }
}

TEST_F(ConsoleTest, TheExchangeIsLoggedInTheDialogUnderTheCommandsNameAndInTheLogFile) {
    b.cct.LogEnabled = true;
    // With logging on, the same exchange also goes to this file in the test's folder.
    b.cct.LogFilePath = (folder.path() / "cctLog.txt").string();
    Open("CC4");
    Pick("five");
    Box(1)->setText("1");
    Send(); // header 200 is not answered
    const std::vector<std::string> log = Log();
    // One unanswered exchange fills ten lines; the test checks the first, second, fourth and
    // eighth.
    ASSERT_EQ(log.size(), 10u);
    // The first line starts with the packet number, the command's name, the port and the address
    // of record 0.
    EXPECT_EQ(log[0].rfind("Packet# 1 five COM 1 Address: 40 ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "Command name: five");
    EXPECT_EQ(log[3], "Plain Receive data : No response");
    EXPECT_EQ(log[7], "Encrypted packet receive : No response");
    EXPECT_TRUE(b.log.list.lines.empty()) << "the log window is not the dialog's list";
    EXPECT_TRUE(b.op.messages.empty());

    std::ifstream file(b.cct.LogFilePath);
    std::string first;
    std::getline(file, first);
    // getline strips only the "\n", so the file's line ending leaves a trailing "\r".
    EXPECT_EQ(first, log[0] + "\r");

    // The list's tooltip is its selected line.
    auto* list = Find<QListWidget>("List1");
    // After the send, the last line, log[9], is selected, and the tooltip follows any later
    // selection.
    EXPECT_EQ(list->toolTip().toStdString(), log[9]);
    list->setCurrentRow(1);
    EXPECT_EQ(list->toolTip(), "Command name: five");
}

} // namespace
} // namespace tellaro::test
