/*
 * Builds the four small entry dialogs and checks their input. Each dialog is constructed once with
 * the EntryRows it writes into, and InitialiseData must be called with the target row before it is
 * shown. The result goes into that row through SetRowValue, or for keys and PINs through
 * SetRowKept with an asterisk mask as long as the value. Only the PIN dialog touches device state,
 * through the pinEntered flag of the record that DeviceAt returns.
 */
#include "entry_dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "entry_rows.h"
#include "key_entry.h"
#include "product_settings.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// Each mask has as many asterisks as its value has characters: 6 for BNV, 8 for the PIN and 16 for
// DES.
const QString kBnvMask = "******";
const QString kPinMask = "********";
const QString kDesMask = "****************";
// Eight boxes of two characters make up the sixteen characters of a DES key.
constexpr int kDesPairs = 8;

void SetUpDialog(QDialog* d, const char* name, int width, int height) {
    d->setObjectName(name);
    d->setWindowIcon(ProgramIcon());
    d->setModal(true);
    // Sizes are given in twips and passed through Twips, and the dialog cannot be resized.
    d->setFixedSize(Twips(width), Twips(height));
}

QLineEdit* NewBox(QWidget* parent, const QString& name, int maxLength, int left, int top,
                  int width) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(maxLength);
    // Every text box is 315 twips high; only the width varies.
    Place(box, left, top, width, 315);
    return box;
}

} // namespace

// ---- address ---------------------------------------------------------------

frmSetAddress::frmSetAddress(EntryRows& rows, QWidget* parent)
    : QDialog(parent), rows_(rows), Combo1_(new QComboBox(this)) {
    SetUpDialog(this, "frmSetAddress", 2400, 900);
    Combo1_->setObjectName("Combo1");
    Place(Combo1_, 120, 120, 2000, 315);
    // Item index a - 1 holds address a, so the 255 items cover 1 to 255 and no item stands for 0.
    for (int a = 1; a <= 255; ++a) Combo1_->addItem(QString::number(a));
    connect(Combo1_, &QComboBox::activated, this, &frmSetAddress::Combo1_Click);
}

void frmSetAddress::InitialiseData(int16_t row, uint8_t address) {
    row_ = row;
    Combo1_->setCurrentIndex(address - 1);
    // activated fires only when the user picks an item, so the current address is written into the
    // row here. Address 0 gives index -1, which selects nothing and writes nothing.
    if (address != 0) Combo1_Click(address - 1);
    setWindowTitle("Address (dec)");
}

void frmSetAddress::Combo1_Click(int index) {
    // Index -1 (no selection) writes nothing, while index 39 writes "40".
    if (index >= 0) rows_.SetRowValue(row_, QString::number(index + 1));
}

// ---- BNV key ---------------------------------------------------------------

frmBNVKey::frmBNVKey(Cct& cct, EntryRows& rows, QWidget* parent)
    : QDialog(parent), cct_(cct), rows_(rows), Frame1_(NewFrame(this, "Frame1", "")) {
    SetUpDialog(this, "frmBNVKey", 2600, 1200);
    Place(Frame1_, 120, 60, 2300, 800);
    txtKey_ = NewBox(Frame1_, "txtKey", 6, 240, 300, 1800);
    UpperCaseOnKeyUp(txtKey_, [this](int key) { txtKey_KeyUp(key); });
}

void frmBNVKey::InitialiseData(int16_t deviceIndex, int16_t row, const std::string& currentKey,
                               const std::string& callerKind) {
    deviceIndex_ = deviceIndex;
    row_ = row;
    callerKind_ = callerKind;
    txtKey_->setMaxLength(6);
    Frame1_->setTitle("BNV Key");
    setWindowTitle("Set BNV Key");
    txtKey_->setText(ToQString(currentKey));
}

void frmBNVKey::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus and selection are set on every show, so typing replaces the whole current key.
    txtKey_->setFocus();
    txtKey_->selectAll();
}

void frmBNVKey::txtKey_KeyUp(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    const std::string text = txtKey_->text().toStdString();
    // IsKeyText applies the six-character rule. If it fails, the dialog stays open with the text
    // selected and nothing is written.
    if (!IsKeyText(text, 6)) {
        cct_.env.op->showMessage(KeyRuleText(6), MessageIcon::Exclamation);
        txtKey_->selectAll();
        return;
    }
    // The row keeps the text itself and shows the six-asterisk mask.
    rows_.SetRowKept(row_, text, kBnvMask);
    accept();
}

// ---- PIN -------------------------------------------------------------------

frmSetPin::frmSetPin(Cct& cct, EntryRows& rows, QWidget* parent)
    : QDialog(parent), cct_(cct), rows_(rows) {
    SetUpDialog(this, "frmSetPin", 2800, 1500);
    QGroupBox* frame = NewFrame(this, "Frame1", "");
    Place(frame, 120, 60, 2500, 700);
    txtPinEnter_ = NewBox(frame, "txtPinEnter", 8, 240, 240, 2000);
    // Shown until the operator types: eight digits, no device's PIN.
    txtPinEnter_->setText("00000000");
    bttnSet_ = NewButton<QPushButton>(this, "bttnSet", "&Set", 120, 900, 1200, 375);
    bttnCancel_ = NewButton<QPushButton>(this, "bttnCancel", "&Cancel", 1420, 900, 1200, 375);
    connect(bttnSet_, &QPushButton::clicked, this, &frmSetPin::bttnSet_Click);
    connect(bttnCancel_, &QPushButton::clicked, this, &frmSetPin::bttnCancel_Click);
}

// Looks the record up afresh on each use, using the index InitialiseData kept. The result may be
// null, and every caller checks for that.
DeviceRecord* frmSetPin::Device() { return DeviceAt(cct_, deviceIndex_); }

void frmSetPin::InitialiseData(int16_t deviceIndex, int16_t row) {
    deviceIndex_ = deviceIndex;
    row_ = row;
    setWindowTitle("Device PIN");
    // Because the flag is cleared here, closing by Escape or the title bar leaves no PIN to send;
    // those call reject rather than bttnCancel_Click. Only Set raises the flag again, and a
    // missing record is skipped.
    if (DeviceRecord* d = Device()) d->pinEntered = false;
}

void frmSetPin::bttnSet_Click() {
    const std::string text = txtPinEnter_->text().toStdString();
    if (!IsKeyText(text, 8)) {
        cct_.env.op->showMessage(KeyRuleText(8), MessageIcon::Exclamation);
        // The next key press replaces the PIN, not presses Set again.
        txtPinEnter_->setFocus();
        txtPinEnter_->selectAll();
        return;
    }
    // The flag is raised only after the text passes the eight-character check, and before the row
    // is written.
    if (DeviceRecord* d = Device()) d->pinEntered = true;
    rows_.SetRowKept(row_, text, kPinMask);
    accept();
}

void frmSetPin::bttnCancel_Click() {
    if (DeviceRecord* d = Device()) d->pinEntered = false;
    reject();
}

// ---- DES key ---------------------------------------------------------------

frmDESKey::frmDESKey(EntryRows& rows, QWidget* parent)
    : QDialog(parent), rows_(rows), Frame1_(NewFrame(this, "Frame1", "")) {
    SetUpDialog(this, "frmDESKey", 5000, 1700);
    Place(Frame1_, 120, 60, 4700, 800);
    // Box 7 leftmost, box 0 rightmost; made from left to right, so the
    // focus starts in the leftmost box and the Tab key goes on rightwards.
    for (int i = kDesPairs - 1; i >= 0; --i) {
        QLineEdit* box =
            NewBox(Frame1_, Indexed("txtKey", i), 2, 240 + 540 * (kDesPairs - 1 - i), 300, 480);
        SelectAllOnFocus(box);
        UpperCaseOnKeyUp(box);
        txtKey_[static_cast<std::size_t>(i)] = box;
    }
    bttnOK_ = NewButton<QPushButton>(this, "bttnOK", "&OK", 120, 1000, 1200, 375);
    bttnCancel_ = NewButton<QPushButton>(this, "bttnCancel", "&Cancel", 1420, 1000, 1200, 375);
    connect(bttnOK_, &QPushButton::clicked, this, &frmDESKey::bttnOK_Click);
    connect(bttnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void frmDESKey::InitialiseData(int16_t deviceIndex, int16_t row, const std::string& currentKey,
                               const std::string& callerKind) {
    deviceIndex_ = deviceIndex;
    row_ = row;
    callerKind_ = callerKind;
    Frame1_->setTitle("DES Key");
    setWindowTitle("Set DES Key");
    // Box i holds characters 15 - 2i and 16 - 2i (counted from 1).
    for (std::size_t i = 0; i < kDesPairs; ++i) {
        // Example: box 0 reads from position 14 (characters 15 and 16) and box 7 from position 0.
        // With a 10-character key, boxes 2 to 0 stay empty, and an odd length leaves one character
        // in the last filled box.
        const std::size_t at = 14 - 2 * i;
        txtKey_[i]->setText(at < currentKey.size() ? ToQString(currentKey.substr(at, 2)) : "");
    }
}

void frmDESKey::bttnOK_Click() {
    std::string key;
    // Reads box 7 first, undoing the reversed layout so the key comes out in its original order.
    // Empty or one-character boxes give a shorter key.
    for (int i = kDesPairs - 1; i >= 0; --i)
        key += txtKey_[static_cast<std::size_t>(i)]->text().toStdString();
    rows_.SetRowKept(row_, key, kDesMask);
    accept();
}

} // namespace tellaro
