// The device window of one Orvex hopper or payout: its denominations with
// levels and routes, the minimum payout of each currency, the total held, its
// revision, serial number and payout options, its event label and event box,
// and the three test buttons. The popup menu of the main window calls its
// procedures: payouts, floats, resets and empties leave requests in the
// device record for the polling engine; levels and routes are sent at once;
// the configuration dialogs of the device are asked of the window's opener.
#pragma once

#include <QWidget>
#include <string_view>
#include <vector>

#include "cctalk/state.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace tellaro {

class frmOrvexDevice : public QWidget, public DeviceDisplay {
    Q_OBJECT
public:
    // The dialogs of this window's device that live outside this folder: the
    // window asks for one, and its opener shows it.
    enum class DeviceDialog { ConfigurationOptions, PayoutOptions, InterfaceSelection };
    Q_ENUM(DeviceDialog)

    explicit frmOrvexDevice(Cct& cct, QWidget* parent = nullptr);

    // The window's load, called by its opener once the window is placed:
    // caption, the device's event label and box bound to this window, the
    // list's columns, the window index stored in the device, the list filled.
    void InitialiseData(int16_t deviceIndex, int16_t windowIndex);

    void SetPayByDenomination();
    void SetFloatByDenomination();
    void UpdateDisplay() override;
    void SetDeviceReset();
    void SetDeviceEmpty();
    void SetDeviceConfigOptions();
    void SetDeviceInerface();
    void SetPayoutValueLevel();
    void SetFloatValueLevel();
    void SetDeviceOptions();
    void SetDeviceLevels();
    void SetDeviceRoutes(std::string_view route);
    // The test buttons file requests that only a tick serves: the opener
    // offers them only while the system runs.
    void OfferRequests(bool running);

    int16_t deviceIndex() const { return deviceIndex_; }
    int16_t windowIndex() const { return windowIndex_; }
    // The device of this window, or null when the table no longer holds it.
    DeviceRecord* Device() const;
    // Bit 1 of the payout options.
    static bool LevelCheckOn(const DeviceRecord& d);

    QSize sizeHint() const override { return size(); }

signals:
    // The list was right-clicked; SelectedWindow holds this window's index.
    void deviceMenuRequested(const QPoint& globalPos);
    // The opener shows `dialog` modally for this window's device and returns
    // once it has closed.
    void dialogRequested(frmOrvexDevice::DeviceDialog dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectSignals();
    void ByDenomination(int16_t mode);
    // The denominations whose list rows are selected, in order.
    std::vector<int16_t> SelectedDenominations() const;
    void AddRow(const QString& key, const QString& text, const QStringList& columns = {});

    Cct& cct_;
    int16_t deviceIndex_ = -1;
    int16_t windowIndex_ = 0;
    QGroupBox* Frame1_ = nullptr;
    QTreeWidget* lv1_ = nullptr;
    QGroupBox* Frame3_ = nullptr;
    QTextEdit* rtb1_ = nullptr;
    QGroupBox* Frame2_ = nullptr;
    QLabel* lblEvent_ = nullptr;
    QPushButton* Command1_ = nullptr;
    QPushButton* Command2_ = nullptr;
    QPushButton* Command3_ = nullptr;
};

} // namespace tellaro
