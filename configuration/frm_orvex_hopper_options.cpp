/*
 * Reads one hopper's channel table and the channels' encryption support, and shows each channel as
 * a row. Alongside the rows it keeps two arrays indexed by row: the text of columns 1 to 5 as
 * filled, and the keys of trusted channels. Rows are changed through a separate editor opened by a
 * double-click, which reaches rows and keys through the ChannelRows overrides by 1-based position.
 * Set Changes turns only the changed rows back into table_ and writes the table to the hopper. On
 * an accepted reply it saves the settings and ends the program. SetDevice must come before Load,
 * and Load before Set Changes.
 */
#include "frm_orvex_hopper_options.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "cctalk/command_bytes.h"
#include "cctalk/conversions.h"
#include "cctalk/payout.h"
#include "cctalk/program_end.h"
#include "cctalk/text_format.h"
#include "frm_change_orvex_hopper.h"
#include "product_settings.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// Only this trustedMode value counts as trusted here. It enables the Trusted mode column and makes
// the channel's keys kept and saved.
constexpr uint8_t kFullTrust = 255;
const QString kNotUsed = "Not used";
const QString kEnabled = "Enabled";

struct ListColumn {
    const char* heading;
    int width; // twips
};

// The order fixes the column indexes used below: 0 denomination, 1 state, 2 address, 3 level, 4
// encryption, 5 checksum, 6 trust, and 7 and 8 the key masks.
constexpr ListColumn kColumns[] = {
    {"Denomination", 1000},    {"State", 1800},          {"cct Address", 1000},
    {"Payout security", 1000}, {"BNV Encryption", 1000}, {"Checksum type", 1000},
    {"Trusted mode", 1000},    {"BNV Key", 1200},        {"DES Key", 1200},
};

// A channel is in use when its id begins with "1" to "Z" and it has a value.
bool InUse(const HopperChannel& c) {
    return !c.id.empty() && c.id[0] >= '1' && c.id[0] <= 'Z' && c.value >= 1;
}

// A channel's key, stored on its row so ReadRows can check that the row at position k still
// belongs to channel k.
QString Key(std::size_t i) { return "CH" + QString::number(i); }

} // namespace

frmOrvexHopperOptions::frmOrvexHopperOptions(Cct& cct, QWidget* parent)
    : QDialog(parent), cct_(cct) {
    setObjectName("frmOrvexHopperOptions");
    setModal(true);
    setFixedSize(Twips(11700), Twips(4200));
    QGroupBox* frame = NewFrame(this, "Frame1", "Set Virtual Hoppers");
    Place(frame, 120, 60, 11460, 3480);
    NewLabel(frame, "Label1", "Orvex Hopper Configuration", 240, 300, 4000);
    lv1_ = NewListView(frame, "lv1", 240, 660, 11040, 2700);
    lv1_->header()->hide();
    bttnSet_ = NewButton<QPushButton>(this, "bttnSet", "&Set Changes", 8940, 3660, 1300, 375);
    bttnCancel_ = NewButton<QPushButton>(this, "bttnCancel", "&Cancel", 10320, 3660, 1260, 375);
    OnRowActivated(lv1_, this, [this] { lv1_DblClick(); });
    connect(bttnSet_, &QPushButton::clicked, this, &frmOrvexHopperOptions::bttnSet_Click);
    connect(bttnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

DeviceRecord* frmOrvexHopperOptions::Device() {
    // Only a device that start-up counted.
    return deviceIndex_ < cct_.DeviceCount ? DeviceAt(cct_, deviceIndex_) : nullptr;
}

const EncryptionSupport& frmOrvexHopperOptions::Support(std::size_t i) const {
    // A shared default entry for channels past the array; it is never written.
    static const EncryptionSupport kNone{};
    return i < support_.size() ? support_[i] : kNone;
}

bool frmOrvexHopperOptions::Load() {
    setWindowIcon(ProgramIcon());
    setWindowTitle("Orvex Hopper Options");
    lv1_->clear();
    // Everything from an earlier load is cleared first, so a failed read leaves an empty list and
    // Set Changes then does nothing.
    kept_.clear();
    filled_.clear();
    table_ = {};
    if (cct_.DeviceCount == 0) return false;
    DeviceRecord* d = Device();
    if (!d) return true;
    if (!GetOrvexHopperOptions(cct_, *d, table_)) return false;
    QStringList headings;
    for (const ListColumn& c : kColumns) headings << c.heading;
    lv1_->setHeaderLabels(headings);
    lv1_->header()->show();
    for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
        lv1_->setColumnWidth(c, Twips(kColumns[c].width));
    // Each answer fills its entry; an unanswered one keeps what it held.
    for (std::size_t j = 0; j < kSupportAsked; ++j) RequestEncryptionSupport(cct_, *d, support_[j]);
    FillChannelList();
    // The settings are saved on every successful load, not only after a write.
    SaveChannelSettings();
    return true;
}

void frmOrvexHopperOptions::FillChannelList() {
    lv1_->clear();
    // Both arrays are sized to the channel count and indexed like the rows, with one row per
    // channel in table order.
    kept_.assign(table_.channels.size(), std::nullopt);
    filled_.assign(table_.channels.size(), QStringList());
    for (std::size_t i = 0; i < table_.channels.size(); ++i) {
        const HopperChannel& c = table_.channels[i];
        auto* row = new QTreeWidgetItem(lv1_);
        row->setData(0, Qt::UserRole, Key(i));
        // An unused channel shows only "Not used". Its snapshot holds empty texts, so it counts as
        // changed only if the editor fills its columns.
        if (!InUse(c)) {
            row->setText(0, kNotUsed);
            filled_[i] = Written(*row);
            continue;
        }
        const EncryptionSupport& s = Support(i);
        const bool trusted = s.trustedMode == kFullTrust;
        // The value is in hundredths; for example, 250 is shown through FormatAmount(2.5).
        row->setText(0, ToQString(c.id) + " " + ToQString(FormatAmount(c.value / 100.0)));
        // Any nonzero state reads as routed to the cashbox.
        row->setText(1, c.state != 0 ? "Route to cashbox" : "Virtual Hopper");
        row->setText(2, QString::number(c.address));
        row->setText(3, ToQString(SecurityLevelName(c.options)));
        row->setText(4, ToQString(c.bnvEncryptionText));
        row->setText(5, ToQString(c.checksumText));
        row->setText(6, trusted ? "Enabled" : "Disabled");
        row->setText(7, "******");
        row->setText(8, "********");
        // Keys are kept only for trusted channels, and these are what RowKeys hands to the editor.
        if (trusted) kept_[i] = KeptKeys{s.bnvKeyText, s.desKeyText};
        filled_[i] = Written(*row);
    }
    WidenToColumns(lv1_);
}

QStringList frmOrvexHopperOptions::Written(const QTreeWidgetItem& row) {
    QStringList texts;
    // Columns 0 and 6 to 8 are left out; ReadRows does not read them.
    for (int column = 1; column <= 5; ++column) texts << row.text(column);
    return texts;
}

void frmOrvexHopperOptions::SaveChannelSettings() {
    for (std::size_t i = 0; i < table_.channels.size(); ++i) {
        const HopperChannel& c = table_.channels[i];
        const std::string v = std::to_string(c.value);
        // Settings are keyed by channel value: a channel of value 200 writes SEC200. Two channels
        // of the same value write the same keys, and the later one wins.
        SaveProductSetting(cct_, "Startup", "SEC" + v, std::to_string(c.options));
        const EncryptionSupport& s = Support(i);
        // Keys are stored only for trusted channels.
        if (s.trustedMode != kFullTrust) continue;
        SaveProductSetting(cct_, "Startup", "BNV" + v, s.bnvKeyText);
        SaveProductSetting(cct_, "Startup", "DES" + v, s.desKeyText);
    }
}

QTreeWidgetItem* frmOrvexHopperOptions::ChannelRow(int position) {
    // Positions are 1-based, so 1 is the first row. Zero, negative positions and positions past
    // the last row give null.
    return position >= 1 ? lv1_->topLevelItem(position - 1) : nullptr;
}

KeptKeys* frmOrvexHopperOptions::RowKeys(int position) {
    const auto at = static_cast<std::size_t>(position - 1);
    // Returns null for a position out of range, or for a channel that was not trusted when the
    // list was filled.
    if (position < 1 || at >= kept_.size() || !kept_[at]) return nullptr;
    return &*kept_[at];
}

void frmOrvexHopperOptions::lv1_DblClick() {
    const QList<QTreeWidgetItem*> selected = lv1_->selectedItems();
    if (selected.isEmpty()) return;
    // The position is 1-based to match ChannelRow and RowKeys.
    const int position = lv1_->indexOfTopLevelItem(selected.front()) + 1;
    // The editor gets this dialog as its ChannelRows and edits the row in place; exec blocks until
    // it closes.
    frmChangeOrvexHopper editor(*this, this);
    editor.InitialiseData(static_cast<int16_t>(position), "Hopper", 0);
    editor.exec();
}

bool frmOrvexHopperOptions::ReadRows() {
    for (int k = 0; k < lv1_->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* row = lv1_->topLevelItem(k);
        const auto at = static_cast<std::size_t>(k);
        // Rows whose key does not match their position, or that have no channel behind them, are
        // skipped.
        if (row->data(0, Qt::UserRole).toString() != Key(at) || at >= table_.channels.size())
            continue;
        // A row the operator left as it was filled goes back as the device
        // gave it: a "Not used" row, or one whose option bits the columns
        // cannot show, is not rewritten from texts that do not hold it.
        if (at < filled_.size() && Written(*row) == filled_[at]) continue;
        HopperChannel& c = table_.channels[at];
        // Any state text other than "Virtual Hopper" is read as cashbox routing, which is state 1.
        c.state = row->text(1) == "Virtual Hopper" ? 0 : 1;
        // A virtual hopper needs an address of its own; 0 is the broadcast
        // address. A number past a byte is never sent as another one.
        const double address = WholeNumber(LeadingNumber(row->text(2).toStdString()));
        // The lower bound depends on the state: a virtual hopper needs 1 to 255, and a cashbox row
        // also accepts 0. So 0 passes on a cashbox row but fails on a virtual hopper, and 300
        // fails on both.
        if (address < (c.state == 0 ? 1 : 0) || address > 255) {
            cct_.env.op->showMessage("The ccTalk address of " + row->text(0).toStdString() +
                                         " must be 1 to 255",
                                     MessageIcon::Exclamation);
            return false;
        }
        c.address = static_cast<uint8_t>(address);
        // The level code is the base, and the encryption and checksum choices add their flag bits
        // to it.
        c.options = SecurityLevelCode(row->text(3).toStdString());
        if (row->text(4) == kEnabled) c.options |= kOptionBnvEncryption;
        if (row->text(5) == "16 bit") c.options |= kOptionCrcChecksum;
    }
    return true;
}

void frmOrvexHopperOptions::bttnSet_Click() {
    DeviceRecord* d = Device();
    // A table not read at this opening is not written.
    if (!d || lv1_->topLevelItemCount() == 0) return;
    if (!ReadRows()) return;
    // The write goes to the address of the hopper the table was read from.
    cct_.ConfigAddress = d->address;
    if (!SetOrvexHopperOptions(cct_, *d, table_)) return;
    // The write is sent without a look at the reply: only an answer without
    // a NAK says that the hopper took the table.
    Operator& op = *cct_.env.op;
    if (!Replied(d->cmd)) {
        op.showMessage("No response to cct_SET_CONFIG_OPTIONS: the options were not saved",
                       MessageIcon::Exclamation);
        return;
    }
    if (NakReceived(d->cmd)) {
        op.showMessage("The device refused the options: they were not saved",
                       MessageIcon::Exclamation);
        return;
    }
    // Settings are saved again only after the hopper accepted the table, so they match what the
    // device holds.
    SaveChannelSettings();
    op.showMessage("Options have now been saved into the devices. Please power cycle the unit "
                   "for the changes to take effect.",
                   MessageIcon::Information);
    EndProgram(cct_);
    accept();
}

void OpenHopperChannelOptions(Cct& cct, QWidget* parent, int16_t deviceIndex) {
    frmOrvexHopperOptions dialog(cct, parent);
    dialog.SetDevice(deviceIndex);
    // The picker is hidden only when Load returns true. The dialog is shown either way, empty if
    // nothing was read, and the picker is not shown again here.
    if (dialog.Load() && parent) parent->hide();
    dialog.exec();
}

} // namespace tellaro
