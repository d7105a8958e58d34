// Configuring the devices of a simulated bus over the real link library, as
// the operator does it: from the device picker and from a device window's
// popup menu, through the dialogs' own controls. What a device was given is
// seen at the next start-up: where and how it answers, the level it pays at,
// the code it speaks under, the options it reports.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "cctalk/constants.h"
#include "cctalk/payout.h"
#include "console/mdi_form1.h"
#include "operations/frm_orvex_device.h"
#include "tests/configuration/dialog_driver.h"
#include "tests/soak/soak_rig.h"
#include "tests/support/on_modal.h"
#include "window_fixture.h"

namespace tellaro::test {
namespace {

// Their codes, keys and PINs are the installation's defaults.
constexpr const char* kBus = R"(
[device]
kind = Coin Acceptor
address = 2
checksum = 8bit
product_code = CA-16
interface = CCT
coins = 1:EU010A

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
denominations = 100:EUR:payout:180 200:EUR:payout:120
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

[device]
kind = Bill Validator
address = 40
checksum = crc+bnv
bnv_code = 123456
manufacturer = KVL
product_code = KT0730
interface = CC1
bills = 1:EU0005A 2:EU0010A
)";

// The bound in milliseconds that WaitOn waits for a condition.
constexpr int kWaitMs = 10000;
constexpr uint8_t kHopperSerial[] = {0xC4, 0x27, 0x09}; // 600004, lowest byte first

// Each test gets a fresh simulated bus named as COM1 in its own folder; console holds the shared
// device table, the link, the settings and the operator messages.
struct ConfigurationOnSim : ::testing::Test {
    std::unique_ptr<ServedBus> served;
    TempDir folder;
    soak::Console console;
    std::unique_ptr<MDIForm1> form;

    void SetUp() override {
        served = std::make_unique<ServedBus>(kBus);
        ASSERT_TRUE(served->ok());
        served->NameAsCom1(folder.path() / "serialcomm");
    }
    void TearDown() override {
        // A test left in the running state is halted, so no test ends with the system running.
        if (form && console.cct.RunFlag) Action("Halt")->trigger();
    }
    // A program run: a new main window loads its settings and starts up.
    void StartUp() {
        // The old window is destroyed first and SystemStarted is cleared, so the ASSERT checks
        // this start-up and not the one before.
        form.reset();
        console.cct.SystemStarted = false;
        form = std::make_unique<MDIForm1>(console.cct, folder.str());
        // The packet log must point at the new window, because the old one was just destroyed.
        console.cct.env.packetLog = form.get();
        form->show();
        Action("StartSystem")->trigger();
        ASSERT_TRUE(console.cct.SystemStarted) << console.Messages();
    }
    QAction* Action(const char* name) const {
        QAction* a = form->findChild<QAction*>(name);
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // The record of the first device of `kind`, or null.
    DeviceRecord* Device(std::string_view kind) {
        // Only the first DeviceCount records are searched, not the whole Devices array.
        for (std::size_t i = 0; i < console.cct.DeviceCount; ++i)
            if (console.cct.Devices[i].kind == kind) return &console.cct.Devices[i];
        return nullptr;
    }
    frmOrvexDevice* Window(std::string_view kind) const {
        for (frmOrvexDevice* w : form->findChildren<frmOrvexDevice*>())
            if (w->Device() && w->Device()->kind == kind) return w;
        return nullptr;
    }
    // Finds the row by the key stored as UserRole data in column 0, not by its shown text; returns
    // an empty string when no row has the key.
    static QString Cell(frmOrvexDevice* w, const char* key, int column) {
        auto* list = w->findChild<QTreeWidget*>("lv1");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toString() == key)
                return list->topLevelItem(i)->text(column);
        return {};
    }
    // Right-clicks the list of `w`, then picks the menu item `item`.
    void PickFromWindow(frmOrvexDevice* w, const char* item) {
        auto* list = w->findChild<QTreeWidget*>("lv1");
        // The right-click opens the popup menu, which is then hidden so the test triggers the item
        // itself, after checking it is enabled.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                          list->visualItemRect(list->topLevelItem(0)).center());
        form->findChild<QMenu*>("mnuOrvexSystem")->hide();
        ASSERT_TRUE(Action(item)->isEnabled()) << item;
        Action(item)->trigger();
    }
    // Opens the picker in mode "Config" and double-clicks the row of
    // `kind`; `act` runs on the dialog `dialog` that row opens. Whether the
    // picker was still open afterwards is the result.
    bool PickFromPicker(std::string_view kind, const char* dialog,
                        std::function<void(QDialog*)> act, bool* reached = nullptr) {
        bool pickerOpen = false, ran = false;
        OnModal<> picker("frmSelectConfig", [&](QDialog* p) {
            auto* lv1 = p->findChild<QTreeWidget*>("lv1");
            int row = -1;
            // The loop keeps the last row whose kind matches.
            for (int i = 0; i < lv1->topLevelItemCount(); ++i)
                if (lv1->topLevelItem(i)->text(0).toStdString() == kind) row = i;
            ASSERT_GE(row, 0) << kind;
            // act may be empty: when the row opens no dialog, as for the coin acceptor,
            // opened.ran() stays false.
            OnModal<> opened(dialog, act);
            DoubleClickRow(lv1, row);
            ran = opened.ran();
            // Read before reject, so the result tells whether the row's own action closed the
            // picker.
            pickerOpen = p->isVisible();
            p->reject();
        });
        Action("mnuHopperOptions")->trigger();
        EXPECT_TRUE(picker.ran());
        if (reached) *reached = ran;
        return pickerOpen;
    }
    // The transmitted bytes of every command with header `header` from here on.
    std::shared_ptr<std::vector<std::vector<uint8_t>>> Capture(uint8_t header) {
        // The list is shared between the handler and the caller and stays alive after the handler
        // is dropped; setting onExchange replaces any earlier handler, and the caller clears it to
        // stop capturing.
        auto seen = std::make_shared<std::vector<std::vector<uint8_t>>>();
        console.link.onExchange = [seen, header](const CctCommand& c) {
            if (c.txLength > 0 && c.txData[0] == header)
                seen->emplace_back(c.txData, c.txData + c.txLength);
        };
        return seen;
    }
    std::string Saved(std::string_view section, std::string_view key) {
        return console.settings.GetSetting(kProductName, section, key, "<none>");
    }
};

bool WaitOn(const std::function<bool()>& done) { return WaitFor(done, kWaitMs); }

TEST_F(ConfigurationOnSim, EachKindPickedReachesItsDialog) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    struct Case {
        const char* kind;
        const char* dialog;
        const char* caption;
        int rows; // of the editor's list
        bool pickerStays;
    };
    // The Orvex editors close the picker behind them while the BNV dialog leaves it open; the
    // editors list 11 and 9 rows.
    const Case cases[] = {
        {"ORVEX_HOPPER", "frmSetDeviceConfigOptions", "ORVEX_HOPPER configuration options", 11,
         false},
        {"ORVEX_PAYOUT", "frmSetDeviceConfigOptions", "ORVEX_PAYOUT configuration options", 9,
         false},
        {"Bill Validator", "frmSetBNVcctOptions", "Set BNV cctalk options", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bool reached = false;
        const bool stays = PickFromPicker(
            c.kind, c.dialog,
            [&](QDialog* d) {
                EXPECT_EQ(d->windowTitle(), c.caption);
                if (c.rows >= 0)
                    EXPECT_EQ(d->findChild<QTreeWidget*>("lv1")->topLevelItemCount(), c.rows);
                else
                    EXPECT_EQ(d->findChild<QLineEdit*>("txtKey")->text(), "123456");
                d->reject();
            },
            &reached);
        EXPECT_TRUE(reached);
        EXPECT_EQ(stays, c.pickerStays);
    }
    // The editor read the hopper's own block: its address, CRC, no level.
    OnModal<> check("frmSetDeviceConfigOptions", [](QDialog* d) {
        // One value per row of the hopper's 11-row editor, starting with address 4 and its 16-bit
        // CRC.
        EXPECT_EQ(
            Values(d->findChild<QTreeWidget*>("lv1")),
            (std::vector<std::string>{"4", "16 bit", "None", "Disabled", "", " ", "", "Disabled",
                                      "", "Key not available in disabled trusted mode",
                                      "Key not available in disabled trusted mode"}));
        d->reject();
    });
    ASSERT_NO_FATAL_FAILURE(PickFromWindow(Window("ORVEX_HOPPER"), "mnuSetDeviceConfig"));
    EXPECT_TRUE(check.ran());

    bool reached = true;
    // The coin acceptor opens no dialog: it gives one message and the picker stays open.
    EXPECT_TRUE(PickFromPicker("Coin Acceptor", "frmSetDeviceConfigOptions", {}, &reached));
    EXPECT_FALSE(reached);
    EXPECT_EQ(console.Messages(), "Coin Acceptor configuration not supported\n");
    EXPECT_FALSE(console.op.endRequested) << "nothing was applied";
}

TEST_F(ConfigurationOnSim, ANewAddressAndChecksumHoldFromTheNextStartUp) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    // The block as read, and as written back.
    std::vector<uint8_t> read, written;
    console.link.onExchange = [&](const CctCommand& c) {
        // Under header 255, a second byte of 130 marks the block read, kept from the reply, and
        // 131 the block written, kept without the two bytes before the data.
        if (c.txData[0] != 255) return;
        if (c.txData[1] == 130) read.assign(c.rxData, c.rxData + c.rxLength);
        if (c.txData[1] == 131) written.assign(c.txData + 2, c.txData + c.txLength);
    };
    OnModal<> editor("frmSetDeviceConfigOptions", [](QDialog* d) {
        auto* lv1 = d->findChild<QTreeWidget*>("lv1");
        OnModal<> address("frmSetAddress", [](QDialog* a) {
            emit a->findChild<QComboBox*>("Combo1")->activated(8); // "9"
            a->close();
        });
        DoubleClickRow(lv1, 0);
        EXPECT_TRUE(address.ran());
        // A double-click steps the checksum row to its next value.
        DoubleClickRow(lv1, 1); // "16 bit" to "8 bit"
        EXPECT_EQ(Values(lv1)[0], "9");
        EXPECT_EQ(Values(lv1)[1], "8 bit");
        d->findChild<QPushButton*>("bttnApply")->click();
    });
    ASSERT_NO_FATAL_FAILURE(PickFromWindow(Window("ORVEX_HOPPER"), "mnuSetDeviceConfig"));
    ASSERT_TRUE(editor.ran());
    // Applying asks the program to end; the settings take effect when StartUp builds a new window.
    EXPECT_TRUE(console.op.endRequested);
    console.link.onExchange = nullptr;
    ASSERT_EQ(read.size(), 64u);
    ASSERT_EQ(written.size(), 64u);
    // Byte 16 holds the address and byte 56 the value the comment below sets to 0; the block is 64
    // bytes each way.
    EXPECT_EQ(read[16], 4);
    EXPECT_EQ(read[56], 0x40);
    std::vector<uint8_t> expected = read;
    expected[16] = 9;
    expected[56] = 0; // no level, 8-bit checksum, no BNV encryption
    EXPECT_EQ(written, expected) << "the other bytes go back as they were read";

    // At the next start-up, the hopper answers at 9 under the 8-bit checksum and keeps its serial
    // number.
    ASSERT_NO_FATAL_FAILURE(StartUp());
    DeviceRecord* hopper = Device(kind::OrvexHopper);
    ASSERT_NE(hopper, nullptr) << console.Messages();
    EXPECT_EQ(hopper->address, 9);
    EXPECT_EQ(hopper->cmd.checksumType, 0) << "8-bit checksum";
    EXPECT_EQ(hopper->serialNumber, 600004);
    frmOrvexDevice* w = Window(kind::OrvexHopper);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(),
              "ORVEX_HOPPER ccTalk Address 9 running CC2 (ccTalk Quorvane Orvex Payout interface)");
    // Row D0 still shows the 180 given to the hopper's first denomination in kBus.
    EXPECT_EQ(Cell(w, "D0", 2), "180");
}

TEST_F(ConfigurationOnSim, ANewPayoutLevelPaysFromTheNextStartUpWithTheHostOptionsToMatch) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    bool reached = false;
    PickFromPicker(
        "ORVEX_HOPPER", "frmSetDeviceConfigOptions",
        [](QDialog* d) {
            auto* lv1 = d->findChild<QTreeWidget*>("lv1");
            // The third row steps from None to Level 1.
            DoubleClickRow(lv1, 2); // "None" to "Level 1"
            EXPECT_EQ(Values(lv1)[2], "Level 1");
            d->findChild<QPushButton*>("bttnApply")->click();
        },
        &reached);
    ASSERT_TRUE(reached);
    ASSERT_TRUE(console.op.endRequested);

    // The host's own options: the Orvex devices' level and one currency.
    OnModal<> host("frmHostOptions", [](QDialog* d) {
        d->findChild<QComboBox*>("cmbOrvexHopper")->setCurrentText("Level 1");
        d->findChild<QCheckBox*>("chkDisableCC2MultiCurrency")->setChecked(true);
        d->findChild<QPushButton*>("bttnOK")->click();
    });
    Action("mnuHostOptions")->trigger();
    ASSERT_TRUE(host.ran());

    ASSERT_NO_FATAL_FAILURE(StartUp());
    EXPECT_TRUE(console.cct.SingleCurrency);
    DeviceRecord* hopper = Device(kind::OrvexHopper);
    ASSERT_NE(hopper, nullptr);
    EXPECT_EQ(hopper->securityLevel, level::Level1);
    // After this start-up the payout at 6 reports Level 1 as well, though only the hopper's block
    // was edited.
    EXPECT_EQ(Device(kind::OrvexPayout)->securityLevel, level::Level1);
    OnModal<> shown("frmHostOptions", [](QDialog* d) {
        EXPECT_EQ(d->findChild<QComboBox*>("cmbOrvexHopper")->currentText(), "Level 1");
        EXPECT_EQ(d->findChild<QComboBox*>("cmbPayout")->currentText(), "None");
        EXPECT_TRUE(d->findChild<QCheckBox*>("chkDisableCC2MultiCurrency")->isChecked());
        EXPECT_EQ(d->findChild<QLineEdit*>("txtBNV")->text(), "123456");
        EXPECT_EQ(d->findChild<QLineEdit*>("txtDES")->text(), "0123456789ABCDEF");
        d->reject();
    });
    Action("mnuHostOptions")->trigger();
    EXPECT_TRUE(shown.ran());

    frmOrvexDevice* w = Window(kind::OrvexHopper);
    ASSERT_NE(w, nullptr);
    Action("Run")->trigger();
    ASSERT_TRUE(console.cct.RunFlag);
    // The CC2 currency option gives the payout its currency.
    const auto payouts = Capture(39);
    OnModal<> value("frmValue", [](QDialog* d) {
        d->findChild<QLineEdit*>("txtVal")->setText("2");
        d->findChild<QPushButton*>("bttnSet")->click();
    });
    ASSERT_NO_FATAL_FAILURE(PickFromWindow(w, "mnuPayoutValue"));
    ASSERT_TRUE(value.ran());
    // 418.00 is 420.00 (180 of 100 and 120 of 200 in kBus, taken as hundredths) less the 2.00
    // paid.
    EXPECT_TRUE(WaitOn([&] { return Cell(w, "DeviceTotal", 2) == "418.00"; }))
        << Cell(w, "DeviceTotal", 2).toStdString()
        << w->findChild<QTextEdit*>("rtb1")->toPlainText().toStdString();
    console.link.onExchange = nullptr;
    ASSERT_EQ(payouts->size(), 1u) << "sent once";
    // The value 2 goes as 200 in four bytes, lowest first, after the hopper's serial number and
    // before the currency letters.
    EXPECT_EQ(payouts->at(0), (std::vector<uint8_t>{39, kHopperSerial[0], kHopperSerial[1],
                                                    kHopperSerial[2], 200, 0, 0, 0, 'E', 'U', 'R'}))
        << "the serial number first, then the value and its currency";
}

TEST_F(ConfigurationOnSim, APinRefusedIsNotSavedAndPayoutOptionsAreWrittenAndReadBack) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    frmOrvexDevice* w = Window(kind::OrvexHopper);
    ASSERT_NE(w, nullptr);
    // The hopper starts with the motor speed read from kBus's payout_options.
    ASSERT_EQ(Cell(w, "Motor speed", 1), "Low");
    const auto sent = std::make_shared<std::vector<uint8_t>>(); // headers
    // Every header sent while the options dialog is used is recorded, in order.
    console.link.onExchange = [sent](const CctCommand& c) { sent->push_back(c.txData[0]); };
    bool refusedShown = false;
    OnModal<> options("frmSetDeviceOptions", [&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "ORVEX_HOPPER options");
        EXPECT_TRUE(d->findChild<QRadioButton*>("opPayMode_1")->isChecked());
        EXPECT_TRUE(d->findChild<QRadioButton*>("opLevel_1")->isChecked());
        EXPECT_TRUE(d->findChild<QRadioButton*>("opSpeed_0")->isChecked());
        auto* pin = d->findChild<QLineEdit*>("txtPin");
        EXPECT_EQ(pin->text(), "00000000");
        d->findChild<QRadioButton*>("opSpeed_1")->setChecked(true);
        pin->setText("11111111");
        d->findChild<QPushButton*>("bttnSet")->click();
        // After the refused PIN the dialog stays open, shows one message and saves nothing under
        // PKEY plus the serial number.
        refusedShown = d->isVisible();
        EXPECT_EQ(console.Messages(), "PIN refused by the device, not saved\n");
        EXPECT_EQ(Saved("StartUp", "PKEY600004"), "<none>");
        pin->setText("00000000");
        d->findChild<QPushButton*>("bttnSet")->click();
        EXPECT_FALSE(d->isVisible());
    });
    ASSERT_NO_FATAL_FAILURE(PickFromWindow(w, "mnuSetOptions"));
    ASSERT_TRUE(options.ran());
    console.link.onExchange = nullptr;
    EXPECT_TRUE(refusedShown) << "the dialog stays open after the refusal";
    // Two PIN attempts each send header 218; headers 30 and 31 follow only after the second
    // attempt is accepted.
    EXPECT_EQ(*sent, (std::vector<uint8_t>{218, 218, 30, 31}));
    EXPECT_EQ(Saved("StartUp", "PKEY600004"), "00000000");
    // The record holds the options as read back from the device after writing them.
    EXPECT_EQ(Device(kind::OrvexHopper)->payoutOptions1, 0x07);
    EXPECT_EQ(Cell(w, "Motor speed", 1), "High") << "the window shows what was read back";

    ASSERT_NO_FATAL_FAILURE(StartUp());
    w = Window(kind::OrvexHopper);
    ASSERT_NE(w, nullptr);
    // The options persist in the device across a new start-up.
    EXPECT_EQ(Cell(w, "Motor speed", 1), "High") << "the device keeps them";
    EXPECT_EQ(Cell(w, "Pay mode", 1), "Free");
}

TEST_F(ConfigurationOnSim, ABnvCodeChangedAndSavedIsTheOneTheValidatorIsFoundUnder) {
    ASSERT_NO_FATAL_FAILURE(StartUp());
    ASSERT_EQ(Device(kind::BillValidator)->address, 40);
    bool reached = false;
    const bool stays = PickFromPicker(
        "Bill Validator", "frmSetBNVcctOptions",
        [&](QDialog* d) {
            d->findChild<QLineEdit*>("txtKey")->setText("654321");
            // Setting the key closes the dialog; the picker behind it stays open, and the key is
            // saved under BKEY in section "Startup".
            d->findChild<QPushButton*>("bttnSetBNVKey")->click();
            EXPECT_FALSE(d->isVisible());
        },
        &reached);
    ASSERT_TRUE(reached);
    EXPECT_TRUE(stays);
    EXPECT_EQ(console.Messages(), "New key set and saved ok\n");
    EXPECT_EQ(Saved("Startup", "BKEY"), "654321");

    ASSERT_NO_FATAL_FAILURE(StartUp());
    DeviceRecord* validator = Device(kind::BillValidator);
    // At the next start-up the validator is found again at 40 with BNV encryption on and the new
    // key.
    ASSERT_NE(validator, nullptr) << "found under the new code";
    EXPECT_EQ(validator->address, 40);
    EXPECT_EQ(validator->cmd.bnvEncryption, 1);
    EXPECT_EQ(validator->bnvKeyText, "654321");
    EXPECT_EQ(validator->productCode, "KT0730");
}

} // namespace
} // namespace tellaro::test
