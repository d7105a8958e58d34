// The pay-by-denomination dialog: one row per denomination of an Orvex device
// with its stored level and route and a box for the count to pay out (mode 0)
// or to float (mode 1). Its action button files the counts and the request in
// the device record for the polling engine; the dialog sends nothing.
#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "cctalk/state.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tellaro {

class frmPayByDenomination : public QDialog {
    Q_OBJECT
public:
    explicit frmPayByDenomination(Cct& cct, QWidget* parent = nullptr);

    // Caption, button caption and icon for the device and the mode (0 payout,
    // 1 float); the rows are built when the dialog first shows.
    void InitialiseDeviceData(int16_t deviceIndex, int16_t mode);

    // The counts' boxes, one per denomination in order (built at first show).
    const std::vector<QLineEdit*>& countBoxes() const { return boxes_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ConnectSignals();
    void BuildDenominationTable();
    void FocusFirstCount();
    void LayOutHeight(int denominations);
    // The left edge in twips of a row's control in `column`.
    int RowLeft(std::size_t column) const;
    void bttnPayout_Click();
    DeviceRecord* Device() const;

    Cct& cct_;
    int16_t deviceIndex_ = 0;
    int16_t mode_ = 0;
    bool built_ = false;
    QGroupBox* Frame1_ = nullptr;
    QPushButton* bttnPayout_ = nullptr;
    QPushButton* bttnCancel_ = nullptr;
    QLabel* lblDenom_ = nullptr;
    QLabel* lblStoredLevel_ = nullptr;
    QLabel* lblRoute_ = nullptr;
    QLabel* lblRequest_ = nullptr;
    std::vector<QLineEdit*> boxes_;
    std::vector<QString> filled_;      // each box's text as the dialog filled it
    std::array<int, 4> columnShift_{}; // twips each column moved for the titles before it
    int width_ = 0;                    // twips
};

} // namespace tellaro
