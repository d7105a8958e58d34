/*
 * Drives three key-entry dialogs and the address picker through their widgets, then checks what
 * each one hands to a RecordingRows target and what a RecordingOperator is told. Each dialog is
 * built on its target, and on a Bench's cct where it reports errors. InitialiseData fills it with
 * a device index, a row number and the current value; the test then shows it and acts on it by
 * typing, Enter, button clicks or closing. An accepted key reaches the target as the row number
 * paired with the key, a "|" and a fixed mask of stars. A refused key leaves the target empty and
 * raises exactly one message.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "configuration/entry_dialogs.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"
#include "ui/controls.h"

namespace tellaro::test {
namespace {

using Kept = std::vector<std::pair<int, std::string>>;

// Collects only the message texts, in the order the operator saw them, so tests can compare them
// with a plain list.
std::vector<std::string> Texts(const RecordingOperator& op) {
    std::vector<std::string> out;
    for (const Message& m : op.messages) out.push_back(m.text);
    return out;
}

// Sends one key event per character after giving the box focus, so per-key handling such as
// raising lower case runs, which setText would skip.
void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    QTest::keyClicks(box, text);
}

// InitialiseData(0, 0) leaves the combo unselected and writes nothing. InitialiseData(3, 40) shows
// "40" and already writes it to row 3, so a later pick adds a second entry rather than replacing
// the first.
TEST(AddressEntry, EveryPickIsWrittenAtOnceAndAddressZeroSelectsNothing) {
    RecordingRows rows;
    frmSetAddress dialog(rows);
    dialog.InitialiseData(0, 0);
    auto* combo = Child<QComboBox>(&dialog, "Combo1");
    EXPECT_EQ(dialog.windowTitle(), "Address (dec)");
    // Items are the numbers 1 to 255 in order, so index i shows i + 1. Address 0 has no item,
    // which is why the first InitialiseData leaves currentIndex at -1.
    ASSERT_EQ(combo->count(), 255);
    EXPECT_EQ(combo->itemText(0), "1");
    EXPECT_EQ(combo->itemText(254), "255");
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(rows.values.empty());

    dialog.InitialiseData(3, 40);
    EXPECT_EQ(combo->currentText(), "40");
    emit combo->activated(6); // the operator picks "7"
    EXPECT_EQ(rows.values, (Kept{{3, "40"}, {3, "7"}}));
    EXPECT_FALSE(combo->isEditable()) << "nothing but the items 1 to 255 can be chosen";
}

// Each row types into an emptied box and presses Return. Six hex digits in either case are kept
// upper-cased with a six-star mask. Five digits, a space, a non-hex letter or nothing leave the
// target empty, show one message and keep the dialog open.
TEST(BnvKeyEntry, SixHexDigitsTakenOnEnterLowerCaseRaised) {
    const struct {
        const char* typed;
        bool taken;
        const char* kept;
    } rows[] = {
        {"a1b2c3", true, "A1B2C3|******"},
        {"0F0F0F", true, "0F0F0F|******"},
        {"12345", false, ""},
        {"12 456", false, ""},
        {"12345G", false, ""},
        {"", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        Bench b;
        RecordingRows target;
        frmBNVKey dialog(b.cct, target);
        // Row 9 is what the target receives; the starting key "123456" is what the box shows.
        dialog.InitialiseData(0, 9, "123456", "ORVEX_HOPPER");
        dialog.show();
        auto* box = Child<QLineEdit>(&dialog, "txtKey");
        EXPECT_EQ(box->text(), "123456");
        EXPECT_EQ(box->maxLength(), 6);
        EXPECT_EQ(dialog.windowTitle(), "Set BNV Key");
        box->clear();
        Type(box, row.typed);
        QTest::keyClick(box, Qt::Key_Return);
        if (row.taken) {
            EXPECT_EQ(target.kept, (Kept{{9, row.kept}}));
            EXPECT_TRUE(Texts(b.op).empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_TRUE(target.kept.empty());
            EXPECT_EQ(Texts(b.op),
                      std::vector<std::string>{"Key must be 6 characters long, 0-9, A-F"});
            EXPECT_TRUE(dialog.isVisible());
            // After a refusal the whole text is selected, so the next keystroke replaces it.
            EXPECT_EQ(box->selectedText(), box->text());
        }
    }
}

// The Enter that closes the message box is pressed there and released in the
// key box: that release is no Enter of the key box's own.
TEST(BnvKeyEntry, TheReleaseOfTheEnterThatClosedTheMessageDoesNotCheckAgain) {
    Bench b;
    RecordingRows target;
    frmBNVKey dialog(b.cct, target);
    dialog.InitialiseData(0, 9, "12345", "ORVEX_HOPPER");
    dialog.show();
    auto* box = Child<QLineEdit>(&dialog, "txtKey");
    // The box starts with five digits, so the first Return is refused.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(b.op.messages.size(), 1u);
    // Releases alone, of either Enter key, must not count as a new Enter.
    QTest::keyRelease(box, Qt::Key_Return);
    QTest::keyRelease(box, Qt::Key_Enter);
    EXPECT_EQ(b.op.messages.size(), 1u) << "no message again";
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(box, Qt::Key_Enter);
    EXPECT_EQ(b.op.messages.size(), 2u) << "an Enter of its own checks again";
    EXPECT_EQ(box->selectedText(), "12345") << "selected for typing over";
    // end(false) drops the selection, so the typed "6" is appended to make "123456", which the
    // next Return accepts.
    box->end(false);
    Type(box, "6");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(target.kept, (Kept{{9, "123456|******"}}));
}

// Closing the window after typing a valid key keeps nothing; only Enter accepts.
TEST(BnvKeyEntry, ClosingTheWindowLeavesTheRow) {
    Bench b;
    RecordingRows target;
    frmBNVKey dialog(b.cct, target);
    dialog.InitialiseData(0, 9, "123456", "ORVEX_PAYOUT");
    dialog.show();
    Type(Child<QLineEdit>(&dialog, "txtKey"), "ABCDEF");
    dialog.close();
    EXPECT_TRUE(target.kept.empty());
}

// Grows the device list to two entries so index 1 exists. It sets pinEntered before opening so
// tests can see InitialiseData clear it; the dialog reports to row 5.
struct PinRig {
    Bench b;
    RecordingRows target;
    frmSetPin dialog{b.cct, target};
    PinRig() {
        b.cct.Devices.resize(2);
        b.cct.Devices[1].pinEntered = true; // a PIN entered at an earlier opening
        dialog.InitialiseData(1, 5);
        dialog.show();
    }
    QLineEdit* box() { return Child<QLineEdit>(&dialog, "txtPinEnter"); }
    bool entered() const { return b.cct.Devices[1].pinEntered; }
};

// Unlike the BNV key, lower case is refused rather than raised; only exactly eight characters of
// 0-9 and A-F pass. An accepted PIN sets pinEntered, reaches the target with an eight-star mask
// and hides the dialog.
TEST(PinEntry, EightUpperCaseHexDigitsOnly) {
    const struct {
        const char* typed;
        bool taken;
    } rows[] = {{"0A1B2C3D", true},
                {"0a1b2c3d", false},
                {"1234567", false},
                {"1234 678", false},
                {"1234567X", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        PinRig r;
        EXPECT_FALSE(r.entered()) << "opening withdraws the PIN entered before";
        EXPECT_EQ(r.box()->maxLength(), 8);
        EXPECT_EQ(r.dialog.windowTitle(), "Device PIN");
        r.box()->setText(row.typed);
        Child<QPushButton>(&r.dialog, "bttnSet")->click();
        EXPECT_EQ(r.entered(), row.taken);
        if (row.taken) {
            EXPECT_EQ(r.target.kept, (Kept{{5, std::string(row.typed) + "|********"}}));
            EXPECT_FALSE(r.dialog.isVisible());
        } else {
            EXPECT_TRUE(r.target.kept.empty());
            EXPECT_EQ(Texts(r.b.op),
                      std::vector<std::string>{"Key must be 8 characters long, 0-9, A-F"});
            EXPECT_TRUE(r.dialog.isVisible());
        }
    }
}

// After a refusal the next key press replaces the PIN.
TEST(PinEntry, ARefusedPinIsSelectedWithTheFocusInIt) {
    PinRig r;
    r.box()->setText("1234");
    auto* set = Child<QPushButton>(&r.dialog, "bttnSet");
    // Focus starts on the Set button, so finding it back in the box afterwards is the dialog's
    // doing.
    set->setFocus();
    set->click();
    ASSERT_EQ(r.b.op.messages.size(), 1u);
    EXPECT_EQ(r.dialog.focusWidget(), r.box());
    EXPECT_EQ(r.box()->selectedText(), "1234");
}

// Each pass sets a PIN, reopens, then leaves by Cancel or by closing. The flag dropped at
// reopening stays down, while the first accepted entry stays the target's only one.
TEST(PinEntry, OpeningAgainWithdrawsAPinSetBeforeWhateverFollows) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "close");
        PinRig r;
        r.box()->setText("0A1B2C3D");
        Child<QPushButton>(&r.dialog, "bttnSet")->click();
        ASSERT_TRUE(r.entered());
        r.dialog.InitialiseData(1, 5);
        r.dialog.show();
        EXPECT_FALSE(r.entered());
        if (cancel)
            Child<QPushButton>(&r.dialog, "bttnCancel")->click();
        else
            r.dialog.close();
        EXPECT_FALSE(r.entered());
        EXPECT_EQ(r.target.kept.size(), 1u) << "the row keeps its mask";
    }
}

// Boxes fill from txtKey_7 down to txtKey_0, two characters each. A 13-character key
// "0123456789ABC" fills boxes 7 to 2 with full pairs, box 1 with "C" and box 0 with nothing, and
// OK joins them back into the same 13 characters. The mask stays sixteen stars whatever the
// length.
TEST(DesKeyEntry, EightBoxesLeftToRightJoinedAsTheyStand) {
    const struct {
        const char* current;
        std::array<const char*, 8> boxes; // txtKey_0 .. txtKey_7
        const char* kept;
    } rows[] = {
        {"0123456789ABCDEF", {"EF", "CD", "AB", "89", "67", "45", "23", "01"}, "0123456789ABCDEF"},
        {"0123456789ABC", {"", "C", "AB", "89", "67", "45", "23", "01"}, "0123456789ABC"},
        {"", {"", "", "", "", "", "", "", ""}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.current);
        RecordingRows target;
        frmDESKey dialog(target);
        dialog.InitialiseData(0, 10, row.current, "ORVEX_HOPPER");
        EXPECT_EQ(dialog.windowTitle(), "Set DES Key");
        for (int i = 0; i < 8; ++i) {
            auto* box = Child<QLineEdit>(&dialog, Indexed("txtKey", i).toUtf8().constData());
            EXPECT_EQ(box->text(), row.boxes[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(box->maxLength(), 2);
        }
        Child<QPushButton>(&dialog, "bttnOK")->click();
        EXPECT_EQ(target.kept, (Kept{{10, std::string(row.kept) + "|****************"}}));
    }
}

TEST(DesKeyEntry, OpensWithTheFocusInTheFirstBox) {
    RecordingRows target;
    frmDESKey dialog(target);
    dialog.InitialiseData(0, 10, "0123456789ABCDEF", "ORVEX_HOPPER");
    dialog.show();
    // Focus only settles once the window is active, so waiting for that avoids reading it too
    // early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // txtKey_7 holds the first pair and is the leftmost box, which makes it the first box of the
    // test name.
    EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(&dialog, "txtKey_7"));
}

TEST(DesKeyEntry, TypedPairsTurnUpperCaseAndCancelKeepsTheRow) {
    RecordingRows target;
    frmDESKey dialog(target);
    dialog.InitialiseData(0, 10, "0123456789ABCDEF", "ORVEX_PAYOUT");
    dialog.show();
    auto* box7 = Child<QLineEdit>(&dialog, "txtKey_7");
    box7->clear();
    Type(box7, "fe");
    EXPECT_EQ(box7->text(), "FE");
    // Box 0 sits to the right of box 7, so the pairs read left to right from box 7 down to box 0.
    EXPECT_GT(Child<QLineEdit>(&dialog, "txtKey_0")->x(), box7->x()) << "box 7 leftmost";
    Child<QPushButton>(&dialog, "bttnCancel")->click();
    EXPECT_TRUE(target.kept.empty());
}

} // namespace
} // namespace tellaro::test
