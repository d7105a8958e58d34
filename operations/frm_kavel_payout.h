// The note payout window of a note recycler on the CC4 or CC6 interface: its
// note channels with the one stored for payout, its identity and counters,
// the six counters of its status, its events, and the requests to pay notes
// out or send one to the cashbox, which the polling engine serves.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "cctalk/state.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QTreeWidget;

namespace tellaro {

class frmKavelPayout : public QWidget, public NotePayoutDisplay {
    Q_OBJECT
public:
    static constexpr int kMinNotes = 1, kMaxNotes = 30;

    explicit frmKavelPayout(Cct& cct, QWidget* parent = nullptr);
    // The size that shows every control: they are placed, not laid out, so
    // the frame has no other measure of the window.
    QSize sizeHint() const override;

    // The device served, an index in Devices. Called before Load.
    void InitialiseData(int16_t deviceIndex);
    int16_t deviceIndex() const { return deviceIndex_; }
    // Binds the device's status labels and event box to this window, reads
    // its stored channel and its counters.
    void Load();

    // Whether `dev` is the device this window serves.
    bool Serves(const DeviceRecord& dev) const override;
    // Reads the recycler counts and rebuilds the list.
    void CC4UpdateBillCounters() override;
    // One of the six counters of the last status reply.
    void SetEventStatus(int index, std::string_view text) override;
    // Files a payout of `count` notes for the engine's next tick.
    bool PayoutBill(int16_t count);
    // Makes the channel of the selected row the stored (payout) channel.
    void SetStoredDenomination();
    // Payout and Bill to cashbox file requests that only a tick serves: the
    // opener offers them only while the system runs.
    void OfferRequests(bool running);

signals:
    // A button was released over the list: whether the selected row is a
    // channel row, and where the pointer is, for the main window's popup menu.
    void listMouseUp(Qt::MouseButton button, const QPoint& globalPos, bool channelRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectSignals();
    DeviceRecord* Device();
    void UnbindEarlierDevices();
    void ShowStoredChannel(DeviceRecord& d);
    void UpdateBillDisplay();
    bool ChannelRowSelected() const;
    void bttPayout_Click();
    void bttnCashBox_Click();
    void OnSpinnerChange(int value);
    void OnCountTextChanged();

    Cct& cct_;
    int16_t deviceIndex_ = -1;
    int16_t storedChannel_ = 0;

    QTreeWidget* lv1_ = nullptr;
    std::array<QLabel*, 3> lblStatus_{};
    QGroupBox* frameStatus_ = nullptr;
    std::array<QLabel*, 6> lblEventStatus_{};
    QGroupBox* frameEvents_ = nullptr;
    QTextEdit* rtb1_ = nullptr;
    QLineEdit* txtPayout_ = nullptr;
    QSpinBox* UpDown1_ = nullptr;
    QPushButton* bttPayout_ = nullptr;
    QPushButton* bttnCashBox_ = nullptr;

    // The sinks this window bound, so a later hand-over can take them back.
    LabelPtr statusSink_, eventSink_;
    EventBoxPtr boxSink_;
};

} // namespace tellaro
