// The configuration dialogs against the simulated bus over the real link
// library: what a dialog writes, the device holds, and a start-up after it
// finds the device so.
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "configuration/frm_kavel_options.h"
#include "configuration/frm_orvex_hopper_options.h"
#include "configuration/frm_set_device_config_options.h"
#include "configuration/frm_set_interface.h"
#include "console_rig.h"
#include "dialog_driver.h"
#include "tests/support/on_modal.h"
#include "tests/support/temp_dir.h"

namespace tellaro::test {
namespace {

using Strings = std::vector<std::string>;

// The simulated bus holds five devices: two Payout entries at addresses 3 and 8, a bill validator
// at 42, and Orvex hopper and payout units at 4 and 6, which use CRC checksums and carry serial
// numbers.
const std::string kBus = R"(
[device]
kind = Payout
address = 3
checksum = 8bit
product_code = OC200
interface = CCT
coin = EU100A
channels = EU:100:0:3:0 EU:200:0:4:68 00:0:1:0:0 a1:200:0:15:0
channel_keys = - 123456:0123456789ABCDEF

[device]
kind = Payout
address = 8
checksum = 8bit
product_code = KV1
interface = CC1
kavel_options = 2:500:7:68

[device]
kind = Bill Validator
address = 42
checksum = 8bit
product_code = BV-7
interface = CC5
bills = 1:EU0005A 2:EU0010A 3:EU0020A
kavel_options = 1:1000:5:0
kavel_notes = 4

[device]
kind = ORVEX_HOPPER
address = 4
checksum = crc
serial = 600004
interface = CC2
denominations = 100:EUR:payout:180
min_payouts = EUR:100
pin = 00000000

[device]
kind = ORVEX_PAYOUT
address = 6
checksum = crc
serial = 610006
interface = CC2
interfaces = CCT CC2
denominations = 500:EUR:payout:40
min_payouts = EUR:500
)";

// Each test starts from a fresh simulated bus and a fresh console start-up, so devices are already
// identified in cct().
struct DialogsOnSim : ::testing::Test {
    TempDir folder;
    std::unique_ptr<ServedBus> bus;
    e2e::Console console;

    void SetUp() override {
        bus = std::make_unique<ServedBus>(kBus);
        ASSERT_TRUE(bus->ok());
        // The bus is reached under the name COM1 inside a temporary folder, so the console's link
        // opens it as a port.
        bus->NameAsCom1(folder.path() / "serialcomm");
        // The console's messages are printed if the start-up fails.
        ASSERT_TRUE(console.Start()) << console.Messages();
    }
    Cct& cct() { return console.cct; }
    // Indexes shift between start-ups, so tests look devices up by address each time; a missing
    // address fails the test and falls back to index 0.
    int16_t IndexAt(uint8_t address) {
        for (std::size_t i = 0; i < cct().Devices.size(); ++i)
            if (cct().Devices[i].address == address) return static_cast<int16_t>(i);
        ADD_FAILURE() << "no device at " << int{address};
        return 0;
    }
};

// The channel list has nine columns, read here row by row as text.
Strings Row(QTreeWidget* list, int r) {
    Strings out;
    for (int c = 0; c < 9; ++c) out.push_back(list->topLevelItem(r)->text(c).toStdString());
    return out;
}

// Only the row the operator edited is rewritten: the others, "Not used" ones
// among them (an id from "0", or a lower-case one the list does not show),
// go back as the hopper gave them.
TEST_F(DialogsOnSim, AChannelTableWrittenIsTheOneReadAfterTheNextStartUp) {
    const int16_t at = IndexAt(3);
    {
        frmOrvexHopperOptions dialog(cct());
        dialog.SetDevice(at);
        dialog.Load();
        dialog.show();
        auto* list = Child<QTreeWidget>(&dialog, "lv1");
        // One row per channel is expected, four in all.
        ASSERT_EQ(list->topLevelItemCount(), 4) << console.Messages();
        EXPECT_EQ(Row(list, 0), (Strings{"EU 1.00", "Virtual Hopper", "3", "None", "Disabled",
                                         "8 bit", "Disabled", "******", "********"}));
        EXPECT_EQ(Row(list, 1), (Strings{"EU 2.00", "Virtual Hopper", "4", "None", "Enabled",
                                         "16 bit", "Enabled", "******", "********"}));
        EXPECT_EQ(list->topLevelItem(2)->text(0), "Not used");
        EXPECT_EQ(list->topLevelItem(3)->text(0), "Not used");
        // Rows that are not in use still carry their keys, so they can be written back unchanged.
        ASSERT_NE(dialog.RowKeys(2), nullptr);
        EXPECT_EQ(dialog.RowKeys(2)->bnv, "123456");
        EXPECT_EQ(dialog.RowKeys(2)->des, "0123456789ABCDEF");
        // The editor changes only row 0: address 9 and level ZTR 1-1.
        OnModal<> editor("frmChangeOrvexHopper", [](QDialog* d) {
            d->findChild<QComboBox*>("cmbAddress")->setEditText("9");
            auto* level = d->findChild<QComboBox*>("cmbSec");
            level->setCurrentIndex(level->findText("ZTR 1-1"));
            d->findChild<QPushButton*>("bttnUpdate")->click();
        });
        DoubleClickRow(list, 0);
        ASSERT_TRUE(editor.ran());
        // Clearing first makes exchanges[0] the write that the set button sends.
        console.link.exchanges.clear();
        Child<QPushButton>(&dialog, "bttnSet")->click();
        EXPECT_EQ(console.op.programEnds, 1) << console.Messages();
    }
    ASSERT_FALSE(console.link.exchanges.empty());
    EXPECT_EQ(console.link.exchanges[0].dest, 3);
    // Worked case: row 0 now has address 9 and options 2; rows 1 to 3 keep addresses 4, 0 and 15
    // and options 68, 0 and 0, as the bus gave them.
    EXPECT_EQ(console.link.exchanges[0].tx, (std::vector<uint8_t>{255, 131, 4,        // count
                                                                  0, 0, 1, 0,         // states
                                                                  9, 4, 0, 15,        // addresses
                                                                  2, 4 | 64, 0, 0})); // options
    // The chosen level and a row's BNV code are also saved in settings keyed by channel value.
    EXPECT_EQ(console.settings.GetSetting(kProductName, "Startup", "SEC100", ""), "2");
    EXPECT_EQ(console.settings.GetSetting(kProductName, "Startup", "BNV200", ""), "123456");

    console.op.messages.clear();
    // A second start-up re-identifies the bus, so the dialog below reads what the device now
    // holds.
    ASSERT_TRUE(console.Start()) << console.Messages();
    frmOrvexHopperOptions again(cct());
    again.SetDevice(IndexAt(3));
    again.Load();
    auto* list = Child<QTreeWidget>(&again, "lv1");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(Row(list, 0), (Strings{"EU 1.00", "Virtual Hopper", "9", "ZTR 1-1", "Disabled",
                                     "8 bit", "Disabled", "******", "********"}));
    EXPECT_EQ(Row(list, 1)[2], "4");
}

// A click released over the cell of row `name` in `column`.
void ClickCell(frmKavelOptions& dialog, const char* name, int column,
               Qt::MouseButton button = Qt::LeftButton) {
    // The click lands 4 pixels inside the column's left edge, on the vertical centre of the only
    // row with that exact name.
    auto* list = Child<QTreeWidget>(&dialog, "lv1");
    const auto rows = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1) << name;
    const QPoint at(list->header()->sectionViewportPosition(column) + 4,
                    list->visualItemRect(rows.front()).center().y());
    // The mouse-up handler is called directly with the button and the point.
    dialog.lv1_MouseUp(button, at);
}

TEST_F(DialogsOnSim, KavelOptionsWrittenAreReadBackAndAModuleHoldingNotesKeepsItsValue) {
    {
        frmKavelOptions dialog(cct());
        dialog.SetPickedDevice(IndexAt(8));
        dialog.Load();
        dialog.show();
        auto* list = Child<QTreeWidget>(&dialog, "lv1");
        // A module without notes shows one value column.
        ASSERT_EQ(list->columnCount(), 2) << console.Messages();
        EXPECT_EQ(Values(list, 1),
                  (Strings{"EU0010A", "7", "None", "16 bit", "Enabled", "******", "********"}));
        // A left click on Address raises it from 7 to 8, and one on Payout security moves None on
        // to Level 1, as the reload below shows.
        ClickCell(dialog, "Address", 1);
        ClickCell(dialog, "Payout security", 1);
        Child<QPushButton>(&dialog, "bttSetChanges")->click();
        // A successful write closes the dialog.
        EXPECT_FALSE(dialog.isVisible()) << console.Messages();
    }
    {
        frmKavelOptions again(cct());
        again.SetPickedDevice(IndexAt(8));
        again.Load();
        EXPECT_EQ(Values(Child<QTreeWidget>(&again, "lv1"), 1),
                  (Strings{"EU0010A", "8", "Level 1", "16 bit", "Enabled", "******", "********"}));
    }

    console.op.messages.clear();
    frmKavelOptions validator(cct());
    validator.SetPickedDevice(IndexAt(42));
    validator.Load();
    validator.show();
    auto* list = Child<QTreeWidget>(&validator, "lv1");
    // The validator holds notes, so its list has four columns.
    ASSERT_EQ(list->columnCount(), 4) << console.Messages();
    EXPECT_EQ(Values(list, 1)[0], "EU0005A");
    EXPECT_EQ(Values(list, 2),
              (Strings{"-", "5", "1000", "None", "8 bit", "Disabled", "******", "********"}));
    // Changing the value while the module holds notes draws a NAK: one message appears and the
    // dialog stays open.
    ClickCell(validator, "Value", 2);
    Child<QPushButton>(&validator, "bttSetChanges")->click();
    ASSERT_EQ(console.op.messages.size(), 1u);
    EXPECT_EQ(console.op.messages[0].text,
              "Device has responded with Not Acknowledge. Please ensure Kavel is empty before "
              "changing payout denomination");
    EXPECT_TRUE(validator.isVisible());
    // A right click on the value comes before the retry, which changes only the checksum and this
    // time closes the dialog.
    ClickCell(validator, "Value", 2, Qt::RightButton);
    ClickCell(validator, "Checksum", 2);
    Child<QPushButton>(&validator, "bttSetChanges")->click();
    EXPECT_FALSE(validator.isVisible()) << console.Messages();
    frmKavelOptions again(cct());
    again.SetPickedDevice(IndexAt(42));
    again.Load();
    // The reload finds the checksum row at 16 bit.
    EXPECT_EQ(Values(Child<QTreeWidget>(&again, "lv1"), 2)[4], "16 bit");
}

TEST_F(DialogsOnSim, AnInterfaceChosenIsTheOneTheNextStartUpFinds) {
    const int16_t at = IndexAt(6);
    EXPECT_EQ(cct().Devices[at].interfaceCode, "CC2");
    frmSetInterface dialog(cct());
    dialog.InitialiseData(at);
    dialog.Load();
    dialog.show();
    auto* list = Child<QTreeWidget>(&dialog, "lv1");
    // Both interfaces the device offers are listed, and the current one, CC2, is selected.
    ASSERT_EQ(Values(list, 0), (Strings{"CCT", "CC2"}));
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->text(0), "CC2");
    // The Yes answer confirms the change, so the double-click ends the program.
    console.op.answer = Answer::Yes;
    DoubleClickRow(list, 0);
    EXPECT_EQ(console.op.programEnds, 1) << console.Messages();
    // At least 2000 ms pass on the console clock before the program ends.
    EXPECT_GE(console.clock.ms, 2000);

    console.op.messages.clear();
    ASSERT_TRUE(console.Start()) << console.Messages();
    // The next start-up identifies the device on CCT.
    EXPECT_EQ(cct().Devices[IndexAt(6)].interfaceCode, "CCT");
}

// A new PIN the hopper took is saved where identification reads it: the next
// start-up enters it, and a stored PIN the hopper refuses is said.
TEST_F(DialogsOnSim, APinChangedIsTheOneTheNextStartUpEnters) {
    // Counts the status lines saying the stored PIN was refused.
    const auto pinRefused = [&] {
        const std::vector<std::string> lines = console.StatusLines();
        return std::count(lines.begin(), lines.end(),
                          " PIN refused: the stored PIN is not the device's");
    };
    EXPECT_EQ(pinRefused(), 0);
    {
        frmSetDeviceConfigOptions dialog(cct());
        dialog.InitialiseData(IndexAt(4));
        dialog.Load();
        dialog.show();
        OnModal<> pin("frmSetPin", [](QDialog* d) {
            d->findChild<QLineEdit*>("txtPinEnter")->setText("1234ABCD");
            d->findChild<QPushButton*>("bttnSet")->click();
        });
        DoubleClickRow(Child<QTreeWidget>(&dialog, "lv1"), 5);
        ASSERT_TRUE(pin.ran());
        Child<QPushButton>(&dialog, "bttnApply")->click();
        EXPECT_EQ(console.op.programEnds, 1) << console.Messages();
    }
    // The new PIN is saved under the key named from the hopper's serial number, 600004.
    EXPECT_EQ(console.settings.GetSetting(kProductName, "StartUp", "PKEY600004", ""), "1234ABCD");

    console.link.exchanges.clear();
    ASSERT_TRUE(console.Start()) << console.Messages();
    // Worked case: "1234ABCD" goes out as its digit pairs in reverse, 0xCD 0xAB 0x34 0x12, in the
    // only header-218 exchange with address 4, and is not NAKed.
    std::vector<std::vector<uint8_t>> entered;
    for (const e2e::Exchange& e : console.ExchangesWith(4))
        if (e.tx.at(0) == 218) {
            entered.push_back(e.tx);
            EXPECT_FALSE(e.nak);
        }
    EXPECT_EQ(entered, (std::vector<std::vector<uint8_t>>{{218, 0xCD, 0xAB, 0x34, 0x12}}));
    EXPECT_EQ(pinRefused(), 0);

    // Putting the old PIN back in settings makes the next start-up enter a PIN the hopper no
    // longer holds, so exactly one refusal line appears.
    console.settings.SaveSetting(kProductName, "StartUp", "PKEY600004", "00000000");
    ASSERT_TRUE(console.Start()) << console.Messages();
    EXPECT_EQ(pinRefused(), 1);
}

} // namespace
} // namespace tellaro::test
