// The value dialog and the pay-by-denomination dialog: their entry rules,
// their widths and rows, and what they leave in the shared state and the
// device record.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "operations/frm_pay_by_denomination.h"
#include "operations/frm_value.h"
#include "tests/cctalk/fakes.h"
#include "ui/controls.h"

namespace tellaro::test {
namespace {

// Looks up a descendant by object name and type. A missing one records a non-fatal failure that
// carries the name, then comes back as null, so the report shows which control was absent.
template <class W = QWidget>
W* Child(const QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Builds a device record of the hopper kind that lists the given currency codes in order. The
// count is cast to eight bits and each code goes into the fixed currencies array by its index.
DeviceRecord Currencies(std::vector<std::string> codes) {
    DeviceRecord d;
    d.kind = std::string(kind::OrvexHopper);
    d.currencyCount = static_cast<uint8_t>(codes.size());
    for (std::size_t c = 0; c < codes.size(); ++c) d.currencies[c] = codes[c];
    return d;
}

// ---- the value dialog ----------------------------------------------------------

struct EntryCase {
    const char* name;
    int16_t mode;
    const char* typed;
    // PrepareValueEntry sets EnteredValue to -1, so a refused entry leaves that -1 in place.
    int32_t value;       // EnteredValue; -1: refused, the dialog stays open
    const char* refusal; // the message, when refused
};

// Each case traces typed text to hundredths. "0.125" is 12.5 hundredths and the half goes to even,
// giving 12; "0.375" is 37.5, giving 38. Blanks are skipped, so "1 000" reads 1000, giving 100000.
// A comma stops the reading, so "3,75" gives 300. "21474836.47" is exactly the largest 32-bit
// value, and one hundredth more is refused. A level of 65535.5 rounds to even, 65536, which no
// longer fits two bytes; 65535.4 rounds down to 65535 and is kept as 6553540.
TEST(ValueDialog, ReadsTheTypedTextByItsOwnRuleAndRefusesWhatCannotBeSent) {
    const EntryCase cases[] = {
        {"whole", frmValue::kPayout, "12", 1200, nullptr},
        {"a half goes down to even", frmValue::kPayout, "0.125", 12, nullptr},
        {"a half goes up to even", frmValue::kPayout, "0.375", 38, nullptr},
        {"a blank inside", frmValue::kPayout, "1 000", 100000, nullptr},
        {"tabs and line feeds inside", frmValue::kPayout, "\t1\n2.5\n", 1250, nullptr},
        {"a comma ends the number", frmValue::kPayout, "3,75", 300, nullptr},
        {"a plus sign", frmValue::kPayout, "+4", 400, nullptr},
        {"an exponent", frmValue::kPayout, "1e2", 10000, nullptr},
        {"letters read as 0", frmValue::kPayout, "abc", 0, nullptr},
        {"empty reads as 0", frmValue::kPayout, "", 0, nullptr},
        {"negative", frmValue::kPayout, "-1", -1, "An amount cannot be negative."},
        {"the largest amount", frmValue::kFloat, "21474836.47", 2147483647, nullptr},
        {"hundredths beyond 32 bits", frmValue::kPayout, "21474836.48", -1,
         "An amount can be at most 21474836.47."},
        {"a level of 65535", frmValue::kLevel, "65535", 6553500, nullptr},
        {"a level just below the half", frmValue::kLevel, "65535.4", 6553540, nullptr},
        {"a level beyond two bytes", frmValue::kLevel, "70000", -1,
         "A level can be at most 65535."},
        {"a level rounding past two bytes", frmValue::kLevel, "65535.5", -1,
         "A level can be at most 65535."},
        {"a negative level", frmValue::kLevel, "-2", -1, "A level cannot be negative."},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bench per case keeps messages and entered values from one case out of the next.
        Bench b;
        // Seventy-seven is preset so the test can tell whether the dialog wrote the minimum at
        // all: a refusal must leave it, and an accepted entry overwrites it.
        b.cct.EnteredMinPayout = 77;
        frmValue dialog(b.cct);
        dialog.PrepareValueEntry(c.mode, "Value", "Min payout", Currencies({"EUR"}));
        dialog.show();
        dialog.txtVal()->setText(QString::fromUtf8(c.typed));
        // Only the float mode reads the minimum box, so only there is it filled; "1.50" is
        // expected back as 150.
        if (c.mode == frmValue::kFloat) dialog.txtMin()->setText("1.50");
        Child<QPushButton>(dialog, "bttnSet")->click();
        EXPECT_EQ(b.cct.EnteredValue, c.value);
        if (c.refusal) {
            ASSERT_EQ(b.op.messages.size(), 1u);
            EXPECT_EQ(b.op.messages[0].text, c.refusal);
            // A refusal shows one message and keeps the dialog open for correction, while an
            // accepted entry hides it.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(b.cct.EnteredMinPayout, 77) << "nothing taken";
        } else {
            EXPECT_TRUE(b.op.messages.empty());
            EXPECT_FALSE(dialog.isVisible());
            // The payout and level modes store a minimum of 0, whatever the minimum box holds.
            EXPECT_EQ(b.cct.EnteredMinPayout, c.mode == frmValue::kFloat ? 150 : 0);
            EXPECT_EQ(b.cct.EnteredCurrency, "EUR");
        }
    }
}

// Unlike the shared reading, the dialog skips line feeds too, which an entry
// box may hold when pasted into.
TEST(ValueDialog, LineFeedsAreSkippedWhereTheyStand) {
    // Line feeds are skipped inside the number like blanks, and the leading sign still counts
    // after them: "\n-0.5\n" gives -50.
    EXPECT_EQ(frmValue::Hundredths("1\n2.5"), 1250);
    EXPECT_EQ(frmValue::Hundredths("\n-0.5\n"), -50);
    // A carriage return is not skipped, so the reading stops after "1" and gives 100.
    EXPECT_EQ(frmValue::Hundredths("1\r2"), 100) << "a carriage return ends the number";
}

// The minimum goes through the same negative check as the value, and its refusal keeps
// EnteredValue at -1 even though "5" alone was acceptable.
TEST(ValueDialog, ANegativeMinimumIsRefusedToo) {
    Bench b;
    frmValue dialog(b.cct);
    dialog.PrepareValueEntry(frmValue::kFloat, "Value to float", "Min payout", Currencies({"EUR"}));
    dialog.show();
    dialog.txtVal()->setText("5");
    dialog.txtMin()->setText("-0.01");
    Child<QPushButton>(dialog, "bttnSet")->click();
    EXPECT_EQ(b.cct.EnteredValue, -1);
    ASSERT_EQ(b.op.messages.size(), 1u);
    EXPECT_EQ(b.op.messages[0].text, "An amount cannot be negative.");
}

// Widths are in twips. The currency frame is 320 less than the window and the combo 490 less. For
// payout, 2340 gives a frame of 2020 and a combo of 1850; for float, 4650 gives 4330 and 4160.
TEST(ValueDialog, EachModeHasItsWidthCaptionsAndTheDevicesCurrencies) {
    struct Case {
        int16_t mode;
        int width; // twips
        std::vector<std::string> currencies;
    };
    const Case cases[] = {{frmValue::kPayout, 2340, {"EUR", "GBP"}},
                          {frmValue::kFloat, 4650, {"EUR"}},
                          {frmValue::kLevel, 2340, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Bench b;
        frmValue dialog(b.cct);
        dialog.PrepareValueEntry(c.mode, "First", "Second", Currencies(c.currencies));
        EXPECT_EQ(dialog.windowTitle(), "Set Value");
        // Preparing the dialog already resets the result to -1, before anything is shown or typed.
        EXPECT_EQ(b.cct.EnteredValue, -1);
        EXPECT_EQ(dialog.width(), Twips(c.width));
        EXPECT_EQ(Child<QGroupBox>(dialog, "Frame1")->title(), "First");
        EXPECT_EQ(Child<QGroupBox>(dialog, "Frame2")->title(), "Second");
        const auto* frame = Child<QGroupBox>(dialog, "fmeCurrency");
        const auto* combo = Child<QComboBox>(dialog, "cmbCurrency");
        EXPECT_EQ(frame->width(), Twips(c.width - 120 - 200));
        EXPECT_EQ(combo->width(), Twips(c.width - 120 - 200 - 120 - 50));
        // In the narrow modes the minimum payout frame lies beyond the edge.
        EXPECT_EQ(Child<QGroupBox>(dialog, "Frame2")->x() >= dialog.width(),
                  c.mode != frmValue::kFloat);
        ASSERT_EQ(combo->count(), static_cast<int>(c.currencies.size()));
        for (int k = 0; k < combo->count(); ++k)
            EXPECT_EQ(combo->itemText(k).toStdString(), c.currencies[static_cast<std::size_t>(k)]);
        // With no currencies the combo has no current item, and Set then files an empty currency
        // code.
        EXPECT_EQ(combo->currentIndex(), c.currencies.empty() ? -1 : 0);
        dialog.show();
        // Showing the dialog selects the whole value text, so the first keystroke replaces it
        // rather than appending to it.
        EXPECT_EQ(dialog.txtVal()->selectedText(), dialog.txtVal()->text()) << "typing replaces it";
        dialog.txtVal()->setText("1");
        Child<QPushButton>(dialog, "bttnSet")->click();
        EXPECT_EQ(b.cct.EnteredCurrency, c.currencies.empty() ? "" : c.currencies[0]);
    }
}

TEST(ValueDialog, TypingOnceItShowsReplacesTheWholeValue) {
    Bench b;
    frmValue dialog(b.cct);
    dialog.PrepareValueEntry(frmValue::kPayout, "Value to pay", "", Currencies({"EUR"}));
    dialog.show();
    // The value box starts as "0.00"; since it is selected on show, typing "12" leaves just "12",
    // which files 1200.
    ASSERT_EQ(dialog.txtVal()->text(), "0.00");
    QTest::keyClicks(dialog.txtVal(), "12");
    EXPECT_EQ(dialog.txtVal()->text().toStdString(), "12");
    Child<QPushButton>(dialog, "bttnSet")->click();
    EXPECT_EQ(b.cct.EnteredValue, 1200);
}

TEST(ValueDialog, ClosingWithoutSetLeavesTheResultCancelled) {
    Bench b;
    // The 500 is overwritten with -1 by PrepareValueEntry, and closing without Set must not file
    // the typed "3".
    b.cct.EnteredValue = 500;
    frmValue dialog(b.cct);
    dialog.PrepareValueEntry(frmValue::kPayout, "Value to pay", "", Currencies({"EUR"}));
    dialog.show();
    dialog.txtVal()->setText("3");
    dialog.close();
    EXPECT_EQ(b.cct.EnteredValue, -1);
}

// ---- the pay-by-denomination dialog ---------------------------------------------

struct Denomination {
    const char* code;
    int32_t value;
    // Level 0 hides the payout box and colours the level red; -1 and positive levels show green.
    int32_t level;
    const char* route;
};

// Appends a device with parallel code, value, level and route lists. Pay and float counts are set
// to 9 for each denomination, so the tests can tell whether the dialog wrote them.
DeviceRecord& AddDevice(Bench& b, std::string_view kind, const std::vector<Denomination>& denoms) {
    DeviceRecord& d = b.cct.Devices.emplace_back();
    d.kind = std::string(kind);
    d.denomCount = static_cast<int16_t>(denoms.size());
    for (const Denomination& x : denoms) {
        d.denomCodes.emplace_back(x.code);
        d.denomValues.push_back(x.value);
        d.denomLevels.push_back(x.level);
        d.denomRoutes.emplace_back(x.route);
    }
    d.payCounts.assign(denoms.size(), 9);
    d.floatCounts.assign(denoms.size(), 9);
    return d;
}

// Four rows chosen to cover one each of a positive level, a zero level, a Cashbox route and a -1
// level.
const std::vector<Denomination> kFour = {{"EUR", 100, 20, "Payout"},
                                         {"EUR", 200, 0, "Payout"},
                                         {"EUR", 50, 7, "Cashbox"},
                                         {"EUR", 500, -1, "Payout"}};

// Reads the text colour a label was given, through its palette's WindowText role.
QColor TextColor(const QWidget& dialog, const QString& name) {
    return dialog.findChild<QLabel*>(name)->palette().color(QPalette::WindowText);
}

// In payout mode a hopper hides rows whose level is 0 and rows routed to Cashbox; the payout unit
// hides only the level-0 row. Payout boxes start at "0", while float mode shows every box, filled
// with the stored levels.
TEST(PayByDenomination, RowsShowEachDenominationWithTheBoxesTheModeOffers) {
    struct Case {
        const char* name;
        std::string_view kind;
        int16_t mode;
        std::vector<bool> boxShown;
        std::vector<const char*> boxText;
    };
    const Case cases[] = {
        {"hopper payout", kind::OrvexHopper, 0, {true, false, false, true}, {"0", "0", "0", "0"}},
        {"payout unit payout",
         kind::OrvexPayout,
         0,
         {true, false, true, true},
         {"0", "0", "0", "0"}},
        {"hopper float", kind::OrvexHopper, 1, {true, true, true, true}, {"20", "0", "7", "-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        // An empty device first puts the tested one at index 1, which the title then names as
        // "System device 1".
        AddDevice(b, kind::OrvexPayout, {});
        AddDevice(b, c.kind, kFour);
        frmPayByDenomination dialog(b.cct);
        dialog.InitialiseDeviceData(1, c.mode);
        EXPECT_EQ(dialog.windowTitle().toStdString(),
                  "System device 1 " + std::string(c.kind) +
                      (c.mode == 0 ? " Payout Request" : " Float Request"));
        EXPECT_EQ(Child<QPushButton>(dialog, "bttnPayout")->text(),
                  c.mode == 0 ? "&Payout" : "&Float");
        EXPECT_EQ(Child<QPushButton>(dialog, "bttnCancel")->text(), "&Cancel");
        dialog.show();
        // Rows are built once; a second show must not add another set of four boxes.
        dialog.show(); // a later activation adds nothing
        ASSERT_EQ(dialog.countBoxes().size(), 4u);
        // The window height is 600 twips per denomination, so 2400 for four, and the frame is 550
        // less, at 1850.
        EXPECT_EQ(dialog.height(), Twips(4 * 600));
        EXPECT_EQ(Child(dialog, "Frame1")->height(), dialog.height() - Twips(550));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const QString k = QString::number(i);
            QLineEdit* box = Child<QLineEdit>(dialog, ("txtReq" + k).toLatin1());
            ASSERT_EQ(box, dialog.countBoxes()[static_cast<std::size_t>(i)]);
            // Rows start 600 twips down and are 300 apart, so row 3 sits at 1500.
            EXPECT_EQ(box->y(), Twips(600 + 300 * i));
            EXPECT_EQ(box->isVisible(), c.boxShown[static_cast<std::size_t>(i)]);
            EXPECT_EQ(box->text(), c.boxText[static_cast<std::size_t>(i)]);
        }
        // The value of 100 hundredths is shown as "1.00" after the currency code, with a trailing
        // blank.
        EXPECT_EQ(Child<QLabel>(dialog, "lbl0")->text(), "EUR 1.00 ");
        EXPECT_EQ(Child<QLabel>(dialog, "lblLevel3")->text(), "-1");
        EXPECT_EQ(Child<QLabel>(dialog, "lblRoute2")->text(), "Cashbox");
        EXPECT_EQ(TextColor(dialog, "lblLevel0"), QColor(0, 192, 0));
        EXPECT_EQ(TextColor(dialog, "lblLevel1"), QColor(192, 0, 0));
        EXPECT_EQ(TextColor(dialog, "lblLevel3"), QColor(0, 192, 0)) << "a refused level";
        EXPECT_EQ(TextColor(dialog, "lblRoute2"), QColor(192, 0, 0));
        EXPECT_EQ(TextColor(dialog, "lblRoute0"), QColor(0, 192, 0));
    }
}

// On the button, each box is read with half-to-even rounding: "2.5" gives 2, "3.5" gives 4, " 1 0"
// gives 10 and "x" gives 0. Float mode files the stored levels as typed, including the -1. A count
// outside 0 to 65535 is refused before anything is written. When all counts are 0 they are still
// written, but no request is raised.
TEST(PayByDenomination, TheButtonFilesTheCountsAndTheRequestOfTheMode) {
    struct Case {
        const char* name;
        int16_t mode;
        std::vector<const char*> typed;
        std::vector<int32_t> counts; // empty: refused, nothing written
        bool request;
    };
    const Case cases[] = {
        {"whole counts", 0, {"3", "0", "0", "1"}, {3, 0, 0, 1}, true},
        {"halves to even, blanks skipped", 0, {"2.5", "3.5", " 1 0", "x"}, {2, 4, 10, 0}, true},
        {"float of the stored levels, a refused one included", 1, {}, {20, 0, 7, -1}, true},
        {"a -1 typed over the 0 put there is refused", 0, {"4", "0", "0", "-1"}, {}, false},
        {"no count above 0 files no request", 0, {"0", "0", "0", "0"}, {0, 0, 0, 0}, false},
        {"a negative count is refused", 0, {"4", "0", "0", "-3"}, {}, false},
        {"a count beyond two bytes is refused", 1, {"65536", "0", "0", "0"}, {}, false},
        {"a count of 65535", 0, {"65535", "0", "0", "0"}, {65535, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        DeviceRecord& d = AddDevice(b, kind::OrvexHopper, kFour);
        frmPayByDenomination dialog(b.cct);
        dialog.InitialiseDeviceData(0, c.mode);
        dialog.show();
        for (std::size_t k = 0; k < c.typed.size(); ++k)
            dialog.countBoxes()[k]->setText(c.typed[k]);
        Child<QPushButton>(dialog, "bttnPayout")->click();
        // Each mode has its own counts, total and request flag; the test reads the set that
        // belongs to the mode.
        const std::vector<int32_t>& counts = c.mode == 0 ? d.payCounts : d.floatCounts;
        const int32_t total = c.mode == 0 ? d.payCountTotal : d.floatCountTotal;
        const bool request = c.mode == 0 ? d.payByDenomRequest : d.floatByDenomRequest;
        EXPECT_EQ(request, c.request);
        if (c.counts.empty()) {
            ASSERT_EQ(b.op.messages.size(), 1u);
            EXPECT_EQ(b.op.messages[0].text, "A count must be from 0 to 65535.");
            EXPECT_TRUE(dialog.isVisible());
            // A refusal leaves all four counts at the preset 9.
            EXPECT_EQ(counts, std::vector<int32_t>(4, 9));
            continue;
        }
        EXPECT_TRUE(b.op.messages.empty());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(counts, c.counts);
        int32_t sum = 0;
        for (int32_t n : c.counts) sum += n;
        EXPECT_EQ(total, sum);
        // Filing one mode must leave the other mode's request flag down.
        EXPECT_FALSE(c.mode == 0 ? d.floatByDenomRequest : d.payByDenomRequest);
    }
}

// As the value dialog: the counts are typed first, the Tab key going through
// the shown boxes only, then to the buttons.
TEST(PayByDenomination, ItOpensInTheFirstShownCountAndTheKeyboardFilesTheRequest) {
    Bench b;
    DeviceRecord& d = AddDevice(b, kind::OrvexHopper, kFour);
    // With box 0's level set to 0, boxes 0 and 1 (level 0) and box 2 (Cashbox) are all hidden in
    // payout mode, so box 3 is the first one shown and gets the focus.
    d.denomLevels[0] = 0; // the first box stays hidden
    frmPayByDenomination dialog(b.cct);
    dialog.InitialiseDeviceData(0, 0);
    dialog.show();
    ASSERT_EQ(dialog.focusWidget(), dialog.countBoxes()[3]) << "the first box shown";
    QTest::keyClicks(dialog.focusWidget(), "2");
    EXPECT_EQ(dialog.countBoxes()[3]->text(), "2") << "typing replaces the count";
    // Tab skips the hidden boxes and lands on the Payout button, and Space then presses it.
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(dialog.focusWidget(), Child<QPushButton>(dialog, "bttnPayout"));
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Space);
    EXPECT_EQ(d.payCounts, (std::vector<int32_t>{0, 0, 0, 2}));
    EXPECT_TRUE(d.payByDenomRequest);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(PayByDenomination, CancelLeavesCountsTotalsAndFlagsAsTheyWere) {
    Bench b;
    DeviceRecord& d = AddDevice(b, kind::OrvexHopper, kFour);
    // The preset total of 5 shows that Cancel writes no total.
    d.payCountTotal = 5;
    frmPayByDenomination dialog(b.cct);
    dialog.InitialiseDeviceData(0, 0);
    dialog.show();
    dialog.countBoxes()[0]->setText("4");
    Child<QPushButton>(dialog, "bttnCancel")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(d.payCounts, std::vector<int32_t>(4, 9));
    EXPECT_EQ(d.payCountTotal, 5);
    EXPECT_FALSE(d.payByDenomRequest);
}

// The window is 600 twips a denomination, the frame 550 less, unless its
// rows and buttons need more: then the frame holds them and the window the
// frame. Every row and both buttons show whole for any count of
// denominations.
TEST(PayByDenomination, TheWindowIsSixHundredTwipsADenominationAndShowsEveryRow) {
    // For few rows the rows and buttons need more than 600 twips each, so the window grows until
    // they fit; by eight rows, 4800 twips is already enough.
    for (int n : {1, 2, 3, 8}) {
        SCOPED_TRACE(n);
        Bench b;
        // Every level is 5, so each row's box shows in float mode.
        std::vector<Denomination> denoms(static_cast<std::size_t>(n), {"EUR", 100, 5, "Payout"});
        AddDevice(b, kind::OrvexPayout, denoms);
        frmPayByDenomination dialog(b.cct);
        dialog.InitialiseDeviceData(0, 1);
        dialog.show();
        ASSERT_EQ(dialog.countBoxes().size(), static_cast<std::size_t>(n));
        EXPECT_EQ(dialog.countBoxes().back()->y(), Twips(600 + 300 * (n - 1)));
        auto* frame = Child(dialog, "Frame1");
        EXPECT_GE(dialog.height(), Twips(600 * n));
        EXPECT_EQ(dialog.height() - frame->height(), Twips(550));
        // With the frame at the window's origin, its rectangle and the controls' geometries can be
        // compared directly.
        EXPECT_EQ(frame->geometry().topLeft(), QPoint(0, 0));
        std::vector<std::string> names = {"bttnPayout", "bttnCancel"};
        for (int i = 0; i < n; ++i)
            for (const char* row : {"lbl", "lblLevel", "lblRoute", "txtReq"})
                names.push_back(row + std::to_string(i));
        int lowest = 0;
        for (const std::string& name : names) {
            auto* control = Child(dialog, name.c_str());
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(control->isVisible()) << name;
            EXPECT_TRUE(frame->rect().contains(control->geometry())) << name;
            lowest = std::max(lowest, control->geometry().bottom());
        }
        if (n == 8)
            EXPECT_EQ(dialog.height(), Twips(600 * n)) << "the rows fit: no floor";
        else
            EXPECT_LT(frame->height() - lowest, Twips(300)) << "a floor, not more";
    }
}

} // namespace
} // namespace tellaro::test
