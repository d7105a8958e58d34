// The BNV code change: gives one device a new BNV code and, once the device
// has taken it, saves it as the program's BNV code.
#pragma once

#include <QDialog>

#include "cctalk/state.h"

class QLineEdit;
class QPushButton;

namespace tellaro {

class frmSetBNVcctOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmSetBNVcctOptions(Cct& cct, QWidget* parent = nullptr);
    void InitialiseData(int16_t deviceIndex);
    // Shows the saved BNV code.
    void Load();
    void bttnSetBNVKey_Click();

private:
    Cct& cct_;
    int16_t deviceIndex_ = 0;
    QLineEdit* txtKey_;
    QPushButton* bttnSetBNVKey_;
};

void OpenBnvCodeChange(Cct& cct, QWidget* parent, int16_t deviceIndex);

} // namespace tellaro
