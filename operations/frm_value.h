// The value dialog: the operator types an amount for one device (a value to
// pay out, a value to float with its minimum payout, or a denomination level)
// and picks its currency. It sends nothing and changes no device record; the
// results are the shared EnteredValue, EnteredMinPayout and EnteredCurrency.
#pragma once

#include <QDialog>
#include <optional>
#include <string_view>

#include "cctalk/state.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tellaro {

class frmValue : public QDialog {
    Q_OBJECT
public:
    enum Mode : int16_t { kPayout = 0, kFloat = 1, kLevel = 2 };

    explicit frmValue(Cct& cct, QWidget* parent = nullptr);

    // Takes the mode and the frame captions, marks the result cancelled, sets
    // the width of the mode and offers the device's currencies, the first
    // selected. The caller then sets the boxes' texts and shows it modal.
    void PrepareValueEntry(int16_t mode, const QString& caption1, const QString& caption2,
                           const DeviceRecord& device);

    QLineEdit* txtVal() const { return txtVal_; }
    QLineEdit* txtMin() const { return txtMin_; }

    // A box's text as hundredths: the leading number (blanks, tabs and line
    // feeds skipped wherever they stand) times 100, to the nearest whole
    // number, halves to the even neighbour.
    static double Hundredths(std::string_view text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ConnectSignals();
    void bttnSet_Click();
    // The result of one box, or none after telling the operator why not.
    std::optional<int32_t> Checked(const QLineEdit* box);
    // Whether the box still holds the text it was shown with.
    bool AsShown(const QLineEdit* box) const;

    Cct& cct_;
    int16_t mode_ = kPayout;
    QGroupBox* Frame1_ = nullptr;
    QLineEdit* txtVal_ = nullptr;
    QGroupBox* Frame2_ = nullptr;
    QLineEdit* txtMin_ = nullptr;
    QGroupBox* fmeCurrency_ = nullptr;
    QComboBox* cmbCurrency_ = nullptr;
    QPushButton* bttnSet_ = nullptr;
    QString shownVal_, shownMin_;
};

} // namespace tellaro
