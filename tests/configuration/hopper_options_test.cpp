/*
 * Exercises the hopper options dialog against a scripted link. On Load the dialog reads a channel
 * table from the device at the picked index, asks for support data per channel, fills one list row
 * per channel and saves per-value settings. A double-click or Enter on a row opens a modal row
 * editor, and Set writes every row back in one packet. HopperRig holds the Bench, the table bytes,
 * a counter of support requests and the reply the write gets, and its responder picks a reply by
 * the packet sent. Each test therefore swaps one piece before calling Open.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "configuration/frm_orvex_hopper_options.h"
#include "dialog_driver.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/on_modal.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// One channel as ChannelTable lays it out. The value is in hundredths and is listed divided by 100
// with two decimals, so 50 appears as "EU 0.50".
struct Channel {
    std::string id;
    uint32_t value;
    uint8_t state, address, options;
};

// A leading count byte, then per channel two id characters, the value as four bytes lowest first,
// and the state, address and option bytes; value 100 gives 100, 0, 0, 0.
Bytes ChannelTable(const std::vector<Channel>& channels) {
    Bytes out{static_cast<uint8_t>(channels.size())};
    for (const Channel& c : channels) {
        out.insert(out.end(), {static_cast<uint8_t>(c.id[0]), static_cast<uint8_t>(c.id[1])});
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(c.value >> (8 * k)));
        out.insert(out.end(), {c.state, c.address, c.options});
    }
    return out;
}

// Request k (from 0) answers trusted at even k: BNV code "k1k2k3" digits
// shown as k 1 k 2 k 3 (low half first), DES key from byte 16 down.
Bytes SupportReply(std::size_t k) {
    // k fills the low half of three BNV bytes and the last byte; for k = 2 the BNV bytes are 0x12,
    // 0x22, 0x32 and BnvText(2) is "212223".
    const uint8_t d = static_cast<uint8_t>(k);
    // Only this byte differs between even and odd requests. Rows asked at odd k show Trusted mode
    // Disabled and have no kept keys.
    const uint8_t trusted = k % 2 == 0 ? 255 : 7;
    return {1,
            101,
            24,
            56,
            8,
            trusted,
            static_cast<uint8_t>(0x10 | d),
            static_cast<uint8_t>(0x20 | d),
            static_cast<uint8_t>(0x30 | d),
            0xEF,
            0xCD,
            0xAB,
            0x89,
            0x67,
            0x45,
            0x23,
            d};
}
std::string BnvText(std::size_t k) {
    const char c = static_cast<char>('0' + k);
    return std::string{c, '1', c, '2', c, '3'};
}
// For k = 0 this gives "0023456789ABCDEF": the last reply byte 0, then 0x23 up to 0xEF read back
// to front.
std::string DesText(std::size_t k) { return "0" + std::to_string(k) + "23456789ABCDEF"; }

// Ten channels, so rows past the eight support requests are covered too. The first entry's bits
// add up as 0x10 | 0x04 | 0x40 = 84, the SEC100 value the first test expects.
const std::vector<Channel> kTable = {
    {"EU", 100, 0, 3, 0x10 | 0x04 | 0x40}, // ZTR 1-2, BNV, CRC; trusted
    {"0X", 200, 0, 4, 0},                  // id from "0": not used
    {"EU", 0, 0, 5, 0},                    // no value: not used
    {"EU", 50, 1, 6, 0x01},                // to the cashbox; Level 1
    {"EU", 20, 0, 7, 0x08},                // DES; trusted
    {"1A", 5, 0, 8, 0},                    // untrusted
    {"ZZ", 7, 0, 9, 0x40},                 // trusted
    {"[X", 9, 0, 10, 0},                   // "[" lies past "Z": not used
    {"EU", 10, 0, 11, 0},                  // the ninth: entry 8 is never asked
    {"EU", 30, 0, 12, 0},                  // a tenth: past the support table
};

struct HopperRig {
    Bench b;
    // Emptying this optional leaves the table read unanswered.
    std::optional<Bytes> table = ChannelTable(kTable);
    // Counts support requests and serves as k for SupportReply, so request order decides which
    // channel gets which keys.
    std::size_t supportAsked = 0;
    // The reply to any other packet, which in these tests is the Set write; nullopt means no
    // reply.
    std::optional<ScriptedReply> writeReply = DataReply({});
    std::unique_ptr<frmOrvexHopperOptions> dialog;

    HopperRig() {
        // Device 1 is a hopper at address 3, and DeviceCount 2 puts index 2 past the devices.
        b.cct.Devices.resize(2);
        b.cct.DeviceCount = 2;
        DeviceRecord& d = b.cct.Devices[1];
        d.kind = "Payout";
        d.productCode = "OC200";
        d.address = 3;
        d.cmd.destAddress = 3;
        // A different address here lets tests see that Set writes to the hopper that was read and
        // moves ConfigAddress to it.
        b.cct.ConfigAddress = 9; // a later hopper's
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            // The table request is matched by its exact bytes; a first byte of 111 marks a support
            // request.
            if (s.tx == Bytes{255, 130})
                return table ? std::optional(DataReply(*table)) : std::nullopt;
            if (s.tx.at(0) == 111) return DataReply(SupportReply(supportAsked++));
            return writeReply;
        };
    }
    // Builds a fresh dialog on each call, so Load runs on new state; SetDevice must come before
    // Load, which sends the requests.
    frmOrvexHopperOptions& Open(int16_t device = 1) {
        dialog = std::make_unique<frmOrvexHopperOptions>(b.cct);
        dialog->SetDevice(device);
        dialog->Load();
        dialog->show();
        return *dialog;
    }
    QTreeWidget* list() { return Child<QTreeWidget>(dialog.get(), "lv1"); }
    Strings row(int r) {
        Strings out;
        for (int c = 0; c < 9; ++c) out.push_back(list()->topLevelItem(r)->text(c).toStdString());
        return out;
    }
    std::string setting(const std::string& key) {
        const auto it = b.settings.values.find(MemorySettings::Key(kProductName, "Startup", key));
        return it == b.settings.values.end() ? "<none>" : it->second;
    }
    void Set() { Child<QPushButton>(dialog.get(), "bttnSet")->click(); }
    Strings messages() const {
        Strings out;
        for (const Message& m : b.op.messages) out.push_back(m.text);
        return out;
    }
};

// Checks the rows, the kept keys, the packets and the saved settings after one Load of the
// ten-channel table.
TEST(HopperChannelOptions, OneRowPerChannelFromTheTableAndEachChannelsSupport) {
    HopperRig r;
    r.Open();
    EXPECT_EQ(r.dialog->windowTitle(), "Orvex Hopper Options");
    // One list entry per table channel, used or not.
    EXPECT_EQ(Values(r.list(), 0).size(), kTable.size());
    const QTreeWidgetItem* header = r.list()->headerItem();
    const Strings headings = {"Denomination",    "State",          "cct Address",
                              "Payout security", "BNV Encryption", "Checksum type",
                              "Trusted mode",    "BNV Key",        "DES Key"};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(header->text(c).toStdString(), headings[c]);
    const Strings notUsed = {"Not used", "", "", "", "", "", "", "", ""};
    const std::vector<Strings> rows = {
        {"EU 1.00", "Virtual Hopper", "3", "ZTR 1-2", "Enabled", "16 bit", "Enabled", "******",
         "********"},
        notUsed,
        notUsed,
        {"EU 0.50", "Route to cashbox", "6", "Level 1", "Disabled", "8 bit", "Disabled", "******",
         "********"},
        {"EU 0.20", "Virtual Hopper", "7", "DES", "Disabled", "8 bit", "Enabled", "******",
         "********"},
        {"1A 0.05", "Virtual Hopper", "8", "None", "Disabled", "8 bit", "Disabled", "******",
         "********"},
        {"ZZ 0.07", "Virtual Hopper", "9", "None", "Disabled", "16 bit", "Enabled", "******",
         "********"},
        notUsed,
        {"EU 0.10", "Virtual Hopper", "11", "None", "Disabled", "8 bit", "Disabled", "******",
         "********"},
        {"EU 0.30", "Virtual Hopper", "12", "None", "Disabled", "8 bit", "Disabled", "******",
         "********"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(r.row(static_cast<int>(i)), rows[i]);
        // Column 0's user data holds "CH" and the 0-based index, while RowKeys counts from 1.
        EXPECT_EQ(r.list()->topLevelItem(static_cast<int>(i))->data(0, Qt::UserRole).toString(),
                  "CH" + QString::number(i));
        const KeptKeys* kept = r.dialog->RowKeys(static_cast<int>(i) + 1);
        const bool trusted = rows[i][6] == "Enabled";
        // Only trusted rows hold kept keys, and those keys come from the support request at the
        // same index.
        ASSERT_EQ(kept != nullptr, trusted);
        if (trusted) {
            EXPECT_EQ(kept->bnv, BnvText(i));
            EXPECT_EQ(kept->des, DesText(i));
        }
    }

    // The table read, then eight support requests to the same hopper; none
    // logged with the packet log off, no message.
    ASSERT_EQ(r.b.link.sent.size(), 9u);
    for (const SentPacket& s : r.b.link.sent) EXPECT_EQ(s.destAddress, 3);
    EXPECT_EQ(r.b.link.sent[0].commandName, "cct_GET_CONFIG_OPTIONS");
    EXPECT_EQ(r.supportAsked, 8u);
    EXPECT_TRUE(r.messages().empty());

    // Each channel's option byte by its value, the keys of trusted channels
    // too (in use or not); two channels of one value write the same keys.
    EXPECT_EQ(r.setting("SEC100"), "84");
    EXPECT_EQ(r.setting("BNV100"), BnvText(0));
    EXPECT_EQ(r.setting("DES100"), DesText(0));
    EXPECT_EQ(r.setting("SEC200"), "0");
    EXPECT_EQ(r.setting("BNV200"), "<none>");
    EXPECT_EQ(r.setting("SEC0"), "0");
    EXPECT_EQ(r.setting("BNV0"), BnvText(2)) << "a channel not in use is saved as well";
    EXPECT_EQ(r.setting("SEC50"), "1");
    EXPECT_EQ(r.setting("DES20"), DesText(4));
    EXPECT_EQ(r.setting("BNV5"), "<none>");
    EXPECT_EQ(r.setting("SEC10"), "0");
    EXPECT_EQ(r.setting("BNV10"), "<none>") << "the ninth channel";
    EXPECT_EQ(r.setting("SEC30"), "0");
    EXPECT_EQ(r.setting("BNV30"), "<none>") << "past the support table";
}

// Three ways to reach no table: an unanswered table read, an index past DeviceCount, and -1. None
// of them fills the list or the settings, and Set and the double-click handler send nothing
// afterwards.
TEST(HopperChannelOptions, WithoutATableTheListIsEmptyAndSetSendsNothing) {
    const struct {
        const char* name;
        int16_t device;
        bool tableAnswered;
        Strings messages;
        std::size_t sent;
    } rows[] = {
        {"no reply to the table", 1, false, {"No response to cct_GET_CONFIG_OPTIONS"}, 1},
        {"no device at the index", 2, true, {}, 0},
        {"no device picked", -1, true, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HopperRig r;
        if (!row.tableAnswered) r.table.reset();
        r.b.link.script.clear();
        // With one retry the unanswered table read is sent once, the count the first row expects.
        r.b.cct.Devices[1].cmd.retries = 1;
        r.Open(row.device);
        EXPECT_EQ(r.list()->topLevelItemCount(), 0);
        EXPECT_EQ(r.list()->columnCount(), 0);
        EXPECT_EQ(r.messages(), row.messages);
        EXPECT_EQ(r.b.link.sent.size(), row.sent);
        EXPECT_TRUE(r.b.settings.values.empty());
        r.Set();
        // Called directly because an empty list has no row to double-click.
        r.dialog->lv1_DblClick();
        EXPECT_EQ(r.b.link.sent.size(), row.sent);
        EXPECT_EQ(r.b.op.programEnds, 0);
    }
}

// The row editor of row `position` (from 1), acted on by `act` once shown.
void EditRow(HopperRig& r, int position, const std::function<void(QDialog*)>& act) {
    OnModal<> editor("frmChangeOrvexHopper", act);
    DoubleClickRow(r.list(), position - 1);
    ASSERT_TRUE(editor.ran());
}

// setCurrentIndex alone does not emit activated, so the signal is raised by hand to run the
// editor's handlers as an operator's pick would.
void Choose(QDialog* d, const char* box, const QString& item) {
    auto* combo = d->findChild<QComboBox*>(box);
    ASSERT_NE(combo, nullptr) << box;
    const int at = combo->findText(item);
    ASSERT_GE(at, 0) << item.toStdString();
    combo->setCurrentIndex(at);
    emit combo->activated(at);
}

// The cashbox route shows Frame2 over the fields, and switching to Virtual Hopper hides it.
// Turning BNV encryption on forces a 16-bit checksum and locks the box; turning it off unlocks the
// box without restoring the old choice. Update writes every field into the row, covered or not.
TEST(HopperChannelRowEditor, TheRouteCoversTheFieldsAndBnvEncryptionHoldsTheCrc) {
    HopperRig r;
    r.Open();
    EditRow(r, 4, [](QDialog* d) { // the cashbox row
        EXPECT_EQ(d->windowTitle(), "Settings for EU 0.50 (Trusted mode Disabled)");
        auto* cover = d->findChild<QWidget*>("Frame2");
        EXPECT_TRUE(cover->isVisible());
        EXPECT_EQ(d->findChild<QComboBox*>("cmbAddress")->currentText(), "6");
        // 256 items, one more than the address picker, so that an unused row's address 0 can be
        // shown.
        EXPECT_EQ(d->findChild<QComboBox*>("cmbAddress")->count(), 256);
        EXPECT_EQ(d->findChild<QComboBox*>("cmbSec")->currentText(), "Level 1");
        EXPECT_EQ(Items(d->findChild<QComboBox*>("cmbSec")), kLevelNames);
        Choose(d, "cmbRoute", "Route to cashbox");
        EXPECT_TRUE(cover->isVisible());
        Choose(d, "cmbRoute", "Virtual Hopper");
        EXPECT_FALSE(cover->isVisible());
        auto* key = d->findChild<QLineEdit*>("txtBNVKey");
        EXPECT_EQ(key->text(), "******");
        // Row 4 is untrusted, so its BNV key box is disabled and both keys are masked.
        EXPECT_FALSE(key->isEnabled());
        EXPECT_EQ(d->findChild<QLineEdit*>("txtDESKey")->text(), "****************");
        auto* checksum = d->findChild<QComboBox*>("cmbChecksum");
        EXPECT_TRUE(checksum->isEnabled());
        Choose(d, "cmbBNVEnc", "Enabled");
        EXPECT_EQ(checksum->currentText(), "16 bit");
        EXPECT_FALSE(checksum->isEnabled());
        Choose(d, "cmbBNVEnc", "Disabled");
        EXPECT_EQ(checksum->currentText(), "16 bit") << "left as it was";
        EXPECT_TRUE(checksum->isEnabled());
        d->findChild<QComboBox*>("cmbAddress")->setEditText("12");
        Choose(d, "cmbSec", "ZTR 1-2");
        Choose(d, "cmbBNVEnc", "Enabled");
        Choose(d, "cmbRoute", "Route to cashbox");
        d->findChild<QPushButton*>("bttnUpdate")->click();
    });
    EXPECT_EQ(r.row(3), (Strings{"EU 0.50", "Route to cashbox", "12", "ZTR 1-2", "Enabled",
                                 "16 bit", "Disabled", "******", "********"}))
        << "fields under the cover are written too";
    // The row stays untrusted, so editing it creates no kept keys.
    EXPECT_EQ(r.dialog->RowKeys(4), nullptr);

    EditRow(r, 1, [](QDialog* d) { // trusted, BNV encryption on
        EXPECT_EQ(d->windowTitle(), "Settings for EU 1.00 (Trusted mode Enabled)");
        EXPECT_FALSE(d->findChild<QWidget*>("Frame2")->isVisible());
        EXPECT_TRUE(d->findChild<QComboBox*>("cmbChecksum")->isEnabled())
            << "the rule does not run before the checksum box is filled";
        auto* bnv = d->findChild<QLineEdit*>("txtBNVKey");
        EXPECT_TRUE(bnv->isEnabled());
        EXPECT_EQ(bnv->text().toStdString(), BnvText(0));
        EXPECT_EQ(d->findChild<QLineEdit*>("txtDESKey")->text().toStdString(), DesText(0));
        bnv->setText("ABCDEF");
        d->findChild<QLineEdit*>("txtDESKey")->setText("FEDCBA9876543210");
        // The combo is editable, so it takes text outside its items.
        d->findChild<QComboBox*>("cmbSec")->setEditText("Top secret");
        d->findChild<QPushButton*>("bttnUpdate")->click();
    });
    EXPECT_EQ(r.row(0)[3], "Top secret") << "typed text is written as it stands";
    EXPECT_EQ(r.dialog->RowKeys(1)->bnv, "ABCDEF");
    EXPECT_EQ(r.dialog->RowKeys(1)->des, "FEDCBA9876543210");

    EditRow(r, 2, [](QDialog* d) { // not used
        // An unused row has an empty trust field, so the title ends in a blank.
        EXPECT_EQ(d->windowTitle(), "Settings for Not used (Trusted mode )");
        EXPECT_EQ(d->findChild<QComboBox*>("cmbRoute")->currentText(), "");
        EXPECT_EQ(d->findChild<QComboBox*>("cmbAddress")->currentText(), "0");
        EXPECT_EQ(d->findChild<QComboBox*>("cmbSec")->currentText(), "");
        EXPECT_EQ(d->findChild<QLineEdit*>("txtBNVKey")->text(), "");
        // Enabled of its own; the cover of a row without a route disables it.
        auto* bnv = d->findChild<QLineEdit*>("txtBNVKey");
        EXPECT_TRUE(bnv->isEnabledTo(bnv->parentWidget()));
        d->findChild<QPushButton*>("btnCancel")->click();
    });
    EXPECT_EQ(r.row(1)[1], "") << "cancel leaves the row";
    EXPECT_TRUE(r.b.settings.values.count(MemorySettings::Key(kProductName, "Startup", "BNV100")));
    EXPECT_EQ(r.setting("BNV100"), BnvText(0)) << "the editor saves nothing";
}

// Enter opens the same editor as a double-click; rejecting it sends nothing more and leaves the
// options dialog open.
TEST(HopperChannelOptions, EnterOnARowOpensItsEditorAndNeverSetsTheChanges) {
    HopperRig r;
    r.Open();
    // Counts the Load packets so that anything Enter sends would show.
    const std::size_t loaded = r.b.link.sent.size();
    QString title;
    OnModal<> editor("frmChangeOrvexHopper", [&](QDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    EnterOnRow(r.list(), 3);
    EXPECT_TRUE(editor.ran());
    EXPECT_EQ(title, "Settings for EU 0.50 (Trusted mode Disabled)");
    EXPECT_EQ(r.b.link.sent.size(), loaded) << "the hopper is not rewritten";
    EXPECT_TRUE(r.messages().empty());
    EXPECT_EQ(r.b.op.programEnds, 0);
    EXPECT_TRUE(r.dialog->isVisible());
}

// Every field the cover hides, tried with the Tab key and typed into.
TEST(HopperChannelRowEditor, TheKeyboardReachesNoFieldUnderTheCover) {
    HopperRig r;
    r.Open();
    EditRow(r, 4, [](QDialog* d) { // the cashbox row: covered
        ASSERT_TRUE(d->findChild<QWidget*>("Frame2")->isVisible());
        // Every editable field under the cover is disabled.
        for (const char* name :
             {"cmbAddress", "cmbSec", "cmbBNVEnc", "cmbChecksum", "txtBNVKey", "txtDESKey"})
            EXPECT_FALSE(d->findChild<QWidget*>(name)->isEnabled()) << name;
        auto* route = d->findChild<QComboBox*>("cmbRoute");
        route->setFocus();
        // Eight Tab presses, each followed by typing "99" wherever focus lands. The route combo,
        // widgets inside it and buttons are skipped, since typing there would change the route or
        // press a button.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
            QWidget* at = d->focusWidget();
            ASSERT_NE(at, nullptr);
            if (at == route || at->parentWidget() == route) continue;
            if (qobject_cast<QPushButton*>(at)) continue;
            QTest::keyClicks(at, "99");
        }
        EXPECT_EQ(route->currentText(), "Route to cashbox");
        d->findChild<QPushButton*>("bttnUpdate")->click();
    });
    EXPECT_EQ(r.row(3), (Strings{"EU 0.50", "Route to cashbox", "6", "Level 1", "Disabled", "8 bit",
                                 "Disabled", "******", "********"}))
        << "typing changed nothing under the cover";
}

// Rows 1 and 5 are edited before Set, which sends one write holding the count, then all states,
// all addresses and all option bytes. Only a plain reply ends the program, closes the link, hides
// the dialog and saves the settings again. A NAK or silence leaves all of that undone and says
// why.
TEST(HopperChannelOptions, SetChangesWritesTheRowsAndEndsOnlyWhenTheHopperTookThem) {
    const struct {
        const char* name;
        std::optional<ScriptedReply> reply;
        std::string message;
        bool ends;
    } rows[] = {
        {"taken", DataReply({}),
         "Options have now been saved into the devices. Please power cycle the unit for the "
         "changes to take effect.",
         true},
        {"refused", NakReply(), "The device refused the options: they were not saved", false},
        {"no reply", std::nullopt,
         "No response to cct_SET_CONFIG_OPTIONS: the options were not saved", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HopperRig r;
        r.writeReply = row.reply;
        r.Open();
        EditRow(r, 1, [](QDialog* d) {
            Choose(d, "cmbRoute", "Route to cashbox");
            d->findChild<QComboBox*>("cmbAddress")->setEditText("12");
            d->findChild<QPushButton*>("bttnUpdate")->click();
        });
        EditRow(r, 5, [](QDialog* d) {
            Choose(d, "cmbBNVEnc", "Enabled");
            d->findChild<QPushButton*>("bttnUpdate")->click();
        });
        r.b.link.sent.clear();
        r.Set();
        ASSERT_FALSE(r.b.link.sent.empty());
        const SentPacket& w = r.b.link.sent[0];
        // Row 5's option byte goes from 0x08 to 76. Turning BNV encryption on adds 0x04 and forces
        // the 16-bit checksum, the 0x40 bit that lists "16 bit" for the ZZ row: 8 + 4 + 64 = 76.
        // Row 1 keeps 84 but takes state 1 and address 12.
        EXPECT_EQ(w.tx, (Bytes{255, 131, 10, 1, 0,  0, 1,  0,  0,  0,  0, 0, 0, // states
                               12,  4,   5,  6, 7,  8, 9,  10, 11, 12,          // addresses
                               84,  0,   0,  1, 76, 0, 64, 0,  0,  0}))         // option bytes
            << "rows left alone, used or not, go back as the hopper gave them";
        EXPECT_EQ(w.destAddress, 3) << "the hopper that was read, not ConfigAddress's";
        EXPECT_EQ(r.b.cct.ConfigAddress, 3);
        EXPECT_EQ(r.messages(), Strings{row.message});
        EXPECT_EQ(r.b.op.programEnds, row.ends ? 1 : 0);
        EXPECT_EQ(r.b.link.closes, row.ends ? 1 : 0);
        EXPECT_EQ(r.dialog->isVisible(), !row.ends);
        EXPECT_EQ(r.setting("SEC20"), row.ends ? "76" : "8") << "saved again once taken";
    }
}

// Each address, typed into the editor for the "1A 0.05" row, is taken by Update but stopped by
// Set, which names the channel and sends nothing.
TEST(HopperChannelOptions, AnAddressAChannelCannotTakeIsRefusedAndNothingIsSent) {
    for (const char* address : {"300", "-5", "0", ""}) {
        SCOPED_TRACE(address);
        HopperRig r;
        r.Open();
        EditRow(r, 6, [&](QDialog* d) {
            d->findChild<QComboBox*>("cmbAddress")->setEditText(address);
            d->findChild<QPushButton*>("bttnUpdate")->click();
        });
        r.b.link.sent.clear();
        r.Set();
        EXPECT_TRUE(r.b.link.sent.empty());
        EXPECT_EQ(r.messages(), Strings{"The ccTalk address of 1A 0.05 must be 1 to 255"});
        EXPECT_EQ(r.b.op.programEnds, 0);
    }
}

} // namespace
} // namespace tellaro::test
