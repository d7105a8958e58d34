// The device window of an Orvex device on the fake bus: its list, its
// requests, the level and route commands it sends at once, and its buttons.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

#include "cctalk/payout.h"
#include "operations/frm_orvex_device.h"
#include "operations/frm_pay_by_denomination.h"
#include "operations/frm_value.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/on_modal.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Types text into the named line edit of a dialog and presses its "bttnSet" button, which is how
// the tests accept a value in the dialogs the window opens.
void Set(QDialog* d, const char* box, const char* text) {
    d->findChild<QLineEdit*>(box)->setText(text);
    d->findChild<QPushButton*>("bttnSet")->click();
}

// One list row as the tests compare it: the key held as Qt::UserRole data of column 0, the
// caption, and columns 1 to 3. The defaulted == lets EXPECT_EQ compare whole rows.
struct Row {
    std::string key, text;
    std::vector<std::string> columns;
    bool operator==(const Row&) const = default;
};
// Lets gtest print a Row in a failure message, its parts joined by "|".
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.key << "|" << r.text;
    for (const auto& c : r.columns) *os << "|" << c;
}

// Each test gets a fresh Bench with a FakeDevice answering on its link, and the Orvex hopper
// record at index 1 of the device list.
struct DeviceWindowTest : ::testing::Test {
    Bench b;
    FakeDevice device;
    std::unique_ptr<frmOrvexDevice> window;

    DeviceWindowTest() {
        device.Serve(b.link);
        b.cct.Devices.emplace_back().kind = "Payout"; // the device sits at index 1
        DeviceRecord& d = b.cct.Devices.emplace_back();
        d.kind = std::string(kind::OrvexHopper);
        d.address = 4;
        d.cmd.destAddress = 4;
        d.cmd.portNumber = 1;
        d.denomCount = 3;
        d.denomCodes = {"EUR", "EUR", "EUR"};
        d.denomValues = {100, 200, 50};
        // Levels are counts of coins. The -1 is a level the device refused to report and counts in
        // no total, so the total is 180 × 100 + 0 × 50 = 18000 hundredths.
        d.denomLevels = {180, -1, 0};
        d.denomRoutes = {"Payout", "Payout", "Cashbox"};
        d.payCounts.assign(3, 0);
        d.floatCounts.assign(3, 0);
        d.currencyCount = 3;
        d.currencies = {"EUR", "GBP", "USD"};
        // Minimum payouts are in hundredths: 100 shows as "1.00", 2550 as "25.50", and the refused
        // -1 as "-0.01".
        d.currencyLimits[0].minPayout = 100;
        d.currencyLimits[1].minPayout = -1;
        d.currencyLimits[2].minPayout = 2550;
        // Shown without its leading zero, as "12".
        d.commsRevision = "012";
        d.serialNumber = 600004;
        // As the tests read it: bit 0 set is Free pay mode, bit 1 is the level check, bit 2 set is
        // High motor speed, and bit 3 set is Host calibration.
        d.payoutOptions1 = 0b0110; // split, level check, high speed, device
    }
    // Fetched again on each call, so a test always sees the record the window works on.
    DeviceRecord& Dev() { return b.cct.Devices[1]; }
    // Replaces any earlier window, so a test that calls this again gets a list rebuilt from the
    // record as it now stands. InitialiseData gets device index 1 and window index 2; the record's
    // windowIndex and the SelectedWindow set by a right click come back as that 2.
    frmOrvexDevice& Open() {
        window = std::make_unique<frmOrvexDevice>(b.cct);
        window->show();
        window->InitialiseData(1, 2);
        return *window;
    }
    QTreeWidget* List() const { return window->findChild<QTreeWidget*>("lv1"); }
    // Trailing empty columns are dropped, so a blank spacer row equals kBlank and "Coms Rev" has
    // one column. The empty column before the total's amount stays, because it is not trailing.
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = List()->topLevelItem(i);
            Row r{item->data(0, Qt::UserRole).toString().toStdString(),
                  item->text(0).toStdString(),
                  {}};
            for (int c = 1; c < 4; ++c) r.columns.push_back(item->text(c).toStdString());
            while (!r.columns.empty() && r.columns.back().empty()) r.columns.pop_back();
            rows.push_back(r);
        }
        return rows;
    }
    // Clears first, so only the given rows end up selected.
    void Select(std::initializer_list<int> rows) {
        List()->clearSelection();
        for (int r : rows) List()->topLevelItem(r)->setSelected(true);
    }
    std::string Events() const {
        return window->findChild<QTextEdit*>("rtb1")->toPlainText().toStdString();
    }
    // The bytes of every packet sent on the fake link, in the order they were sent.
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> tx;
        for (const SentPacket& s : b.link.sent) tx.push_back(s.tx);
        return tx;
    }
};

const Row kBlank{"", "", {}};

TEST_F(DeviceWindowTest, TheListShowsDenominationsMinimumsTotalAndOptions) {
    Open();
    EXPECT_EQ(window->windowTitle(),
              "ORVEX_HOPPER ccTalk Address 4 running CC2 (ccTalk Quorvane Orvex Payout interface)");
    QStringList headers;
    for (int c = 0; c < List()->columnCount(); ++c) headers << List()->headerItem()->text(c);
    EXPECT_EQ(headers, QStringList({"Country", "Value", "Level", "Route"}));
    // The first column starts at 1200 twips and grows to its longest caption.
    EXPECT_GE(List()->columnWidth(0), 1200 / 15);
    EXPECT_GE(List()->columnWidth(0), List()->fontMetrics().horizontalAdvance("Serial Number"));
    const std::vector<Row> expected = {
        {"D0", "EUR", {"1.00", "180", "Payout"}},
        {"D1", "EUR", {"2.00", "-1", "Payout"}},
        {"D2", "EUR", {"0.50", "0", "Cashbox"}},
        kBlank,
        {"MinPayout_0", "Min Payout:", {"EUR", "1.00"}},
        {"MinPayout_1", "Min Payout:", {"GBP", "-0.01"}},
        {"MinPayout_2", "Min Payout:", {"USD", "25.50"}},
        kBlank,
        {"DeviceTotal", "Total", {"", "180.00"}},
        kBlank,
        {"ComsRev", "Coms Rev", {"12"}},
        {"SerialNum", "Serial Number", {"600004"}},
        kBlank,
        {"Pay mode", "Pay mode", {"Split"}},
        {"Level check", "Level check", {"On"}},
        {"Motor speed", "Motor speed", {"High"}},
        {"Calibration", "Calibration", {"Device"}},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Dev().deviceTotal, 18000) << "the refused level counts nothing";
    EXPECT_EQ(Dev().windowIndex, 2);

    // The device's texts go to this window.
    Dev().eventLabel->setText("DISPENSING");
    EXPECT_EQ(window->findChild<QLabel*>("lblEvent")->text(), "DISPENSING");
}

TEST_F(DeviceWindowTest, LevelCheckOffAndThePayoutUnitShowWhatTheirKindHas) {
    // With the level check off, a hopper's levels show as "-". The total row and its blank row go,
    // leaving 15 rows.
    Dev().payoutOptions1 = 0b1001; // free, no level check, low speed, host
    Open();
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], (Row{"D0", "EUR", {"1.00", "-", "Payout"}}));
    EXPECT_EQ(rows[8], (Row{"ComsRev", "Coms Rev", {"12"}})) << "no total";
    EXPECT_EQ(rows[11], (Row{"Pay mode", "Pay mode", {"Free"}}));
    EXPECT_EQ(rows[12], (Row{"Level check", "Level check", {"Off"}}));
    EXPECT_EQ(rows[13], (Row{"Motor speed", "Motor speed", {"Low"}}));
    EXPECT_EQ(rows[14], (Row{"Calibration", "Calibration", {"Host"}}));
    EXPECT_EQ(Dev().deviceTotal, 0);

    // A payout unit lists only the denominations, the minimums, the revision and the serial
    // number: 3 + 1 + 3 + 1 + 2 = 10 rows.
    Dev().kind = std::string(kind::OrvexPayout);
    window->UpdateDisplay();
    rows = Rows();
    ASSERT_EQ(rows.size(), 10u) << "no total, no option rows";
    EXPECT_EQ(rows[1], (Row{"D1", "EUR", {"2.00", "-1", "Payout"}}));
    EXPECT_EQ(rows.back(), (Row{"SerialNum", "Serial Number", {"600004"}}));
    EXPECT_EQ(Dev().deviceTotal, 18000) << "summed though not shown";
}

// The total holds what the reported levels hold: a level the device refused
// to report shows as -1 and counts in no total, for a hopper's shown total
// and a payout unit's summed one alike.
TEST_F(DeviceWindowTest, ARefusedLevelCountsInNoTotal) {
    // Worked totals: 180 × 1.00 + 33 × 0.50 = 196.50, and 2 × 1.00 + 3 × 2.00 = 8.00. The -1
    // levels add nothing.
    const struct {
        std::vector<int32_t> levels;
        const char* shown;
    } rows[] = {
        {{180, -1, 33}, "196.50"},
        {{0, -1, 0}, "0.00"},
        {{-1, -1, -1}, "0.00"},
        {{2, 3, -1}, "8.00"},
    };
    Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        Dev().kind = std::string(kind::OrvexHopper);
        Dev().denomLevels = row.levels;
        window->UpdateDisplay();
        EXPECT_EQ(Rows()[1].columns[1], std::to_string(row.levels[1]));
        EXPECT_EQ(Rows()[8], (Row{"DeviceTotal", "Total", {"", row.shown}}));
        // The hopper's total is kept so that the payout unit's unshown sum can be checked against
        // it.
        const int64_t hundredths = Dev().deviceTotal;

        Dev().kind = std::string(kind::OrvexPayout);
        window->UpdateDisplay();
        EXPECT_EQ(Dev().deviceTotal, hundredths);
    }
}

// The level check is option bit 1 alone: the motor speed bit beside it
// decides nothing of the levels.
TEST_F(DeviceWindowTest, TheLevelCheckIsOptionBitOne) {
    // The option rows are always the last four, so the level check row is third from the end and
    // the speed row second from the end.
    const struct {
        uint8_t options;
        const char* level; // of denomination 0
        std::size_t rows;  // with the total and its blank row, or without
        const char* check;
        const char* speed;
    } cases[] = {
        {0b0010, "180", 17, "On", "Low"},
        {0b0100, "-", 15, "Off", "High"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.options));
        Dev().payoutOptions1 = c.options;
        // Reopened for each case, because the options are read when the list is built.
        Open();
        const std::vector<Row> rows = Rows();
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(rows[0], (Row{"D0", "EUR", {"1.00", c.level, "Payout"}}));
        EXPECT_EQ(rows[rows.size() - 3], (Row{"Level check", "Level check", {c.check}}));
        EXPECT_EQ(rows[rows.size() - 2], (Row{"Motor speed", "Motor speed", {c.speed}}));
    }
}

TEST_F(DeviceWindowTest, TheTotalOfLargeLevelsAndValuesDoesNotOverflow) {
    Dev().denomValues = {2147483647, 2147483647, 100};
    Dev().denomLevels = {65535, 65535, 1};
    Open();
    // That is 281470681612390 hundredths, far past the range of 32 bits. It shows as
    // 2814706816123.90.
    const int64_t total = 2 * int64_t{65535} * 2147483647 + 100;
    EXPECT_EQ(Dev().deviceTotal, total);
    EXPECT_EQ(Rows()[8], (Row{"DeviceTotal", "Total", {"", "2814706816123.90"}}));
}

TEST_F(DeviceWindowTest, PayoutAndFloatByValueLeaveTheirRequestsAndAnEvent) {
    Open();
    OnModal<> payout(kActiveModal, [](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("txtVal")->text(), "0.00");
        // "12.34" becomes 1234 hundredths, in EUR, the device's first currency.
        Set(d, "txtVal", "12.34");
    });
    window->SetPayoutValueLevel();
    ASSERT_TRUE(payout.ran());
    EXPECT_TRUE(Dev().payoutRequest);
    EXPECT_EQ(Dev().payoutValue, 1234);
    EXPECT_EQ(Dev().valueCurrency, "EUR");
    EXPECT_NE(Events().find("Payout Request:\n     EUR 12.34"), std::string::npos) << Events();

    OnModal<> floated(kActiveModal, [](QDialog* d) {
        // The minimum starts at currency 0's 100 hundredths. Typing "2" stores 200, and "50"
        // stores 5000 as the float value.
        EXPECT_EQ(d->findChild<QLineEdit*>("txtMin")->text(), "1.00");
        d->findChild<QLineEdit*>("txtMin")->setText("2");
        Set(d, "txtVal", "50");
    });
    window->SetFloatValueLevel();
    ASSERT_TRUE(floated.ran());
    EXPECT_TRUE(Dev().floatRequest);
    EXPECT_EQ(Dev().floatValue, 5000);
    EXPECT_EQ(Dev().floatMinPayout, 200);
    EXPECT_NE(Events().find("Float Request:\n     50.00"), std::string::npos) << Events();
    EXPECT_TRUE(b.link.sent.empty()) << "requests only";

    // A cancelled dialog changes nothing and writes no event.
    Dev().payoutRequest = false;
    const std::string before = Events();
    OnModal<> cancelled(kActiveModal, [](QDialog* d) { d->reject(); });
    window->SetPayoutValueLevel();
    ASSERT_TRUE(cancelled.ran());
    EXPECT_FALSE(Dev().payoutRequest);
    EXPECT_EQ(Dev().payoutValue, 1234);
    EXPECT_EQ(Events(), before);
}

TEST_F(DeviceWindowTest, ByDenominationOpensTheDialogOfTheModeForThisDevice) {
    Open();
    for (const int16_t mode : {int16_t{0}, int16_t{1}}) {
        SCOPED_TRACE(mode);
        // Mode 0 is the payout dialog and mode 1 the float dialog. Both should fill the same
        // counts, {2, 0, 0}, into their own vectors.
        OnModal<> dialog(kActiveModal, [mode](QDialog* d) {
            EXPECT_EQ(d->objectName(), "frmPayByDenomination");
            EXPECT_EQ(d->windowTitle().toStdString(),
                      std::string("System device 1 ORVEX_HOPPER ") +
                          (mode == 0 ? "Payout Request" : "Float Request"));
            d->findChild<QLineEdit*>("txtReq0")->setText("2");
            d->findChild<QLineEdit*>("txtReq1")->setText("0"); // a refused level starts at -1
            d->findChild<QPushButton*>("bttnPayout")->click();
        });
        if (mode == 0)
            window->SetPayByDenomination();
        else
            window->SetFloatByDenomination();
        ASSERT_TRUE(dialog.ran());
    }
    EXPECT_TRUE(Dev().payByDenomRequest);
    EXPECT_EQ(Dev().payCounts, (std::vector<int32_t>{2, 0, 0}));
    EXPECT_TRUE(Dev().floatByDenomRequest);
    EXPECT_EQ(Dev().floatCounts, (std::vector<int32_t>{2, 0, 0}));
}

// What the device refused stands in the dialogs as -0.01 and -1: taken as
// it was put there, it floats at once, with no minimum and without that
// denomination.
TEST_F(DeviceWindowTest, AFloatTakesTheRefusedMinimumAndLevelItStartsFrom) {
    // Empty data replies to headers 23 and 33 let FloatAmount and PayByDenomination complete on
    // the fake device.
    device.OnHeader(23, DataReply({}));
    device.OnHeader(33, DataReply({}));
    Dev().currencyLimits[0].minPayout = -1;
    Open();
    OnModal<> byValue(kActiveModal, [](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("txtMin")->text(), "-0.01");
        Set(d, "txtVal", "5");
        // If the dialog is still open after Set, it refused the value. Rejecting it lets the call
        // return, and the ASSERT below then fails.
        if (d->isVisible()) d->reject(); // refused
    });
    window->SetFloatValueLevel();
    ASSERT_TRUE(byValue.ran());
    EXPECT_TRUE(b.op.messages.empty()) << b.op.messages[0].text;
    b.op.messages.clear();
    ASSERT_TRUE(Dev().floatRequest);
    EXPECT_EQ(Dev().floatMinPayout, -1) << "the record keeps the refusal";
    ASSERT_TRUE(FloatAmount(b.cct, Dev()));
    // After header 23, four zero bytes carry the minimum, in place of the stored -1. Then 0xF4 + 1
    // × 256 = 500 hundredths, the 5.00 typed.
    EXPECT_EQ(Sent().back(), (Bytes{23, 0, 0, 0, 0, 0xF4, 1, 0, 0})) << "no minimum";

    OnModal<> byDenomination(kActiveModal, [](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("txtReq1")->text(), "-1");
        d->findChild<QPushButton*>("bttnPayout")->click();
        if (d->isVisible()) d->reject(); // refused
    });
    window->SetFloatByDenomination();
    ASSERT_TRUE(byDenomination.ran());
    EXPECT_TRUE(b.op.messages.empty()) << b.op.messages[0].text;
    ASSERT_TRUE(Dev().floatByDenomRequest);
    // The counts start from the levels, and the untouched -1 is kept as it stands.
    EXPECT_EQ(Dev().floatCounts, (std::vector<int32_t>{180, -1, 0}));
    ASSERT_TRUE(PayByDenomination(b.cct, Dev(), 1));
    // Only D0 appears: its count 180 in two bytes and its value 100 in four. Neither D1's -1 nor
    // D2's 0 is sent.
    EXPECT_EQ(Sent().back(), (Bytes{33, 1, 180, 0, 100, 0, 0, 0})) << "the refused level left out";
}

// A level of 12 for EUR 1.00: header 27, the value in four bytes, the level in two.
const Bytes kLevel12Of100{27, 100, 0, 0, 0, 12, 0};
// The same level of 12 for EUR 0.50.
const Bytes kLevel12Of50{27, 50, 0, 0, 0, 12, 0};

TEST_F(DeviceWindowTest, LevelsGoOutAtOnceForTheRowsSelectedBeforeTheDialog) {
    // Header 27 is answered, so every selected level command succeeds.
    device.OnHeader(27, DataReply({}));
    Open();
    // Rows 0 and 2 are selected before the dialog. Both get packets even though the refresh inside
    // the dialog drops the selection.
    Select({0, 2});
    OnModal<> dialog(kActiveModal, [this](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("txtVal")->text(), "0");
        window->UpdateDisplay(); // a refresh while it is open drops the selection
        Set(d, "txtVal", "12");
    });
    window->SetDeviceLevels();
    ASSERT_TRUE(dialog.ran());
    EXPECT_EQ(Sent(), (std::vector<Bytes>{kLevel12Of100, kLevel12Of50}));
    EXPECT_EQ(Dev().denomLevels, (std::vector<int32_t>{12, -1, 12}));
    EXPECT_TRUE(Dev().refreshLevelsRequest);

    struct Case {
        const char* typed;
        uint8_t level;
    };
    // Typed halves go to the even level: 2.5 to 2, and 3.5 to 4.
    for (const Case& c : {Case{"2.5", 2}, Case{"3.5", 4}}) {
        b.link.sent.clear();
        Select({0});
        OnModal<> again(kActiveModal, [&c](QDialog* d) { Set(d, "txtVal", c.typed); });
        window->SetDeviceLevels();
        EXPECT_EQ(Sent(), (std::vector<Bytes>{{27, 100, 0, 0, 0, c.level, 0}})) << c.typed;
    }

    // Refused in the dialog: nothing is sent, nothing stored.
    b.link.sent.clear();
    Dev().refreshLevelsRequest = false;
    Select({0});
    OnModal<> refused(kActiveModal, [](QDialog* d) {
        // 70000 does not fit the two-byte level. One operator message is shown, and denomination 0
        // keeps the 4 from the last case.
        Set(d, "txtVal", "70000");
        d->reject();
    });
    window->SetDeviceLevels();
    EXPECT_EQ(b.op.messages.size(), 1u);
    EXPECT_TRUE(b.link.sent.empty());
    EXPECT_EQ(Dev().denomLevels[0], 4);
    EXPECT_FALSE(Dev().refreshLevelsRequest);
}

TEST_F(DeviceWindowTest, AnUnansweredLevelOrRouteStopsTheLoopWithoutARefresh) {
    Open();
    Select({0, 1});
    // Header 20 is not answered yet, so after the first route command the loop stops. Nothing
    // changes and no refresh is asked for.
    window->SetDeviceRoutes(route::Cashbox);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{20, 1, 100, 0, 0, 0}})) << "the second is not sent";
    EXPECT_FALSE(Dev().refreshLevelsRequest);
    EXPECT_EQ(Dev().denomRoutes[0], "Payout");

    // Once header 20 is answered, both selected rows go out and both routes change; row 2 was
    // already Cashbox.
    device.OnHeader(20, DataReply({}));
    b.link.sent.clear();
    Select({0, 1});
    window->SetDeviceRoutes(route::Cashbox);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{20, 1, 100, 0, 0, 0}, {20, 1, 200, 0, 0, 0}}));
    EXPECT_EQ(Dev().denomRoutes, (std::vector<std::string>{"Cashbox", "Cashbox", "Cashbox"}));
    EXPECT_TRUE(Dev().refreshLevelsRequest);

    Dev().refreshLevelsRequest = false;
    b.link.sent.clear();
    Select({0, 1});
    // Header 27 is unanswered in this test, so only the first level goes out and there is no
    // refresh.
    OnModal<> dialog(kActiveModal, [](QDialog* d) { Set(d, "txtVal", "5"); });
    window->SetDeviceLevels();
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{27, 100, 0, 0, 0, 5, 0}}));
    EXPECT_FALSE(Dev().refreshLevelsRequest);
}

TEST_F(DeviceWindowTest, ButtonsSetTheTestsAndOnlyTheRightButtonAsksForTheMenu) {
    Open();
    // Member pointers pair each button with the request flag its click must set.
    const std::pair<const char*, bool DeviceRecord::*> buttons[] = {
        {"Command1", &DeviceRecord::payoutTestRequest},
        {"Command2", &DeviceRecord::cashboxTestRequest},
        {"Command3", &DeviceRecord::resetValuesRequest}};
    const char* captions[] = {"Payout Test", "Cashbox Test", "Reset Values"};
    for (std::size_t k = 0; k < 3; ++k) {
        auto* button = window->findChild<QPushButton*>(buttons[k].first);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), captions[k]);
        button->click();
        EXPECT_TRUE(Dev().*buttons[k].second) << buttons[k].first;
    }
    window->SetDeviceReset();
    window->SetDeviceEmpty();
    EXPECT_TRUE(Dev().resetRequest && Dev().emptyRequest);

    QSignalSpy menu(window.get(), &frmOrvexDevice::deviceMenuRequested);
    // Reset to 0 so that a right click setting it to the window index 2 can be seen.
    b.cct.SelectedWindow = 0;
    const QPoint at = List()->visualItemRect(List()->topLevelItem(0)).center();
    // Left and middle clicks on a row neither emit the menu signal nor change SelectedWindow.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(List()->viewport(), Qt::MiddleButton, {}, at);
    EXPECT_EQ(menu.count(), 0);
    EXPECT_EQ(b.cct.SelectedWindow, 0);
    QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(b.cct.SelectedWindow, 2);
}

} // namespace
} // namespace tellaro::test
