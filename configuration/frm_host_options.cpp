/*
 * Builds a fixed-size modal dialog with four framed groups and one checkbox, and lets the operator
 * set the host's keys and security levels. Load must run before the dialog is shown: it fills both
 * level lists and sets every control from the Startup settings. OK reads the controls back and
 * saves five Startup settings. It then pushes the keys and levels into the counted device records
 * whose kind matches. Cancel only rejects, so it saves nothing and changes no record.
 */
#include "frm_host_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "cctalk/command_bytes.h"
#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "cctalk/payout.h"
#include "product_settings.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// Creates a line edit that is placed at the same spot inside whichever frame it is given.
// maxLength caps what the operator can type: 6 characters for the BNV code and 16 for the DES key.
QLineEdit* NewKeyBox(QWidget* frame, const char* name, int maxLength) {
    auto* box = new QLineEdit(frame);
    box->setObjectName(name);
    box->setMaxLength(maxLength);
    Place(box, 120, 300, 2400, 315);
    return box;
}

// The box is editable so a level name can be typed, but NoInsert keeps typed text from becoming a
// new item. The text is read back through currentText when OK is clicked.
QComboBox* NewLevelBox(QWidget* frame, const char* name) {
    auto* box = new QComboBox(frame);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    Place(box, 120, 300, 2400, 315);
    return box;
}

} // namespace

frmHostOptions::frmHostOptions(Cct& cct, QWidget* parent) : QDialog(parent), cct_(cct) {
    setObjectName("frmHostOptions");
    setModal(true);
    setFixedSize(Twips(5760), Twips(3300));
    struct FrameSpec {
        const char* name;
        const char* title;
        int left, top;
    };
    // The frames form a two-by-two grid, with the key frames in the top row and the security
    // levels below them.
    constexpr FrameSpec kFrames[] = {
        {"FrameBNV", "Current BNV key", 120, 60},
        {"FrameDES", "Current DES Key", 2940, 60},
        {"FramePayout", "Payout Security Level", 120, 1020},
        {"FrameOrvex", "Orvex Device Security", 2940, 1020},
    };
    QGroupBox* frames[4];
    for (int i = 0; i < 4; ++i) {
        frames[i] = NewFrame(this, kFrames[i].name, kFrames[i].title);
        Place(frames[i], kFrames[i].left, kFrames[i].top, 2700, 840);
    }
    txtBNV_ = NewKeyBox(frames[0], "txtBNV", 6);
    txtDES_ = NewKeyBox(frames[1], "txtDES", 16);
    cmbPayout_ = NewLevelBox(frames[2], "cmbPayout");
    cmbOrvexHopper_ = NewLevelBox(frames[3], "cmbOrvexHopper");
    chkDisableCC2MultiCurrency_ =
        NewButton<QCheckBox>(this, "chkDisableCC2MultiCurrency",
                             "Force Single Currency Mode in CC2", 120, 2040, 4000, 315);
    bttnOK_ = NewButton<QPushButton>(this, "bttnOK", "&OK", 3120, 2640, 1200, 375);
    bttnCancel_ = NewButton<QPushButton>(this, "bttnCancel", "&Cancel", 4440, 2640, 1200, 375);
    connect(bttnOK_, &QPushButton::clicked, this, &frmHostOptions::bttnOK_Click);
    connect(bttnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void frmHostOptions::Load() {
    setWindowTitle("Set Host Options");
    setWindowIcon(ProgramIcon());
    const auto setting = [this](const char* key, std::string_view fallback) {
        return ProductSetting(cct_, "Startup", key, fallback);
    };
    // The stored text is judged by its leading number, so "1" checks the box and "0" leaves it
    // clear.
    chkDisableCC2MultiCurrency_->setChecked(
        WholeNumber(LeadingNumber(setting("CC2SingleCurrency", "0"))) != 0);
    txtBNV_->setText(ToQString(setting("BKEY", cct_.Defaults.bnvCode)));
    txtDES_->setText(ToQString(setting("DKEY", cct_.Defaults.desKey)));
    // The lists are cleared first so that calling Load again does not list every level twice.
    for (QComboBox* box : {cmbPayout_, cmbOrvexHopper_}) {
        box->clear();
        for (const SecurityLevel& l : kSecurityLevels) box->addItem(ToQString(l.name));
    }
    // The stored byte code is turned back into its level name, and that name is selected.
    cmbPayout_->setCurrentText(ToQString(SecurityLevelName(ByteFromText(setting("PAYENC", "0")))));
    cmbOrvexHopper_->setCurrentText(
        ToQString(SecurityLevelName(ByteFromText(setting("OHENC", "0")))));
}

// Keeps a record's key text and its converted command bytes in step, so both describe the same
// key.
void frmHostOptions::TakeHostKeys(DeviceRecord& d, const std::string& bnv, const std::string& des) {
    d.bnvKeyText = bnv;
    BnvKeyFromText(bnv, d.cmd.bnvKey);
    d.desKeyText = des;
    DesKeyFromText(des, d.cmd.desKey);
}

void frmHostOptions::bttnOK_Click() {
    // Keys are upper-cased once, and the same text is both saved and handed to the devices.
    const std::string bnv = UpperCase(txtBNV_->text().toStdString());
    const std::string des = UpperCase(txtDES_->text().toStdString());
    const int single = chkDisableCC2MultiCurrency_->isChecked() ? 1 : 0;
    const uint8_t payoutLevel = SecurityLevelCode(cmbPayout_->currentText().toStdString());
    const uint8_t orvexLevel = SecurityLevelCode(cmbOrvexHopper_->currentText().toStdString());
    SaveProductSetting(cct_, "Startup", "BKEY", bnv);
    SaveProductSetting(cct_, "Startup", "DKEY", des);
    SaveProductSetting(cct_, "Startup", "CC2SingleCurrency", std::to_string(single));
    SaveProductSetting(cct_, "Startup", "PAYENC", std::to_string(payoutLevel));
    SaveProductSetting(cct_, "Startup", "OHENC", std::to_string(orvexLevel));
    cct_.SingleCurrency = single >= 1;
    // Only records counted by DeviceCount that also exist in Devices are touched. Kinds are
    // compared upper-cased: a payout record takes the payout level, and an Orvex hopper or Orvex
    // payout takes the Orvex level. Other kinds keep their keys and level.
    for (std::size_t i = 0; i < cct_.DeviceCount && i < cct_.Devices.size(); ++i) {
        DeviceRecord& d = cct_.Devices[i];
        const std::string k = UpperCase(d.kind);
        if (k == "PAYOUT") {
            TakeHostKeys(d, bnv, des);
            d.securityLevel = payoutLevel;
        } else if (k == kind::OrvexHopper || k == kind::OrvexPayout) {
            TakeHostKeys(d, bnv, des);
            d.securityLevel = orvexLevel;
        }
    }
    // The dialog closes only after both the settings and the device records have been updated.
    accept();
}

} // namespace tellaro
