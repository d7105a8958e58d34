// The four small dialogs in which the operator enters one value for a row of
// the configuration options editor: the ccTalk address, the BNV key, the
// device PIN and the DES key. They send nothing; each writes its result into
// its row, and the PIN dialog marks the device so that Apply sends the PIN.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "cctalk/state.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tellaro {

class EntryRows;

// Items "1" to "255"; every pick is written into the row at once.
class frmSetAddress : public QDialog {
    Q_OBJECT
public:
    explicit frmSetAddress(EntryRows& rows, QWidget* parent = nullptr);
    // Selects the item of `address`; 0 selects none.
    void InitialiseData(int16_t row, uint8_t address);

private:
    void Combo1_Click(int index);

    EntryRows& rows_;
    int16_t row_ = 0;
    QComboBox* Combo1_;
};

// Six hexadecimal digits, checked when Enter is released.
class frmBNVKey : public QDialog {
    Q_OBJECT
public:
    explicit frmBNVKey(Cct& cct, EntryRows& rows, QWidget* parent = nullptr);
    void InitialiseData(int16_t deviceIndex, int16_t row, const std::string& currentKey,
                        const std::string& callerKind);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void txtKey_KeyUp(int key);

    Cct& cct_;
    EntryRows& rows_;
    int16_t deviceIndex_ = 0;
    int16_t row_ = 0;
    std::string callerKind_;
    QGroupBox* Frame1_;
    QLineEdit* txtKey_;
};

// Eight hexadecimal digits in upper case; Set marks the device's record.
class frmSetPin : public QDialog {
    Q_OBJECT
public:
    explicit frmSetPin(Cct& cct, EntryRows& rows, QWidget* parent = nullptr);
    // Withdraws any PIN entered before for the device until Set.
    void InitialiseData(int16_t deviceIndex, int16_t row);

private:
    void bttnSet_Click();
    void bttnCancel_Click();
    DeviceRecord* Device();

    Cct& cct_;
    EntryRows& rows_;
    int16_t deviceIndex_ = 0;
    int16_t row_ = 0;
    QLineEdit* txtPinEnter_;
    QPushButton* bttnSet_;
    QPushButton* bttnCancel_;
};

// Sixteen digits in eight boxes of two, the first pair leftmost; not checked.
class frmDESKey : public QDialog {
    Q_OBJECT
public:
    explicit frmDESKey(EntryRows& rows, QWidget* parent = nullptr);
    void InitialiseData(int16_t deviceIndex, int16_t row, const std::string& currentKey,
                        const std::string& callerKind);

private:
    void bttnOK_Click();

    EntryRows& rows_;
    int16_t deviceIndex_ = 0;
    int16_t row_ = 0;
    std::string callerKind_;
    QGroupBox* Frame1_;
    std::array<QLineEdit*, 8> txtKey_{};
    QPushButton* bttnOK_;
    QPushButton* bttnCancel_;
};

} // namespace tellaro
