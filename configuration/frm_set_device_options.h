// The payout options and PIN of an Orvex device: four option bits shown as
// pairs of option buttons and the PIN, sent to the device together; the PIN
// is saved for the device's serial number once the device has accepted it.
#pragma once

#include <QDialog>
#include <array>

#include "cctalk/state.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tellaro {

class frmSetDeviceOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmSetDeviceOptions(Cct& cct, QWidget* parent = nullptr);

    // The device and the index of its device window, redrawn after Set.
    void InitialiseData(int16_t deviceIndex, int16_t windowIndex);
    // Presets the buttons from the device's options and shows its saved PIN.
    void Load();

    void bttnSet_Click();
    void SelectPin();

private:
    struct Pair {
        uint8_t bit;
        QRadioButton* off;
        QRadioButton* on;
    };
    DeviceRecord* Device();
    std::string PinKey() const;

    Cct& cct_;
    int16_t deviceIndex_ = 0;
    int16_t windowIndex_ = 0;
    std::array<Pair, 4> pairs_{};
    QLineEdit* txtPin_;
    QPushButton* bttnSet_;
    QPushButton* bttnCancel_;
};

void OpenPayoutOptions(Cct& cct, QWidget* parent, int16_t deviceIndex, int16_t windowIndex);

} // namespace tellaro
