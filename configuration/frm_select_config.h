// The device picker: lists the connected devices and, on a double-click,
// opens the configuration dialog that suits the row's kind, product code and
// mode ("Config" or "Interface").
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "cctalk/state.h"

class QGroupBox;
class QTreeWidget;

namespace tellaro {

class frmSelectConfig : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectConfig(Cct& cct, QWidget* parent = nullptr);

    // The index has no use beyond being kept (openers pass 0).
    void InitialiseData(int16_t index, const QString& mode);
    // Lists the devices: one row per device, but only the first of the
    // "Payout" devices whose product code begins with "OC".
    void Load();

    // Acts on the selected row; with none selected it does nothing.
    void lv1_DblClick();

private:
    void ShowNotSupported(const QString& rowText);
    // The first device at address 40 on interface CC1.
    std::optional<int16_t> FindBnvCodeDevice() const;
    // The index of the first device at `address`; -1 for none.
    int16_t FirstDeviceAt(uint8_t address) const;

    Cct& cct_;
    int16_t index_ = 0;
    QString mode_;
    std::vector<uint8_t> rowMap_; // row -> device index
    QGroupBox* frame_;
    QTreeWidget* lv1_;
};

} // namespace tellaro
