// The system pay window: one row per device of the start-up's row list, the
// coin quantities of the hoppers, one Pay for all of them, and the totals of
// value requested, value paid out and credit paid in.
#pragma once

#include <QWidget>
#include <array>

#include "cctalk/state.h"

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tellaro {

class ClickLabel;
class ClickLineEdit;

class frmSystemPay : public QWidget, public SystemPayDisplay {
    Q_OBJECT
public:
    static constexpr int kRows = kSystemPayRows;
    // The window's width, which the main window opens wide enough to hold.
    static constexpr int kWidthTwips = 16020;

    // Builds the window's controls; nothing is bound or sent until Load.
    explicit frmSystemPay(Cct& cct, QWidget* parent = nullptr);

    // Binds the rows' labels into their devices' records and the totals into
    // the shared state, and polls each row's device. The opener calls it once
    // the window is placed; a later start-up builds a new table and calls it
    // again, so that no row names or pays another device.
    void Load();

    // Busy (halted): the quantity entry and Clear are hidden. Idle: the
    // quantity entry of each ready hopper is offered.
    void SetControlEnableState(ControlEnableState state);
    // Recomputes the value paid out from the hoppers' last payout counts.
    void UpdatePaid() override;

    QPushButton* payButton() const { return bttnPay_; }
    void SetStopText(const QString& text);

    // The size the window laid itself out for; it has no layout to ask.
    QSize sizeHint() const override { return size(); }

signals:
    // A row's device was picked with the right button; SelectedDevice holds it.
    void deviceMenuRequested(const QPoint& globalPos);

private:
    struct Row {
        ClickLabel* device = nullptr;
        ClickLabel* route = nullptr;
        ClickLabel* address = nullptr;
        ClickLabel* id = nullptr;
        ClickLabel* status = nullptr;
        ClickLabel* storedLevel = nullptr;
        ClickLineEdit* pay = nullptr;
        QSpinBox* upDown = nullptr;
        ClickLabel* evCount = nullptr;
        ClickLabel* lastPaid = nullptr;
        ClickLabel* unPaid = nullptr;
        ClickLabel* payEvCount = nullptr;
        ClickLabel* events = nullptr;
    };

    void BuildControls();
    void BuildRows();
    void BuildTotals();
    void ConnectSignals();
    void BindRow(int r, DeviceRecord& d);
    void PlaceAtTopLeft();
    void SetShape1Height(int twips);
    void FitFramesToShape();

    void OnPay();
    void OnClear();
    void OnQuantityClick(int r);
    void OnQuantityTextChanged(int r);
    void OnSpinnerChange(int r, int value);
    void OnDeviceMouseDown(int r, Qt::MouseButton button, const QPoint& globalPos);
    void OnRouteDoubleClick(int r);
    void OnCreditDoubleClick();
    void OnValuePaidDoubleClick();

    // The rows that show a device: the row list, at most twelve.
    int RowsShown() const;
    // The device of row r, or null when the row list names none in the table.
    DeviceRecord* RowDevice(int r) const;
    bool IsHopperRow(int r) const;
    double Quantity(int r) const;

    Cct& cct_;
    int shape1Height_ = 0; // twips
    std::array<Row, kRows> rows_{};
    // Each row's hopper event counter at the last Pay (-1: no Pay yet): a
    // status with that counter still reports the payout before it.
    std::array<int, kRows> counterAtPay_ = MakeCounters();
    static std::array<int, kRows> MakeCounters() {
        std::array<int, kRows> counters{};
        counters.fill(-1);
        return counters;
    }
    QGroupBox* Frame1_ = nullptr;
    QFrame* Shape1_ = nullptr;
    QLabel* lblCreditTime_ = nullptr;
    QGroupBox* Frame2_ = nullptr;
    ClickLabel* lblCreditAdded_ = nullptr;
    QGroupBox* Frame3_ = nullptr;
    ClickLabel* lblValuePaid_ = nullptr;
    QGroupBox* Frame4_ = nullptr;
    std::array<QRadioButton*, 2> opPayout_{};
    QPushButton* bttnPay_ = nullptr;
    QLabel* lblPayoutValue_ = nullptr;
    QLabel* lblStop_ = nullptr;
    QGroupBox* Frame5_ = nullptr;
    QPushButton* bttnClear_ = nullptr;
};

} // namespace tellaro
