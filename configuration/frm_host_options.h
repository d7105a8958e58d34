// The host options: the BNV code and DES key the host speaks with, the payout
// security levels it expects of coin hoppers and of Orvex devices, and the
// single-currency option of CC2 devices. OK saves them and brings every
// hopper and Orvex device record into line at once.
#pragma once

#include <QDialog>

#include "cctalk/state.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace tellaro {

class frmHostOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmHostOptions(Cct& cct, QWidget* parent = nullptr);
    // Fills the controls from the settings.
    void Load();
    void bttnOK_Click();

private:
    void TakeHostKeys(DeviceRecord& d, const std::string& bnv, const std::string& des);

    Cct& cct_;
    QLineEdit* txtBNV_;
    QLineEdit* txtDES_;
    QComboBox* cmbPayout_;
    QComboBox* cmbOrvexHopper_;
    QCheckBox* chkDisableCC2MultiCurrency_;
    QPushButton* bttnOK_;
    QPushButton* bttnCancel_;
};

} // namespace tellaro
