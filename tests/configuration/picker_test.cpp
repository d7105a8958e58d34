/*
 * Checks how a device's mode, kind and product pick a configuration dialog, and how the device
 * picker acts on its rows. DialogFor is tried against a table, and OpenerOf is checked for which
 * dialogs can open. PickerRig adds device records and opens frmSelectConfig in a mode. Each test
 * then double-clicks or presses Enter on a row and uses OnModal to catch the modal dialog by
 * object name. From that it sees which dialog opened, where its packets went, what message was
 * posted and whether the picker is still visible.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "configuration/config_dispatch.h"
#include "configuration/frm_select_config.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/on_modal.h"

namespace tellaro::test {
namespace {

using Strings = std::vector<std::string>;

// Products match case-sensitively: OC200 opens the hopper options but oc200 does not. A validator
// opens the BNV code dialog only as KT0730 and the Kavel options otherwise. In Interface mode the
// product is ignored, four kinds open the selection, and coin acceptors and note payouts open
// nothing.
TEST(DialogFor, TheFirstMatchingLineOfTheModeDecides) {
    using D = ConfigDialog;
    const struct {
        const char* mode;
        const char* kind;
        const char* product;
        D dialog;
    } rows[] = {
        {"Config", "PAYOUT", "OC200", D::HopperChannelOptions},
        {"Config", "PAYOUT", "oc200", D::NotSupported},
        {"Config", "PAYOUT", "KV1", D::KavelOptions},
        {"Config", "PAYOUT", "XY1", D::NotSupported},
        {"Config", "PAYOUT", "OX1", D::NotSupported},
        {"Config", "ORVEX_HOPPER", "", D::ConfigurationOptions},
        {"Config", "ORVEX_PAYOUT", "OP-1", D::ConfigurationOptions},
        {"Config", "BILL VALIDATOR", "KT0730", D::BnvCodeChange},
        {"Config", "BILL VALIDATOR", "BV-7", D::KavelOptions},
        {"Config", "COIN ACCEPTOR", "CA-16", D::NotSupported},
        {"Config", "", "", D::NotSupported},
        {"Interface", "PAYOUT", "XY1", D::InterfaceSelection},
        {"Interface", "ORVEX_HOPPER", "", D::InterfaceSelection},
        {"Interface", "BILL VALIDATOR", "KT0730", D::InterfaceSelection},
        {"Interface", "ORVEX_PAYOUT", "", D::InterfaceSelection},
        {"Interface", "COIN ACCEPTOR", "", D::NotSupported},
        {"Interface", "NOTE PAYOUT", "", D::NotSupported},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.kind + " " + row.product);
        EXPECT_EQ(DialogFor(row.mode, row.kind, row.product), row.dialog);
    }
    // The dialogs of this program; the others are told as not supported.
    EXPECT_NE(OpenerOf(D::ConfigurationOptions), nullptr);
    EXPECT_NE(OpenerOf(D::BnvCodeChange), nullptr);
    EXPECT_NE(OpenerOf(D::InterfaceSelection), nullptr);
    EXPECT_NE(OpenerOf(D::HopperChannelOptions), nullptr);
    EXPECT_NE(OpenerOf(D::KavelOptions), nullptr);
    EXPECT_EQ(OpenerOf(D::NotSupported), nullptr);
}

struct PickerRig {
    Bench b;
    std::unique_ptr<frmSelectConfig> picker;

    // DeviceCount follows the record count, cmd.destAddress equals the address so packets can be
    // traced, and the interface defaults to CCT.
    void Add(const char* kind, const char* product, uint8_t address, const char* iface = "CCT") {
        DeviceRecord d;
        d.kind = kind;
        d.productCode = product;
        d.address = address;
        d.cmd.destAddress = address;
        d.interfaceCode = iface;
        b.cct.Devices.push_back(d);
        b.cct.DeviceCount = static_cast<uint8_t>(b.cct.Devices.size());
    }
    // The mode is set before Load fills the list.
    frmSelectConfig& Open(const char* mode) {
        picker = std::make_unique<frmSelectConfig>(b.cct);
        picker->InitialiseData(0, mode);
        picker->Load();
        picker->show();
        return *picker;
    }
    QTreeWidget* list() { return Child<QTreeWidget>(picker.get(), "lv1"); }
    Strings messages() const {
        Strings out;
        for (const Message& m : b.op.messages) out.push_back(m.text);
        return out;
    }
};

// Of three payouts only OC200 and XY1 are listed; OC300 is left out. Row 1 is the third record,
// and its UserRole value Dev2 carries that record's index in Devices, not the row number.
TEST(DevicePicker, ListsOneOcHopperAndMapsRowsToDevices) {
    PickerRig r;
    r.Add("Payout", "OC200", 3);
    r.Add("Payout", "OC300", 4);
    r.Add("Payout", "XY1", 5);
    r.Open("Config");
    EXPECT_EQ(r.picker->windowTitle(), "Select connected device for configuration");
    QTreeWidget* list = r.list();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), "Device");
    EXPECT_EQ(list->headerItem()->text(1), "Product code");
    EXPECT_EQ(list->headerItem()->text(2), "cct Address");
    EXPECT_EQ(Values(list, 1), (Strings{"OC200", "XY1"}));
    EXPECT_EQ(Values(list, 2), (Strings{"3", "5"}));
    EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toString(), "Dev2");
    // An XY1 payout has no Config dialog, so a message is posted and the picker stays open.
    DoubleClickRow(list, 1);
    EXPECT_EQ(r.messages(), Strings{"Payout configuration not supported"});
    EXPECT_TRUE(r.picker->isVisible()) << "open for another choice";
}

TEST(DevicePicker, EnterOnARowActsAsItsDoubleClick) {
    PickerRig r;
    r.Add("Coin Acceptor", "CA-16", 2);
    r.Add("ORVEX_PAYOUT", "OP-1", 6);
    // With no replies the editor loads nothing, and OnModal rejects it as soon as it runs.
    r.b.link.responder = [](const SentPacket&) { return std::nullopt; };
    r.Open("Config");
    EnterOnRow(r.list(), 0);
    EXPECT_EQ(r.messages(), Strings{"Coin Acceptor configuration not supported"});
    OnModal<> editor("frmSetDeviceConfigOptions", [](QDialog* d) { d->reject(); });
    EnterOnRow(r.list(), 1);
    EXPECT_TRUE(editor.ran()) << "the editor opens for the Orvex row";
    EXPECT_FALSE(r.picker->isVisible());
}

// Neither mode opens anything for these rows. OnModal on kActiveModal catches any modal and
// records its name, so a failure says which dialog opened. A record with an empty kind gives a
// message that starts with a space.
TEST(DevicePicker, RowsWithoutADialogOfThisProgramAreNotSupportedInBothModes) {
    const struct {
        const char* mode;
        const char* kind;
        const char* product;
        const char* message;
    } rows[] = {
        {"Config", "Coin Acceptor", "CA-16", "Coin Acceptor configuration not supported"},
        {"Interface", "Coin Acceptor", "CA-16", "Coin Acceptor configuration not supported"},
        {"Config", "", "", " configuration not supported"},
        {"Config", "Payout", "OX1", "Payout configuration not supported"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.kind + " " + row.product);
        PickerRig r;
        r.Add(row.kind, row.product, 3);
        r.Open(row.mode);
        QString opened;
        OnModal<> dialog(kActiveModal, [&](QDialog* d) {
            opened = d->objectName();
            d->reject();
        });
        DoubleClickRow(r.list(), 0);
        EXPECT_EQ(r.messages(), Strings{row.message});
        EXPECT_FALSE(dialog.ran()) << "opened " << opened.toStdString();
        EXPECT_TRUE(r.picker->isVisible());
    }
}

// OC300 is not listed, so row 1 is the ORVEX_PAYOUT record at 6. The editor's first packet must go
// there, and the picker closes once the editor returns.
TEST(DevicePicker, AnOrvexRowOpensTheEditorForItsDeviceThenThePickerCloses) {
    PickerRig r;
    r.Add("Payout", "OC200", 3);
    r.Add("Payout", "OC300", 4);
    r.Add("ORVEX_PAYOUT", "OP-1", 6);
    r.b.link.responder = [](const SentPacket&) { return std::nullopt; };
    r.Open("Config");
    std::string title;
    OnModal<> editor("frmSetDeviceConfigOptions", [&](QDialog* d) {
        title = d->windowTitle().toStdString();
        d->close();
    });
    DoubleClickRow(r.list(), 1);
    ASSERT_TRUE(editor.ran());
    EXPECT_EQ(title, "ORVEX_PAYOUT configuration options");
    ASSERT_FALSE(r.b.link.sent.empty());
    EXPECT_EQ(r.b.link.sent[0].destAddress, 6) << "row 1 is device 2";
    EXPECT_FALSE(r.picker->isVisible());
}

// In Interface mode row 1 is XY1 at 5. Exactly one packet goes there, no message is posted, and
// the picker closes.
TEST(DevicePicker, AnInterfaceRowOpensTheInterfaceSelectionOfItsDeviceThenThePickerCloses) {
    PickerRig r;
    r.Add("Payout", "OC200", 3);
    r.Add("Payout", "OC300", 4);
    r.Add("Payout", "XY1", 5);
    r.b.link.responder = [](const SentPacket&) { return std::nullopt; };
    r.Open("Interface");
    std::string title;
    OnModal<> selection("frmSetInterface", [&](QDialog* d) {
        title = d->windowTitle().toStdString();
        d->close();
    });
    DoubleClickRow(r.list(), 1);
    ASSERT_TRUE(selection.ran());
    EXPECT_EQ(title, "Set device interface");
    ASSERT_EQ(r.b.link.sent.size(), 1u);
    EXPECT_EQ(r.b.link.sent[0].destAddress, 5) << "row 1 is device 2";
    EXPECT_FALSE(r.picker->isVisible());
    EXPECT_TRUE(r.messages().empty());
}

// A KT0730 on CC1 opens the BNV code dialog, sets ConfigAddress to 40, and leaves the picker open
// behind it.
TEST(DevicePicker, AKT0730RowOpensTheBnvCodeDialogOfTheCC1DeviceAt40AndStaysOpen) {
    PickerRig r;
    r.Add("Payout", "OC200", 3);
    r.Add("Bill Validator", "KT0730", 40, "CC1");
    r.Open("Config");
    OnModal<> bnv("frmSetBNVcctOptions", [](QDialog* d) { d->close(); });
    DoubleClickRow(r.list(), 1);
    ASSERT_TRUE(bnv.ran());
    EXPECT_EQ(r.b.cct.ConfigAddress, 40);
    EXPECT_TRUE(r.picker->isVisible());
    EXPECT_TRUE(r.messages().empty());
}

// The same product on CCT opens the hopper channel options instead. With no reply the picker is
// still showing while they run, and it is hidden only afterwards.
TEST(DevicePicker, AKT0730RowWithoutTheCC1DeviceOpensTheChannelOptionsOfTheDeviceAt40) {
    PickerRig r;
    r.Add("Payout", "OC200", 3);
    r.Add("Bill Validator", "KT0730", 40, "CCT");
    r.b.link.responder = [](const SentPacket&) { return std::nullopt; };
    r.Open("Config");
    bool pickerShown = false;
    OnModal<> options("frmOrvexHopperOptions", [&](QDialog* d) {
        pickerShown = r.picker->isVisible();
        d->close();
    });
    DoubleClickRow(r.list(), 1);
    ASSERT_TRUE(options.ran());
    EXPECT_TRUE(pickerShown) << "a table not read leaves the picker open behind";
    EXPECT_EQ(r.b.cct.ConfigAddress, 40);
    ASSERT_FALSE(r.b.link.sent.empty());
    EXPECT_EQ(r.b.link.sent[0].destAddress, 40);
    EXPECT_FALSE(r.picker->isVisible());
}

// Both a KV1 payout and a BV-7 validator open the Kavel options with no not-supported message, and
// the picker closes.
TEST(DevicePicker, AKV1PayoutAndAValidatorOtherThanKT0730OpenTheKavelOptions) {
    for (const char* product : {"KV1", "BV-7"}) {
        SCOPED_TRACE(product);
        PickerRig r;
        r.Add(product == std::string("KV1") ? "Payout" : "Bill Validator", product, 8, "CC1");
        r.Open("Config");
        OnModal<> kavel("frmKavelOptions", [](QDialog* d) { d->close(); });
        DoubleClickRow(r.list(), 0);
        ASSERT_TRUE(kavel.ran());
        for (const std::string& m : r.messages())
            EXPECT_EQ(m.find("not supported"), std::string::npos) << m;
        EXPECT_FALSE(r.picker->isVisible());
    }
}

// ConfigAddress is preset to 5, yet every packet goes to the OC200 at 3. The table read is
// answered with a single zero byte, and the picker is already hidden while the options dialog
// runs.
TEST(DevicePicker, TheOcRowOpensTheChannelOptionsOfItsOwnHopper) {
    PickerRig r;
    r.Add("Payout", "OC200", 3);
    r.Add("Payout", "XY1", 5); // identified later: ConfigAddress is its
    r.b.cct.ConfigAddress = 5;
    r.b.link.responder = [](const SentPacket& s) -> std::optional<ScriptedReply> {
        if (s.tx.at(0) == 255) return DataReply({0}); // a table of no channels
        return std::nullopt;
    };
    r.Open("Config");
    bool pickerShown = true;
    OnModal<> options("frmOrvexHopperOptions", [&](QDialog* d) {
        pickerShown = r.picker->isVisible();
        d->close();
    });
    DoubleClickRow(r.list(), 0);
    ASSERT_TRUE(options.ran());
    EXPECT_FALSE(pickerShown) << "the picker closes as the table is read";
    ASSERT_FALSE(r.b.link.sent.empty());
    for (const SentPacket& s : r.b.link.sent) EXPECT_EQ(s.destAddress, 3);
    EXPECT_EQ(r.b.link.sent[0].tx, (std::vector<uint8_t>{255, 130}));
}

// With nothing selected, lv1_DblClick posts no message.
TEST(DevicePicker, ADoubleClickWithNoRowSelectedDoesNothing) {
    PickerRig r;
    r.Add("Coin Acceptor", "CA-16", 2);
    r.Open("Config");
    r.list()->clearSelection();
    r.picker->lv1_DblClick();
    EXPECT_TRUE(r.messages().empty());
}

} // namespace
} // namespace tellaro::test
