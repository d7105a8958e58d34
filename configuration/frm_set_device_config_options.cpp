/*
 * Edits the configuration options of one Orvex device through a two-column parameter list, and
 * writes them on Apply. Load reads the options block from a hopper and the encryption support from
 * either kind. The Show methods then fill the rows that AddRows builds from kRows. Rows are found
 * by the key stored in their first column. Keys and the PIN are held in kept_ by row number, while
 * the list shows only a mask. A double-click either changes a value in place or opens an entry
 * dialog that is given this editor and a row number. Apply turns the list back into an options
 * byte, block, PIN and keys.
 */
#include "frm_set_device_config_options.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "cctalk/command_bytes.h"
#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "cctalk/device_commands.h"
#include "cctalk/device_options.h"
#include "cctalk/payout.h"
#include "cctalk/program_end.h"
#include "entry_dialogs.h"
#include "product_settings.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// Row keys, stored in each row's first column, so that rows are found by key rather than by
// position.
constexpr std::string_view kAddress = "ccTalk Address";
constexpr std::string_view kChecksum = "Checksum type";
constexpr std::string_view kLevel = "Payout Encryption";
constexpr std::string_view kBnvEncryption = "BNV Encryption";
constexpr std::string_view kPin = "Device PIN";
constexpr std::string_view kTrusted = "Trusted mode";
constexpr std::string_view kBnvKey = "BNV Key";
constexpr std::string_view kDesKey = "DES Key";

const QString kEnabled = "Enabled";
const QString kDisabled = "Disabled";
const QString k16Bit = "16 bit";
const QString k8Bit = "8 bit";
const QString kNoKey = "Key not available in disabled trusted mode";
// The trustedMode value at which trust counts as enabled and the keys can be edited and sent.
constexpr uint8_t kFullTrust = 255;

// One row of the list. Blank rows carry an empty key, so RowNumber never finds them; hopperOnly
// rows are left out for a payout.
struct RowSpec {
    std::string_view key; // empty: a blank row
    const char* text;
    bool hopperOnly;
};

// A hopper gets all 11 rows and a payout 9, so row numbers differ between the two kinds and are
// only ever looked up by key.
constexpr RowSpec kRows[] = {
    {kAddress, "ccTalk Address (dec)", false},
    {kChecksum, "Checksum type", false},
    {kLevel, "Payout Encryption", false},
    {kBnvEncryption, "BNV Encryption", false},
    {"", "", false},
    {kPin, "Device PIN", true},
    {"", "", true},
    {kTrusted, "Trusted mode", false},
    {"", "", false},
    {kBnvKey, "BNV Key", false},
    {kDesKey, "DES Key", false},
};

} // namespace

frmSetDeviceConfigOptions::frmSetDeviceConfigOptions(Cct& cct, QWidget* parent)
    : QDialog(parent), cct_(cct) {
    setObjectName("frmSetDeviceConfigOptions");
    setModal(true);
    setWindowIcon(ProgramIcon());
    setFixedSize(Twips(6000), Twips(4500));
    QGroupBox* frame = NewFrame(this, "Frame1", "");
    Place(frame, 120, 60, 5760, 3660);
    lv1_ = NewListView(frame, "lv1", 120, 240, 5520, 3300);
    lv1_->header()->hide();
    bttnCancel_ = NewButton<QPushButton>(this, "bttnCancel", "&Cancel", 3360, 3840, 1200, 375);
    bttnApply_ = NewButton<QPushButton>(this, "bttnApply", "&Apply", 4680, 3840, 1200, 375);
    OnRowActivated(lv1_, this, [this] { lv1_DblClick(); });
    connect(bttnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(bttnApply_, &QPushButton::clicked, this, &frmSetDeviceConfigOptions::bttnApply_Click);
}

void frmSetDeviceConfigOptions::InitialiseData(int16_t deviceIndex) { deviceIndex_ = deviceIndex; }

DeviceRecord* frmSetDeviceConfigOptions::Device() { return DeviceAt(cct_, deviceIndex_); }

void frmSetDeviceConfigOptions::Load() {
    lv1_->clear();
    lv1_->setColumnCount(0);
    // All read state is cleared first, so a device that does not answer leaves nothing from an
    // earlier load behind.
    block_.reset();
    support_ = {};
    kept_.clear();
    DeviceRecord* d = Device();
    if (!d) return;
    setWindowTitle(ToQString(d->kind) + " configuration options");
    const std::string kindUpper = UpperCase(d->kind);
    // Only the two Orvex kinds fill the list; any other kind leaves it empty, and Apply then
    // returns at once.
    if (kindUpper == kind::OrvexPayout) {
        // For a payout the encryption support is all there is to show, so without it the list
        // stays empty.
        if (!RequestEncryptionSupport(cct_, *d, support_)) return;
        ShowPayoutConfigOptions();
    } else if (kindUpper == kind::OrvexHopper) {
        if (!GetConfigOptionsBlock(cct_, *d)) return;
        OptionsBlock block{};
        // The block is taken from the start of the reply data, as many bytes as OptionsBlock
        // holds.
        std::copy_n(d->cmd.rxData, block.size(), block.begin());
        block_ = block;
        // A hopper's rows are shown even when its encryption support could not be read.
        RequestEncryptionSupport(cct_, *d, support_);
        ShowHopperConfigOptions();
    }
    WidenToColumns(lv1_);
}

void frmSetDeviceConfigOptions::AddRows(bool hopper) {
    lv1_->clear();
    lv1_->setHeaderLabels({"Parameter", "Value"});
    lv1_->header()->show();
    lv1_->setColumnWidth(0, Twips(2000));
    lv1_->setColumnWidth(1, Twips(3500));
    for (const RowSpec& spec : kRows) {
        if (spec.hopperOnly && !hopper) continue;
        auto* row = new QTreeWidgetItem(lv1_, {spec.text, ""});
        // The key goes in the first column's user data, where RowNumber searches for it.
        row->setData(0, Qt::UserRole, ToQString(spec.key));
    }
}

void frmSetDeviceConfigOptions::ShowHopperConfigOptions() {
    AddRows(true);
    OptionsBlock& b = *block_;
    // An unset block reads address 16 and no options, and is written so.
    if (b[kBlockAddress] == 255) b[kBlockAddress] = 16;
    if (b[kBlockOptions] == 255) b[kBlockOptions] = 0;
    // The same byte drives three rows. For example, a byte with both the CRC checksum bit and the
    // BNV encryption bit shows 16 bit and Enabled, with the security level named from that byte.
    const uint8_t options = b[kBlockOptions];
    SetValue(kAddress, QString::number(b[kBlockAddress]));
    ShowTrustAndKeys();
    SetValue(kPin, " ");
    SetValue(kLevel, ToQString(SecurityLevelName(options)));
    SetValue(kChecksum, options & kOptionCrcChecksum ? k16Bit : k8Bit);
    SetValue(kBnvEncryption, options & kOptionBnvEncryption ? kEnabled : kDisabled);
}

void frmSetDeviceConfigOptions::ShowPayoutConfigOptions() {
    AddRows(false);
    ShowTrustAndKeys();
}

// "Enabled" only at full trust; the keys are held at any trust but none.
void frmSetDeviceConfigOptions::ShowTrustAndKeys() {
    SetValue(kTrusted, support_.trustedMode == kFullTrust ? kEnabled : kDisabled);
    if (support_.trustedMode != 0) {
        // The real key text goes to kept_; the list only ever shows the mask.
        SetRowKept(RowNumber(kBnvKey), support_.bnvKeyText, "******");
        SetRowKept(RowNumber(kDesKey), support_.desKeyText, "****************");
    } else {
        SetValue(kBnvKey, kNoKey);
        SetValue(kDesKey, kNoKey);
    }
}

QTreeWidgetItem* frmSetDeviceConfigOptions::Row(std::string_view key) const {
    const int n = RowNumber(key);
    return n < 0 ? nullptr : lv1_->topLevelItem(n);
}

int frmSetDeviceConfigOptions::RowNumber(std::string_view key) const {
    const QString k = ToQString(key);
    for (int i = 0; i < lv1_->topLevelItemCount(); ++i)
        if (!key.empty() && lv1_->topLevelItem(i)->data(0, Qt::UserRole).toString() == k) return i;
    return -1;
}

QString frmSetDeviceConfigOptions::Value(std::string_view key) const {
    const QTreeWidgetItem* row = Row(key);
    return row ? row->text(1) : QString();
}

void frmSetDeviceConfigOptions::SetValue(std::string_view key, const QString& value) {
    if (QTreeWidgetItem* row = Row(key)) row->setText(1, value);
}

std::string frmSetDeviceConfigOptions::Kept(std::string_view key) const {
    const auto it = kept_.find(RowNumber(key));
    // A key with no row, or a row with nothing kept, gives an empty string.
    return it == kept_.end() ? std::string() : it->second;
}

// Writers by row number, matching the row numbers handed to the entry dialogs from lv1_DblClick
// and OpenKeyDialog.
void frmSetDeviceConfigOptions::SetRowValue(int row, const QString& value) {
    if (QTreeWidgetItem* item = lv1_->topLevelItem(row)) item->setText(1, value);
}

void frmSetDeviceConfigOptions::SetRowKept(int row, const std::string& text, const QString& mask) {
    QTreeWidgetItem* item = lv1_->topLevelItem(row);
    if (!item) return;
    // Replaces any earlier kept value for the row, so the last entry wins.
    kept_[row] = text;
    item->setText(1, mask);
}

void frmSetDeviceConfigOptions::lv1_DblClick() {
    const QList<QTreeWidgetItem*> selected = lv1_->selectedItems();
    if (selected.isEmpty()) return;
    QTreeWidgetItem* row = selected.front();
    const int number = lv1_->indexOfTopLevelItem(row);
    const std::string key = row->data(0, Qt::UserRole).toString().toStdString();
    const QString value = row->text(1);
    // Each key has its own action; rows with any other key, blank rows included, do nothing.
    if (key == kAddress) {
        frmSetAddress dialog(*this, this);
        dialog.InitialiseData(static_cast<int16_t>(number), ByteFromText(value.toStdString()));
        dialog.exec();
    } else if (key == kLevel) {
        // Cycles the level name in place; nothing is sent to the device until Apply.
        row->setText(1, ToQString(NextSecurityLevelName(value.toStdString())));
    } else if (key == kBnvEncryption) {
        if (value == kEnabled) {
            row->setText(1, kDisabled);
        } else if (value == kDisabled) {
            row->setText(1, kEnabled);
            SetValue(kChecksum, k16Bit); // BNV encryption keeps the 16-bit checksum
        }
    } else if (key == kChecksum) {
        // Switching to 8 bit is allowed only while BNV encryption reads Disabled. While it reads
        // Enabled, a double-click on a 16 bit checksum leaves it unchanged.
        if (value == k8Bit)
            row->setText(1, k16Bit);
        else if (Value(kBnvEncryption) == kDisabled)
            row->setText(1, k8Bit);
    } else if (key == kPin) {
        frmSetPin dialog(cct_, *this, this);
        dialog.InitialiseData(deviceIndex_, static_cast<int16_t>(number));
        dialog.exec();
    } else if ((key == kBnvKey || key == kDesKey) && Value(kTrusted) == kEnabled) {
        OpenKeyDialog(key == kBnvKey, number);
    }
}

void frmSetDeviceConfigOptions::OpenKeyDialog(bool bnv, int row) {
    DeviceRecord* d = Device();
    const std::string kind = d ? d->kind : std::string();
    // The kept key, not the mask, is handed to the dialog as the current value; an empty string
    // when nothing is kept for the row.
    const std::string current = kept_.count(row) ? kept_[row] : std::string();
    const auto number = static_cast<int16_t>(row);
    if (bnv) {
        frmBNVKey dialog(cct_, *this, this);
        dialog.InitialiseData(deviceIndex_, number, current, kind);
        dialog.exec();
    } else {
        frmDESKey dialog(*this, this);
        dialog.InitialiseData(deviceIndex_, number, current, kind);
        dialog.exec();
    }
}

// A NAK is no message of the exchange's own: the refusal is said here.
void frmSetDeviceConfigOptions::SayIfRefused(bool switched, const char* what) {
    const DeviceRecord* d = Device();
    if (!switched && d && NakReceived(d->cmd))
        cct_.env.op->showMessage(std::string(what) + " change refused by the device",
                                 MessageIcon::Exclamation);
}

// The new PIN goes to the device; once it took it, it is saved where
// identification reads it, so the next start-up enters it. False when the
// device did not answer.
bool frmSetDeviceConfigOptions::SendNewPin(DeviceRecord& d) {
    // The PIN is read from kept_ under the PIN row's number.
    const std::string pin = Kept(kPin);
    if (!EnterNewPinNumber(cct_, d, pin)) return false;
    if (NakReceived(d.cmd)) {
        cct_.env.op->showMessage("PIN change refused by the device, not saved",
                                 MessageIcon::Exclamation);
        // A refusal still returns true, so Apply goes on with the other changes.
        return true;
    }
    d.pinText = pin;
    SaveProductSetting(cct_, "StartUp", "PKEY" + std::to_string(d.serialNumber), pin);
    return true;
}

void frmSetDeviceConfigOptions::bttnApply_Click() {
    DeviceRecord* d = Device();
    // No device or an empty list means nothing was loaded, so nothing is written.
    if (!d || lv1_->topLevelItemCount() == 0) return;
    // A payout has no block; this zeroed one gets the options byte but is written only when block_
    // is set.
    OptionsBlock block = block_.value_or(OptionsBlock{});
    if (block_) {
        // The broadcast address, or none, would leave the device unreachable.
        const double address = WholeNumber(LeadingNumber(Value(kAddress).toStdString()));
        if (address < 1 || address > 255) {
            cct_.env.op->showMessage("ccTalk address must be 1 to 255", MessageIcon::Exclamation);
            return;
        }
        block[kBlockAddress] = static_cast<uint8_t>(address);
    }
    // The PIN goes first. A device that does not answer stops Apply before any options, keys or
    // block are written.
    if (d->pinEntered && !SendNewPin(*d)) return;
    // The options byte is rebuilt from the list: the level's code with the checksum bit and the
    // BNV encryption bit ORed in as the rows read.
    uint8_t options = SecurityLevelCode(Value(kLevel).toStdString());
    if (Value(kChecksum) == k16Bit) options |= kOptionCrcChecksum;
    if (Value(kBnvEncryption) == kEnabled) options |= kOptionBnvEncryption;
    block[kBlockOptions] = options;
    // Saves, under ENCLEVEL, the securityLevel held in the device record.
    SaveProductSetting(cct_, "Startup", "ENCLEVEL", std::to_string(d->securityLevel));
    // Keys are switched only at full trust; a refused switch is reported, but Apply carries on.
    if (support_.trustedMode == kFullTrust) {
        SayIfRefused(SwitchBnvKey(cct_, *d, Kept(kBnvKey)), "BNV key");
        SayIfRefused(SwitchDesKey(cct_, *d, Kept(kDesKey)), "DES key");
    }
    if (block_) {
        // The edited block is stored in block_ before the write, so it stays there even if the
        // write fails.
        block_ = block;
        if (!SetConfigOptionsBlock(cct_, *d, block)) return;
    }
    // A failed block write or reset returns with the dialog open and the program running; the
    // program ends only after a successful reset.
    if (!ResetDevice(cct_, *d)) return;
    EndProgram(cct_);
    accept();
}

void OpenConfigurationOptions(Cct& cct, QWidget* parent, int16_t deviceIndex) {
    frmSetDeviceConfigOptions dialog(cct, parent);
    dialog.InitialiseData(deviceIndex);
    dialog.Load();
    dialog.exec();
}

} // namespace tellaro
