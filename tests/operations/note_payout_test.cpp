// The note payout window over a fake note recycler: what its load reads and
// shows, the stored channel in range and out of it, the payout and cashbox
// requests it files, and a change of the stored channel refused or accepted.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "operations/frm_kavel_payout.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

// One row of the list: its key and its three columns.
struct Row {
    // The key is the item's user-role data in the first column; the three texts are the visible
    // columns.
    std::string key, text, value, store;
    bool operator==(const Row&) const = default;
};
// Lets gtest print a row in failure output, with the four fields between bars.
void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.key << "|" << r.text << "|" << r.value << "|" << r.store << "}";
}

// Sets up one CC4 bill validator at address 40 with three channels, on a fake recycler that
// answers the store, total count, recycler count and current count requests. The window is then
// built and bound to device 0, ready for Load.
struct NotePayoutTest : ::testing::Test {
    Bench b;
    FakeDevice recycler;
    std::unique_ptr<frmKavelPayout> window;

    NotePayoutTest() {
        DeviceRecord& d = b.cct.Devices.emplace_back();
        d.kind = "Bill Validator";
        d.interfaceCode = "CC4";
        d.address = 40;
        d.cmd.destAddress = 40;
        d.manufacturerId = "QRV";
        d.softwareRevision = "BV4.10";
        d.productCode = "NR4";
        d.commsRevision = "146";
        d.serialNumber = 123456;
        d.recyclerVersion = "RC4.02";
        d.channelCount = 3;
        d.channelIds[0] = "EU0005A";
        d.channelIds[1] = "EU0010A";
        d.channelIds[2] = "EU0020A";
        // Channel 2 is stored by default, so the second channel row is the one marked "Yes".
        Stored(2);
        // The expected rows read these nine bytes as three three-byte little-endian counts: 5 +
        // 1×256 = 261 stored, then 3 dispensed and 1 to the cashbox.
        recycler.On({26, 0}, DataReply({5, 1, 0, 3, 0, 0, 1, 0, 0}));
        recycler.On({34, 0}, DataReply({2, 0}));
        recycler.On({36, 0}, DataReply({1, 0}));
        recycler.Serve(b.link);
        window = std::make_unique<frmKavelPayout>(b.cct);
        window->InitialiseData(0);
    }
    DeviceRecord& dev() { return b.cct.Devices[0]; }
    // The store reply carries the channel number second; channels count from 1, and 0 means none
    // is set.
    void Stored(uint8_t channel) { recycler.On({24, 0}, DataReply({0, channel})); }

    template <typename W>
    W* Find(const char* name) const {
        W* w = window->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTreeWidget* List() const { return Find<QTreeWidget>("lv1"); }
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        QTreeWidget* lv1 = List();
        for (int i = 0; i < lv1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* it = lv1->topLevelItem(i);
            rows.push_back({it->data(0, Qt::UserRole).toString().toStdString(),
                            it->text(0).toStdString(), it->text(1).toStdString(),
                            it->text(2).toStdString()});
        }
        return rows;
    }
    std::vector<std::string> StoreColumn() const {
        std::vector<std::string> marks;
        for (const Row& r : Rows()) marks.push_back(r.store);
        return marks;
    }
    // The box's plain text has bare line feeds, so each is turned back into a carriage return and
    // line feed before the entries are parsed.
    std::vector<EventEntry> Events() const {
        RecordingBox box;
        box.text = Find<QTextEdit>("rtb1")->toPlainText().toStdString();
        // The box shows the blocks' line ends as plain line ends.
        std::string crlf;
        for (char c : box.text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        box.text = crlf;
        return box.entries();
    }
    void Pick(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }
};

TEST_F(NotePayoutTest, LoadBindsTheDeviceReadsItsStoreAndListsItsChannelsIdentityAndCounts) {
    window->Load();
    EXPECT_EQ(window->windowTitle(), "CC4 Note payout");
    const QTreeWidgetItem* header = List()->headerItem();
    EXPECT_EQ(header->text(0), "Channel");
    EXPECT_EQ(header->text(1), "Channel ID");
    EXPECT_EQ(header->text(2), "Payout store");
    // Load reads the stored channel first, then the three counts, in this order.
    EXPECT_EQ(b.link.requests(),
              (std::vector<SentRequest>{{{24, 0}, "cc_CC4_REQ_VARIABLE_MC"},
                                        {{26, 0}, "cc_REQUEST_TOTAL_COUNT"},
                                        {{34, 0}, "cc_KT37_REQUEST_RC_COUNT"},
                                        {{36, 0}, "cc_KT37_REQUEST_CURRENT_COUNT"}}));
    const std::vector<Row> expected{
        {"CH0", "Channel 1", "EU0005A", ""},
        {"CH1", "Channel 2", "EU0010A", "Yes"},
        {"CH2", "Channel 3", "EU0020A", ""},
        {"", " ", "", ""},
        {"Equip ID", "Equip ID", "Bill Validator", ""},
        {"Manuf ID", "Manuf ID", "QRV", ""},
        {"Software rev", "Software rev", "BV4.10", ""},
        {"Product code", "Product code", "NR4", ""},
        {"Coms rev", "Coms rev", "146", ""},
        {"Serial num", "Serial num", "123456", ""},
        {"RC Version", "RC Version", "RC4.02", ""},
        {"", " ", "", ""},
        {"RC Count", "RC Count", "2", ""},
        {"RC Current Count", "RC Current Count", "1", ""},
        {"Total stored count", "Total stored count", "261", ""},
        {"Dispensed bill count", "Dispensed bill count", "3", ""},
        {"Cashbox bill count", "Cashbox bill count", "1", ""},
    };
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Events(), (std::vector<EventEntry>{{"Payout denomination set at:", "EU0010A"}}));

    // What the polls write reaches this window's labels and counters.
    dev().statusLabel->setText("Idle");
    dev().eventLabel->setText("Stacked");
    b.cct.CreditLabel->setText("5.00");
    b.cct.NotePayoutWindow->SetEventStatus(5, "7");
    EXPECT_EQ(Find<QLabel>("lblStatus_0")->text(), "Idle");
    EXPECT_EQ(Find<QLabel>("lblStatus_1")->text(), "Stacked");
    EXPECT_EQ(Find<QLabel>("lblStatus_2")->text(), "5.00");
    EXPECT_EQ(Find<QLabel>("lblEventStatus_5")->text(), "7");
    const char* headers[] = {"Event count",  "Remain count", "Paid count",
                             "Unpaid count", "Stored count", "Store count"};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(Find<QLabel>(("Label2_" + std::to_string(k)).c_str())->text(), headers[k]);
}

// Stored channels 0 and 4 and above fall outside the three listed channels. Zero reports that none
// is set, and the others report an unknown channel. Neither marks any row.
TEST_F(NotePayoutTest, AStoredChannelTheDeviceDoesNotListIsUnknownAndMarksNoRow) {
    const struct {
        uint8_t stored;
        EventEntry event;
        std::vector<std::string> marks; // the three channel rows
    } cases[] = {
        {0, {"Payout denomination NOT set!", " "}, {"", "", ""}},
        {1, {"Payout denomination set at:", "EU0005A"}, {"Yes", "", ""}},
        {3, {"Payout denomination set at:", "EU0020A"}, {"", "", "Yes"}},
        {4, {"Payout denomination set at:", "unknown channel 4"}, {"", "", ""}},
        {17, {"Payout denomination set at:", "unknown channel 17"}, {"", "", ""}},
        {255, {"Payout denomination set at:", "unknown channel 255"}, {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.stored});
        Stored(c.stored);
        // A fresh window per case makes Load read the store reply just stubbed.
        window = std::make_unique<frmKavelPayout>(b.cct);
        window->InitialiseData(0);
        window->Load();
        EXPECT_EQ(Events(), std::vector<EventEntry>{c.event});
        const std::vector<std::string> marks = StoreColumn();
        ASSERT_GE(marks.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(marks.begin(), marks.begin() + 3), c.marks);
        // The marked-row count in the full store column must equal the case's count, so no
        // identity or count row carries "Yes".
        const long marked = std::count(c.marks.begin(), c.marks.end(), "Yes");
        EXPECT_EQ(std::count(marks.begin(), marks.end(), "Yes"), marked) << "no other row";
    }
}

TEST_F(NotePayoutTest, PayoutFilesTheCountOnlyFromOneToThirty) {
    window->Load();
    auto* count = Find<QLineEdit>("txtPayout");
    auto* spinner = Find<QSpinBox>("UpDown1");
    auto* pay = Find<QPushButton>("bttPayout");
    EXPECT_EQ(pay->text(), "&Payout");
    EXPECT_EQ(count->text(), "1");
    // The spinner and the count box are bound both ways, and the spinner's floor is 1.
    spinner->setValue(30);
    EXPECT_EQ(count->text(), "30");
    pay->click();
    EXPECT_EQ(dev().billsToPay, 30);
    spinner->setValue(0);
    EXPECT_EQ(spinner->value(), 1) << "the spinner cannot go below 1";
    EXPECT_EQ(count->text(), "1");

    const struct {
        const char* typed;
        int16_t filed; // 0: refused
    } cases[] = {{"3", 3},  {"2.5", 2}, {"3.5", 4}, {" 7", 7}, {"0", 0},
                 {"31", 0}, {"-2", 0},  {"abc", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dev().billsToPay = 0;
        count->setText(c.typed);
        pay->click();
        EXPECT_EQ(dev().billsToPay, c.filed);
        if (c.filed == 0) {
            EXPECT_EQ(Events().back(), (EventEntry{"Payout NOT requested",
                                                   "The number of bills must be from 1 to 30"}));
        }
    }
    // The four requests are those sent by Load; Payout and the cashbox button only set fields for
    // the engine to act on.
    EXPECT_EQ(b.link.sent.size(), 4u) << "filed for the engine, nothing sent";

    auto* cashbox = Find<QPushButton>("bttnCashBox");
    EXPECT_EQ(cashbox->text(), "&Bill to cashbox");
    cashbox->click();
    EXPECT_TRUE(dev().billToCashboxRequest);
    EXPECT_EQ(b.link.sent.size(), 4u);
}

TEST_F(NotePayoutTest, StoredChannelChangeRefusedWhileNotesAreHeldAcceptedWhenEmpty) {
    window->Load();
    b.link.sent.clear();

    // A row that is no channel changes nothing.
    Pick(4);
    window->SetStoredDenomination();
    EXPECT_TRUE(b.link.sent.empty());

    // The device refuses: the mark stays on channel 2.
    recycler.On({32, 0, 1}, NakReply());
    Pick(0);
    window->SetStoredDenomination();
    EXPECT_EQ(b.link.requests(), (std::vector<SentRequest>{{{32, 0, 1}, "cc_MOD_VARIABLE_MC"}}));
    EXPECT_EQ(Events().back(),
              (EventEntry{"Payout denomination NOT changed", "Device must be empty!"}));
    EXPECT_EQ(StoreColumn()[1], "Yes");
    EXPECT_EQ(StoreColumn()[0], "");

    // Accepted: read back, and the mark moves.
    b.link.sent.clear();
    recycler.On({32, 0, 3}, DataReply({}));
    // After the device accepts, the store is read back, and the mark follows that read, here
    // channel 3 on row 2.
    Stored(3);
    Pick(2);
    window->SetStoredDenomination();
    EXPECT_EQ(b.link.requests(), (std::vector<SentRequest>{{{32, 0, 3}, "cc_MOD_VARIABLE_MC"},
                                                           {{24, 0}, "cc_CC4_REQ_VARIABLE_MC"}}));
    EXPECT_EQ(Events().back(), (EventEntry{"Payout denomination set at:", "EU0020A"}));
    EXPECT_EQ(StoreColumn()[2], "Yes");
    EXPECT_EQ(StoreColumn()[1], "");

    // No answer: the store and the list stay as they were.
    b.link.sent.clear();
    // No reply gives an operator message naming the command; the earlier mark on row 2 stays.
    recycler.On({32, 0, 1}, std::nullopt);
    Pick(0);
    window->SetStoredDenomination();
    EXPECT_EQ(b.link.sent.size(), 1u);
    EXPECT_EQ(b.op.messages.back().text, "No response to cc_MOD_VARIABLE_MC");
    EXPECT_EQ(StoreColumn()[2], "Yes");
}

TEST_F(NotePayoutTest, AButtonReleasedOverTheListTellsWhetherAChannelRowIsPicked) {
    window->Load();
    window->show();
    QSignalSpy spy(window.get(), &frmKavelPayout::listMouseUp);
    QTreeWidget* lv1 = List();
    // Rows 5 and 13 are identity and count rows, and rows 0 and 1 are channels. The signal's first
    // argument is the button and its third tells whether a channel row was under it.
    const struct {
        int row;
        Qt::MouseButton button;
        bool channelRow;
    } cases[] = {{1, Qt::RightButton, true},
                 {5, Qt::RightButton, false},
                 {13, Qt::LeftButton, false},
                 {0, Qt::LeftButton, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const QRect at = lv1->visualItemRect(lv1->topLevelItem(c.row));
        QTest::mouseClick(lv1->viewport(), c.button, {}, at.center());
        ASSERT_FALSE(spy.isEmpty());
        const QList<QVariant> args = spy.takeLast();
        EXPECT_EQ(args[0].value<Qt::MouseButton>(), c.button);
        EXPECT_EQ(args[2].toBool(), c.channelRow);
    }
}

TEST_F(NotePayoutTest, ADeviceOnAnotherInterfaceIsNotServed) {
    // A device on another interface is not served: Load sends nothing and binds no status label,
    // and neither button files a request.
    dev().interfaceCode = "CCT";
    window->Load();
    EXPECT_TRUE(b.link.sent.empty());
    Find<QPushButton>("bttPayout")->click();
    Find<QPushButton>("bttnCashBox")->click();
    EXPECT_EQ(dev().billsToPay, 0);
    EXPECT_FALSE(dev().billToCashboxRequest);
    EXPECT_EQ(dev().statusLabel, nullptr);
}

} // namespace
} // namespace tellaro::test
