/*
 * Builds and drives the note payout window for one device of cct_.Devices. Load binds the window's
 * labels and event box to that device as shared sinks, reads the stored payout channel and the
 * recycler counts, and UpdateBillDisplay rebuilds the list from the device record. The buttons do
 * not talk to the device: they set billsToPay or billToCashboxRequest in the record for the
 * polling engine. Mouse releases over the list go out through listMouseUp for the main window's
 * menu, and SetStoredDenomination changes the stored channel from the selected row. Device() is
 * null unless the index names a CC4 or CC6 device, and each handler checks it.
 */
#include "frm_kavel_payout.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>

#include "cctalk/config_commands.h"
#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "cctalk/exchange.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

namespace {

// The role under which each row keeps its key: "CH" plus the index for channel rows, the caption
// for identity and counter rows, and empty for spacer rows.
constexpr int kKey = Qt::UserRole;
// ChannelRowSelected matches on this prefix, case-sensitively; no identity or counter caption
// starts with these two letters, so only channel rows match.
const QString kChannelKey = QStringLiteral("CH");

struct Column {
    const char* caption;
    int width;
};
// Widths in twips; Twips turns 2000 into 133 pixels.
constexpr Column kColumns[] = {{"Channel", 2000}, {"Channel ID", 2000}, {"Payout store", 1400}};

constexpr const char* kCounterHeaders[] = {"Event count",  "Remain count", "Paid count",
                                           "Unpaid count", "Stored count", "Store count"};

// The upper bound for a channel number, whatever channelCount the device reports.
constexpr int kHighestChannel = 16;

// Where the controls sit, in twips.
constexpr int kListWidth = 5520, kListHeight = 4200;
constexpr int kRightLeft = 5760, kRightWidth = 3720;
constexpr int kCountersTop = 5640;
// 9600 by 6360 twips is 640 by 424 pixels after Twips.
constexpr int kWidth = 9600, kHeight = 6360;

// A stored channel names a channel the device lists; a device may report any
// byte, and bill positions run from 1 to 16.
bool KnownChannel(const DeviceRecord& d, int channel) {
    // A channelCount of 20 still stops at 16, and a channelCount of 0 rejects every channel.
    return channel >= 1 && channel <= std::min<int>(d.channelCount, kHighestChannel);
}

QTreeWidgetItem* AddRow(QTreeWidget* list, const QString& key, const QString& text,
                        const QString& value = QString()) {
    // The list owns the item from creation, and clear() deletes it.
    auto* item = new QTreeWidgetItem(list, {text, value});
    item->setData(0, kKey, key);
    return item;
}

} // namespace

frmKavelPayout::frmKavelPayout(Cct& cct, QWidget* parent) : QWidget(parent), cct_(cct) {
    BuildControls();
    ConnectSignals();
}

void frmKavelPayout::BuildControls() {
    setObjectName(QStringLiteral("frmKavelPayout"));
    // The three status labels sit under the list, 360 twips apart.
    lv1_ = NewListView(this, "lv1", 120, 120, kListWidth, kListHeight);
    for (int k = 0; k < 3; ++k)
        lblStatus_[static_cast<std::size_t>(k)] = NewLabel(
            this, Indexed("lblStatus", k), QString(), 120, kListHeight + 240 + 360 * k, kListWidth);

    frameStatus_ = NewFrame(this, QStringLiteral("Frame1"), QStringLiteral("Status"));
    Place(frameStatus_, kRightLeft, 120, kRightWidth, 2400);
    for (int k = 0; k < 6; ++k) {
        const int top = 330 + 330 * k;
        NewLabel(frameStatus_, Indexed("Label2", k), kCounterHeaders[k], 120, top, 1800);
        lblEventStatus_[static_cast<std::size_t>(k)] =
            NewLabel(frameStatus_, Indexed("lblEventStatus", k), QString(), 2040, top, 1500);
    }

    frameEvents_ = NewFrame(this, QStringLiteral("Frame2"), QStringLiteral("Events"));
    Place(frameEvents_, kRightLeft, 2640, kRightWidth, 3600);
    rtb1_ = new QTextEdit(frameEvents_);
    rtb1_->setObjectName(QStringLiteral("rtb1"));
    rtb1_->setReadOnly(true);
    Place(rtb1_, 120, 300, kRightWidth - 240, 3180);

    // The box and the spinner both start at 1, so they agree before any edit.
    txtPayout_ = new QLineEdit(QStringLiteral("1"), this);
    txtPayout_->setObjectName(QStringLiteral("txtPayout"));
    Place(txtPayout_, 120, kCountersTop, 600, 315);
    UpDown1_ = new QSpinBox(this);
    UpDown1_->setObjectName(QStringLiteral("UpDown1"));
    // OnCountTextChanged clamps into this same range.
    UpDown1_->setRange(kMinNotes, kMaxNotes);
    UpDown1_->setSingleStep(1);
    UpDown1_->setValue(1);
    Place(UpDown1_, 720, kCountersTop, 255, 315);
    NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Bills"), 1080, kCountersTop + 30, 600);
    bttPayout_ =
        NewButton<QPushButton>(this, QStringLiteral("bttPayout"), QStringLiteral("&Payout"), 1800,
                               kCountersTop - 60, 1500, 420);
    bttnCashBox_ = NewButton<QPushButton>(this, QStringLiteral("bttnCashBox"),
                                          QStringLiteral("&Bill to cashbox"), 3420,
                                          kCountersTop - 60, 2100, 420);
    resize(Twips(kWidth), Twips(kHeight));
}

QSize frmKavelPayout::sizeHint() const { return {Twips(kWidth), Twips(kHeight)}; }

void frmKavelPayout::ConnectSignals() {
    // The filter watches the viewport rather than the tree because mouse events are delivered to
    // the viewport.
    lv1_->viewport()->installEventFilter(this);
    connect(bttPayout_, &QPushButton::clicked, this, &frmKavelPayout::bttPayout_Click);
    connect(bttnCashBox_, &QPushButton::clicked, this, &frmKavelPayout::bttnCashBox_Click);
    connect(UpDown1_, &QSpinBox::valueChanged, this, &frmKavelPayout::OnSpinnerChange);
    connect(txtPayout_, &QLineEdit::textChanged, this, &frmKavelPayout::OnCountTextChanged);
}

// Only stores the index; Load and every handler look the device up again by it, so a removed or
// replaced record is seen at the next call.
void frmKavelPayout::InitialiseData(int16_t deviceIndex) { deviceIndex_ = deviceIndex; }

void frmKavelPayout::OfferRequests(bool running) {
    bttPayout_->setEnabled(running);
    bttnCashBox_->setEnabled(running);
}

// Only a device on a recycling interface: the window files note requests.
DeviceRecord* frmKavelPayout::Device() {
    // When DeviceAt finds no record, or the interface is neither CC4 nor CC6, the window acts as
    // if it served no device.
    DeviceRecord* d = DeviceAt(cct_, deviceIndex_);
    const bool recycling = d && (d->interfaceCode == iface::CC4 || d->interfaceCode == iface::CC6);
    return recycling ? d : nullptr;
}

// A device handed over earlier stops writing into this window.
void frmKavelPayout::UnbindEarlierDevices() {
    // Compares pointers with the sinks from the previous Load, so only records holding this
    // window's own sinks are cleared; a sink bound by another window is left alone.
    for (DeviceRecord& d : cct_.Devices) {
        if (statusSink_ && d.statusLabel == statusSink_) d.statusLabel.reset();
        if (eventSink_ && d.eventLabel == eventSink_) d.eventLabel.reset();
        if (boxSink_ && d.eventBox == boxSink_) d.eventBox.reset();
    }
}

void frmKavelPayout::Load() {
    // Takes the icon of the window this one is placed in, or the application's icon when it has no
    // parent.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    setWindowIcon(owner ? owner->windowIcon() : QApplication::windowIcon());
    setWindowTitle(QStringLiteral("CC4 Note payout"));
    QStringList captions;
    for (const Column& c : kColumns) captions << c.caption;
    lv1_->setHeaderLabels(captions);
    for (int k = 0; k < 3; ++k) lv1_->setColumnWidth(k, Twips(kColumns[k].width));
    for (QLabel* label : lblStatus_) label->clear();
    for (QLabel* label : lblEventStatus_) label->clear();
    // Loaded again for another recycler: the events shown are the new one's.
    rtb1_->clear();

    // Runs before Device(), so a Load for a device that is not a recycler still releases the
    // earlier device's bindings.
    UnbindEarlierDevices();
    DeviceRecord* d = Device();
    if (!d) return;
    statusSink_ = BindLabel(lblStatus_[0]);
    eventSink_ = BindLabel(lblStatus_[1]);
    boxSink_ = BindEventBox(rtb1_);
    d->statusLabel = statusSink_;
    d->eventBox = boxSink_;
    d->eventLabel = eventSink_;
    // These two are set on the shared Cct itself, so the window loaded last holds them.
    cct_.CreditLabel = BindLabel(lblStatus_[2]);
    cct_.NotePayoutWindow = BindWindow<NotePayoutDisplay>(this);

    // A stored channel of 0 means none is set, which ShowStoredChannel reports.
    storedChannel_ = RequestVariableMC(cct_, *d);
    ShowStoredChannel(*d);
    CC4UpdateBillCounters();
}

// The stored channel's id; a channel the device does not list is unknown.
void frmKavelPayout::ShowStoredChannel(DeviceRecord& d) {
    if (storedChannel_ == 0) {
        AddEvent(cct_, d.eventBox.get(), "Payout denomination NOT set!", " ");
        return;
    }
    // Channel numbers start at 1, so channel 3 reads channelIds[2]; KnownChannel keeps the index
    // inside the listed channels.
    const std::string id = KnownChannel(d, storedChannel_)
                               ? d.channelIds[static_cast<std::size_t>(storedChannel_ - 1)]
                               : "unknown channel " + std::to_string(storedChannel_);
    AddEvent(cct_, d.eventBox.get(), "Payout denomination set at:", id);
}

bool frmKavelPayout::Serves(const DeviceRecord& dev) const {
    return DeviceAt(cct_, deviceIndex_) == &dev;
}

void frmKavelPayout::CC4UpdateBillCounters() {
    DeviceRecord* d = Device();
    if (!d) return;
    // Refreshes the record's counters first, so the rebuilt list shows the new values.
    RequestRecyclerCounts(cct_, *d);
    UpdateBillDisplay();
}

void frmKavelPayout::SetEventStatus(int index, std::string_view text) {
    // An index outside 0 to 5 is ignored.
    if (index >= 0 && index < static_cast<int>(lblEventStatus_.size()))
        lblEventStatus_[static_cast<std::size_t>(index)]->setText(ToQString(text));
}

void frmKavelPayout::UpdateBillDisplay() {
    // A poll may rebuild the list under a message box that this list's own
    // handler opened; the device may be gone since.
    const DeviceRecord* d = Device();
    // The row the operator picked stays picked: the polls rebuild the list
    // while the popup menu that acts on it is open.
    QTreeWidgetItem* picked = lv1_->currentItem();
    // Only a current item that is also selected is kept. It is remembered by position because
    // clear() deletes the items themselves.
    const int pickedRow = picked && picked->isSelected() ? lv1_->indexOfTopLevelItem(picked) : -1;
    lv1_->clear();
    if (!d) return;
    // Clamped to the size of channelIds, so a channelCount larger than the id list cannot index
    // past it.
    const int channels =
        std::clamp<int>(d->channelCount, 0, static_cast<int>(d->channelIds.size()));
    // Channel rows come first and in order, so a row's position is its channel minus one;
    // SetStoredDenomination and the "Yes" mark rely on this.
    for (int i = 0; i < channels; ++i)
        AddRow(lv1_, kChannelKey + QString::number(i), "Channel " + QString::number(i + 1),
               ToQString(d->channelIds[static_cast<std::size_t>(i)]));
    // Spacer rows have an empty key, so they never count as channel rows.
    AddRow(lv1_, QString(), QStringLiteral(" "));
    const std::pair<const char*, std::string> identity[] = {
        {"Equip ID", d->kind},
        {"Manuf ID", d->manufacturerId},
        {"Software rev", d->softwareRevision},
        {"Product code", d->productCode},
        {"Coms rev", d->commsRevision},
        {"Serial num", std::to_string(d->serialNumber)},
        {"RC Version", d->recyclerVersion},
    };
    for (const auto& [text, value] : identity) AddRow(lv1_, text, text, ToQString(value));
    AddRow(lv1_, QString(), QStringLiteral(" "));
    const std::pair<const char*, int32_t> counters[] = {
        {"RC Count", d->recyclerStored},           {"RC Current Count", d->recyclerCurrent},
        {"Total stored count", d->billsStored},    {"Dispensed bill count", d->billsDispensed},
        {"Cashbox bill count", d->billsToCashbox},
    };
    for (const auto& [text, value] : counters) AddRow(lv1_, text, text, QString::number(value));
    // Marks the stored channel in the Payout store column; channel 3 is row 2.
    if (KnownChannel(*d, storedChannel_))
        lv1_->topLevelItem(storedChannel_ - 1)->setText(2, QStringLiteral("Yes"));
    // Restores the pick by position; if the rebuilt list is shorter, the pick is dropped.
    if (pickedRow >= 0 && pickedRow < lv1_->topLevelItemCount())
        lv1_->setCurrentItem(lv1_->topLevelItem(pickedRow));
}

bool frmKavelPayout::PayoutBill(int16_t count) {
    // Only records the count for the engine's next tick, and returns true even when no recycler is
    // served.
    if (DeviceRecord* d = Device()) d->billsToPay = count;
    return true;
}

bool frmKavelPayout::ChannelRowSelected() const {
    const QTreeWidgetItem* item = lv1_->currentItem();
    return item && item->isSelected() && item->data(0, kKey).toString().startsWith(kChannelKey);
}

void frmKavelPayout::SetStoredDenomination() {
    DeviceRecord* d = Device();
    if (!d || !ChannelRowSelected()) return;
    // Row position plus one is the channel: the third row is channel 3.
    const auto channel = static_cast<uint8_t>(lv1_->indexOfTopLevelItem(lv1_->currentItem()) + 1);
    if (!ModifyVariableMC(cct_, *d, channel)) return;
    // A NAK is reported as the device needing to be empty, and the stored channel is left as it
    // was.
    if (d->cmd.nakReceived == 1) {
        AddEvent(cct_, d->eventBox.get(), "Payout denomination NOT changed",
                 "Device must be empty!");
        return;
    }
    // Reads the channel back from the device rather than assuming the new value took.
    storedChannel_ = RequestVariableMC(cct_, *d);
    ShowStoredChannel(*d);
    UpdateBillDisplay();
}

// A count the spinner cannot reach is not filed; the event box says why.
void frmKavelPayout::bttPayout_Click() {
    // kMinNotes and kMaxNotes are also the spinner's range, and they match the 1 to 30 in the
    // message below.
    const double count = WholeNumber(LeadingNumber(txtPayout_->text().toStdString()));
    if (count < kMinNotes || count > kMaxNotes) {
        if (DeviceRecord* d = Device())
            AddEvent(cct_, d->eventBox.get(), "Payout NOT requested",
                     "The number of bills must be from 1 to 30");
        return;
    }
    // The cast stays in range because count lies between 1 and 30 here.
    PayoutBill(static_cast<int16_t>(count));
}

void frmKavelPayout::bttnCashBox_Click() {
    // Sets a flag only; the engine's tick acts on it and the button gives no other feedback.
    if (DeviceRecord* d = Device()) d->billToCashboxRequest = true;
}

// Writing the box fires OnCountTextChanged, which sets the spinner with its signals blocked, so
// the two handlers do not call each other in a loop.
void frmKavelPayout::OnSpinnerChange(int value) { txtPayout_->setText(QString::number(value)); }

// The spinner steps on from whatever the box holds.
void frmKavelPayout::OnCountTextChanged() {
    const double value = WholeNumber(LeadingNumber(txtPayout_->text().toStdString()));
    // Blocks valueChanged while the spinner is set, so OnSpinnerChange does not rewrite the text
    // the operator is typing.
    const QSignalBlocker quiet(UpDown1_);
    // Out-of-range text is clamped for the spinner only: typing 45 leaves "45" in the box and 30
    // in the spinner, and the Payout button then refuses it.
    UpDown1_->setValue(static_cast<int>(std::clamp<double>(value, kMinNotes, kMaxNotes)));
}

bool frmKavelPayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lv1_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Fires on the release of any mouse button; the receiver decides which buttons open the
        // menu.
        emit listMouseUp(mouse->button(), mouse->globalPosition().toPoint(), ChannelRowSelected());
    }
    // Passes the event on, so the list still handles the click itself.
    return QWidget::eventFilter(watched, event);
}

} // namespace tellaro
