/*
 * Lets the operator give one device a new six-character BNV code. Load shows the saved BKEY
 * setting, or the program default when none is saved. The button sends the typed code to the
 * device and saves it upper-cased only after the device has taken it. OpenBnvCodeChange builds,
 * loads and runs the dialog modally for a device index.
 */
#include "frm_set_bnv_cct_options.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "cctalk/encryption_keys.h"
#include "product_settings.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {

frmSetBNVcctOptions::frmSetBNVcctOptions(Cct& cct, QWidget* parent) : QDialog(parent), cct_(cct) {
    setObjectName("frmSetBNVcctOptions");
    setModal(true);
    setFixedSize(Twips(3600), Twips(1500));
    QGroupBox* frame = NewFrame(this, "Frame1", "");
    Place(frame, 120, 60, 3360, 1260);
    txtKey_ = new QLineEdit(frame);
    txtKey_->setObjectName("txtKey");
    txtKey_->setMaxLength(6);
    Place(txtKey_, 240, 240, 2880, 315);
    bttnSetBNVKey_ =
        NewButton<QPushButton>(frame, "bttnSetBNVKey", "Change and save key", 240, 720, 2880, 375);
    connect(bttnSetBNVKey_, &QPushButton::clicked, this, &frmSetBNVcctOptions::bttnSetBNVKey_Click);
}

void frmSetBNVcctOptions::InitialiseData(int16_t deviceIndex) { deviceIndex_ = deviceIndex; }

void frmSetBNVcctOptions::Load() {
    setWindowIcon(ProgramIcon());
    setWindowTitle("Set BNV cctalk options");
    txtKey_->setText(ToQString(ProductSetting(cct_, "Startup", "BKEY", cct_.Defaults.bnvCode)));
}

void frmSetBNVcctOptions::bttnSetBNVKey_Click() {
    Operator& op = *cct_.env.op;
    const std::string text = txtKey_->text().toStdString();
    // The field takes at most six characters, so this check rejects only shorter entries, an empty
    // one included.
    if (text.size() != 6) {
        op.showMessage("Enter a 6 digit key", MessageIcon::Exclamation);
        return;
    }
    DeviceRecord* d = DeviceAt(cct_, deviceIndex_);
    // An index with no device record returns without a message, and the dialog stays open.
    if (!d) return;
    // The code goes to the device first; a failed switch leaves the saved setting untouched.
    if (!SwitchBnvKey(cct_, *d, text)) {
        op.showMessage("Error setting new key - change aborted", MessageIcon::Exclamation);
        return;
    }
    // The device speaks the new code; a setting that was not kept is said,
    // and the dialog stays so that the change can be saved again.
    if (!SaveProductSetting(cct_, "Startup", "BKEY", UpperCase(text))) return;
    op.showMessage("New key set and saved ok", MessageIcon::Information);
    accept();
}

void OpenBnvCodeChange(Cct& cct, QWidget* parent, int16_t deviceIndex) {
    frmSetBNVcctOptions dialog(cct, parent);
    dialog.InitialiseData(deviceIndex);
    dialog.Load();
    dialog.exec();
}

} // namespace tellaro
