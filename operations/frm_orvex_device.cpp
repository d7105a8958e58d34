/*
 * Builds and drives the window of one Orvex device: a tree list of its denominations and other
 * facts, an event box, a large event label and three test buttons. The window keeps only the
 * device and window indices, and each action looks the record up again through Device(), so an
 * action does nothing once the table no longer holds the device. Most actions set a request flag
 * in the record or emit a signal for the opener. Level and route changes go through
 * SetDenominationLevel and SetDenominationRoute for the selected rows and then ask for a refresh.
 * InitialiseData must run before the list shows anything, since it binds the label and box and
 * sets the column captions.
 */
#include "frm_orvex_device.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "cctalk/device_commands.h"
#include "cctalk/exchange.h"
#include "cctalk/text_format.h"
#include "frm_pay_by_denomination.h"
#include "frm_value.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

namespace {

// Twips.
constexpr int kListWidth = 4300, kBoxWidth = 4600, kUpperHeight = 4800;
constexpr int kWindowWidth = 9300;

struct Column {
    const char* caption;
    int width;
};
// Column widths in twips, converted in InitialiseData. Column 0 takes AddRow's text, and the other
// three take its `columns` in order.
constexpr Column kColumns[] = {{"Country", 1200}, {"Value", 900}, {"Level", 800}, {"Route", 1000}};

struct TestButton {
    const char* name;
    const char* caption;
    // The DeviceRecord flag the button sets, applied to whatever record Device() returns at click
    // time.
    bool DeviceRecord::*request;
};
// ConnectSignals finds each button by these names through findChild, and BuildControls fills
// Command1_ to Command3_ in this order, so names and order must match.
constexpr TestButton kTestButtons[] = {
    {"Command1", "Payout Test", &DeviceRecord::payoutTestRequest},
    {"Command2", "Cashbox Test", &DeviceRecord::cashboxTestRequest},
    {"Command3", "Reset Values", &DeviceRecord::resetValuesRequest},
};

// Amounts are held in hundredths: 1250 is shown as FormatAmount(12.5).
QString Amount(int64_t hundredths) {
    return ToQString(FormatAmount(static_cast<double>(hundredths) / 100));
}

// The four payout option rows of a hopper: key and caption, bit, texts when
// set and when clear.
struct OptionRow {
    const char* key;
    int bit;
    const char* set;
    const char* clear;
};
// Each entry reads bit `bit` of payoutOptions1. Bit 1 also decides, through LevelCheckOn, whether
// a hopper's levels and total are shown.
constexpr OptionRow kOptionRows[] = {
    {"Pay mode", 0, "Free", "Split"},
    {"Level check", 1, "On", "Off"},
    {"Motor speed", 2, "High", "Low"},
    {"Calibration", 3, "Host", "Device"},
};

} // namespace

frmOrvexDevice::frmOrvexDevice(Cct& cct, QWidget* parent) : QWidget(parent), cct_(cct) {
    BuildControls();
    ConnectSignals();
}

void frmOrvexDevice::BuildControls() {
    setObjectName(QStringLiteral("frmOrvexDevice"));
    Frame1_ = NewFrame(this, QStringLiteral("Frame1"), QString());
    Place(Frame1_, 60, 0, kListWidth + 120, kUpperHeight);
    lv1_ = NewListView(Frame1_, "lv1", 60, 180, kListWidth, kUpperHeight - 240);
    // Several rows can be selected at once, so SetDeviceLevels and SetDeviceRoutes can act on
    // several denominations in one go.
    lv1_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Frame3_ = NewFrame(this, QStringLiteral("Frame3"), QStringLiteral("Events"));
    Place(Frame3_, kListWidth + 240, 0, kBoxWidth, kUpperHeight);
    rtb1_ = new QTextEdit(Frame3_);
    rtb1_->setObjectName(QStringLiteral("rtb1"));
    rtb1_->setReadOnly(true);
    Place(rtb1_, 60, 240, kBoxWidth - 120, kUpperHeight - 300);

    Frame2_ = NewFrame(this, QStringLiteral("Frame2"), QString());
    Place(Frame2_, 60, kUpperHeight + 60, kWindowWidth - 120, 700);
    lblEvent_ =
        NewLabel(Frame2_, QStringLiteral("lblEvent"), QString(), 120, 180, kWindowWidth - 360, 450);
    QFont big = lblEvent_->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lblEvent_->setFont(big);

    QPushButton** buttons[] = {&Command1_, &Command2_, &Command3_};
    // Buttons stand 1800 twips apart and are 1700 wide: the third (k = 2) starts at 3660.
    for (std::size_t k = 0; k < std::size(kTestButtons); ++k)
        *buttons[k] =
            NewButton<QPushButton>(this, kTestButtons[k].name, kTestButtons[k].caption,
                                   60 + 1800 * static_cast<int>(k), kUpperHeight + 900, 1700, 450);
    // The height covers the upper frames, the 700-twip label frame and the button row, which ends
    // at kUpperHeight + 1350.
    resize(Twips(kWindowWidth), Twips(kUpperHeight + 1500));
}

void frmOrvexDevice::ConnectSignals() {
    // findChild only works because the constructor has already run BuildControls.
    for (const TestButton& b : kTestButtons)
        connect(findChild<QPushButton*>(b.name), &QPushButton::clicked, this,
                [this, request = b.request] {
                    // If the device is gone by the time of the click, the click changes nothing.
                    if (DeviceRecord* d = Device()) d->*request = true;
                });
    // Mouse presses on a tree widget arrive at its viewport, not at the widget itself, so the
    // filter is installed there.
    lv1_->viewport()->installEventFilter(this);
}

void frmOrvexDevice::OfferRequests(bool running) {
    for (QPushButton* b : {Command1_, Command2_, Command3_}) b->setEnabled(running);
}

void frmOrvexDevice::InitialiseData(int16_t deviceIndex, int16_t windowIndex) {
    lblEvent_->clear();
    deviceIndex_ = deviceIndex;
    windowIndex_ = windowIndex;
    // The icon comes from the top-level window of the parent, or from the application when there
    // is no parent.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    setWindowIcon(owner ? owner->windowIcon() : QApplication::windowIcon());
    DeviceRecord* d = Device();
    // With no device, the title, the bindings, the columns and the list all stay empty.
    if (!d) return;
    setWindowTitle(ToQString(d->kind) + " ccTalk Address " + QString::number(d->address) +
                   " running CC2 (ccTalk Quorvane Orvex Payout interface)");
    // The device's event output now goes to this window's label and text box.
    d->eventLabel = BindLabel(lblEvent_);
    d->eventBox = BindEventBox(rtb1_);
    QStringList captions;
    for (const Column& c : kColumns) captions.append(c.caption);
    lv1_->setHeaderLabels(captions);
    for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
        lv1_->setColumnWidth(c, Twips(kColumns[c].width));
    d->windowIndex = windowIndex;
    UpdateDisplay();
}

DeviceRecord* frmOrvexDevice::Device() const { return DeviceAt(cct_, deviceIndex_); }

// Mask 2 is bit 1.
bool frmOrvexDevice::LevelCheckOn(const DeviceRecord& d) { return (d.payoutOptions1 & 2) != 0; }

void frmOrvexDevice::AddRow(const QString& key, const QString& text, const QStringList& columns) {
    auto* item = new QTreeWidgetItem(lv1_);
    // The key is kept as user data on column 0. A row added with an empty key and text is a blank
    // separator.
    item->setData(0, Qt::UserRole, key);
    item->setText(0, text);
    for (int c = 0; c < columns.size(); ++c) item->setText(c + 1, columns[c]);
}

// The denomination rows come first and in order: row i is denomination i.
void frmOrvexDevice::UpdateDisplay() {
    // Clearing drops any selection, so SelectedDenominations sees nothing until the user selects
    // again.
    lv1_->clear();
    DeviceRecord* d = Device();
    if (!d) return;
    const bool hopper = d->kind == kind::OrvexHopper;
    // Other devices always show their levels; a hopper shows them only when its level check is on.
    const bool levelsShown = !hopper || LevelCheckOn(*d);
    // Summed wide: levels of up to 65535 times values of up to 32 bits.
    int64_t total = 0;
    // A negative count is taken as 0, and the row count never exceeds the shortest vector. For
    // example, denomCount 8 with six levels gives six rows.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max<int16_t>(d->denomCount, 0)),
                                    d->denomCodes.size(), d->denomValues.size(),
                                    d->denomLevels.size(), d->denomRoutes.size()});
    for (std::size_t i = 0; i < n; ++i) {
        QString level = QStringLiteral("-");
        if (levelsShown) {
            level = QString::number(d->denomLevels[i]);
            // A level the device refused to report (-1) holds nothing known.
            if (d->denomLevels[i] >= 0) total += int64_t{d->denomLevels[i]} * d->denomValues[i];
        }
        AddRow("D" + QString::number(i), ToQString(d->denomCodes[i]),
               {Amount(d->denomValues[i]), level, ToQString(d->denomRoutes[i])});
    }
    // Stored even when levels are hidden; in that case no level was added, so the total is 0.
    d->deviceTotal = total;
    AddRow({}, {});
    // Only the currencies the list actually holds are shown, even if currencyCount is larger.
    const std::size_t currencies = std::min<std::size_t>(d->currencyCount, d->currencies.size());
    for (std::size_t c = 0; c < currencies; ++c)
        AddRow("MinPayout_" + QString::number(c), QStringLiteral("Min Payout:"),
               {ToQString(d->currencies[c]), Amount(d->currencyLimits[c].minPayout)});
    if (hopper && LevelCheckOn(*d)) {
        AddRow({}, {});
        // Shown only for a hopper with the level check on; other devices compute the total without
        // showing it.
        AddRow(QStringLiteral("DeviceTotal"), QStringLiteral("Total"), {QString(), Amount(total)});
    }
    AddRow({}, {});
    AddRow(QStringLiteral("ComsRev"), QStringLiteral("Coms Rev"),
           {QString::number(static_cast<int64_t>(LeadingNumber(d->commsRevision)))});
    AddRow(QStringLiteral("SerialNum"), QStringLiteral("Serial Number"),
           {QString::number(d->serialNumber)});
    if (!hopper) return;
    AddRow({}, {});
    for (const OptionRow& o : kOptionRows)
        AddRow(o.key, o.key, {(d->payoutOptions1 >> o.bit) & 1 ? o.set : o.clear});
}

void frmOrvexDevice::SetDeviceReset() {
    if (DeviceRecord* d = Device()) d->resetRequest = true;
}

void frmOrvexDevice::SetDeviceEmpty() {
    if (DeviceRecord* d = Device()) d->emptyRequest = true;
}

void frmOrvexDevice::SetDeviceConfigOptions() {
    // The signal is emitted only while the device exists; the opener then shows the dialog
    // modally.
    if (Device()) emit dialogRequested(DeviceDialog::ConfigurationOptions);
}

void frmOrvexDevice::SetDeviceInerface() {
    if (Device()) emit dialogRequested(DeviceDialog::InterfaceSelection);
}

void frmOrvexDevice::SetDeviceOptions() {
    if (Device()) emit dialogRequested(DeviceDialog::PayoutOptions);
}

// Mode 0 pays out and mode 1 floats; the dialog files the counts and the request itself.
void frmOrvexDevice::SetPayByDenomination() { ByDenomination(0); }
void frmOrvexDevice::SetFloatByDenomination() { ByDenomination(1); }

void frmOrvexDevice::ByDenomination(int16_t mode) {
    if (!Device()) return;
    // Shown modally and destroyed on return.
    frmPayByDenomination dialog(cct_, this);
    dialog.InitialiseDeviceData(deviceIndex_, mode);
    dialog.exec();
}

void frmOrvexDevice::SetPayoutValueLevel() {
    DeviceRecord* d = Device();
    if (!d) return;
    frmValue dialog(cct_, this);
    dialog.PrepareValueEntry(frmValue::kPayout, QStringLiteral("Value to pay"), QString(), *d);
    dialog.txtVal()->setText(QStringLiteral("0.00"));
    dialog.exec();
    // An entered value of -1 or below files nothing. The record is looked up again because the
    // table may have changed while the modal dialog ran.
    if (cct_.EnteredValue <= -1 || !(d = Device())) return;
    // In hundredths, as elsewhere in this window.
    d->payoutValue = cct_.EnteredValue;
    d->valueCurrency = cct_.EnteredCurrency;
    AddEvent(cct_, d->eventBox.get(), "Payout Request",
             cct_.EnteredCurrency + " " +
                 FormatAmount(static_cast<double>(cct_.EnteredValue) / 100));
    // The flag is set last, after the value and currency it relies on are in place.
    d->payoutRequest = true;
}

void frmOrvexDevice::SetFloatValueLevel() {
    DeviceRecord* d = Device();
    if (!d) return;
    frmValue dialog(cct_, this);
    dialog.PrepareValueEntry(frmValue::kFloat, QStringLiteral("Value to float"),
                             QStringLiteral("Min payout"), *d);
    dialog.txtVal()->setText(QStringLiteral("0.00"));
    dialog.txtMin()->setText(
        ToQString(FormatAmount(static_cast<double>(d->currencyLimits[0].minPayout) / 100)));
    dialog.exec();
    if (cct_.EnteredValue <= -1 || !(d = Device())) return;
    d->floatValue = cct_.EnteredValue;
    d->floatMinPayout = cct_.EnteredMinPayout;
    d->valueCurrency = cct_.EnteredCurrency;
    AddEvent(cct_, d->eventBox.get(), "Float Request",
             FormatAmount(static_cast<double>(cct_.EnteredValue) / 100));
    d->floatRequest = true;
}

// The rows are taken before the dialog opens: a refresh while it is open
// rebuilds the list and drops its selection.
void frmOrvexDevice::SetDeviceLevels() {
    if (!Device()) return;
    const std::vector<int16_t> rows = SelectedDenominations();
    frmValue dialog(cct_, this);
    // Safe to dereference here because of the check just above.
    dialog.PrepareValueEntry(frmValue::kLevel, QStringLiteral("Set level"), QString(), *Device());
    dialog.txtVal()->setText(QStringLiteral("0"));
    dialog.exec();
    DeviceRecord* d = Device();
    if (cct_.EnteredValue <= -1 || !d) return;
    // The entry comes in hundredths. The level is the whole number of units, so an entry of 1500
    // gives level 15.
    const auto level = static_cast<int32_t>(WholeNumber(cct_.EnteredValue / 100.0));
    for (int16_t i : rows)
        if (!SetDenominationLevel(cct_, *d, i, level)) return;
    // Asks for the levels to be read again, so that the list shows what the device now holds.
    d->refreshLevelsRequest = true;
}

void frmOrvexDevice::SetDeviceRoutes(std::string_view route) {
    DeviceRecord* d = Device();
    if (!d) return;
    for (int16_t i : SelectedDenominations())
        if (!SetDenominationRoute(cct_, *d, i, route)) return;
    d->refreshLevelsRequest = true;
}

std::vector<int16_t> frmOrvexDevice::SelectedDenominations() const {
    std::vector<int16_t> rows;
    const DeviceRecord* d = Device();
    // Limited to denomCount so that a selected separator or information row below the
    // denominations is never taken as a denomination.
    const int n = d ? std::min<int>(d->denomCount, lv1_->topLevelItemCount()) : 0;
    for (int i = 0; i < n; ++i)
        if (lv1_->topLevelItem(i)->isSelected()) rows.push_back(static_cast<int16_t>(i));
    return rows;
}

// A right button down in the list opens the device menu; other buttons open
// nothing.
bool frmOrvexDevice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lv1_->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // Set before the signal, so that menu handlers know which window the menu belongs to.
            cct_.SelectedWindow = windowIndex_;
            emit deviceMenuRequested(mouse->globalPosition().toPoint());
        }
    }
    // The event is passed on, so the list still handles the press itself, including its selection.
    return QWidget::eventFilter(watched, event);
}

} // namespace tellaro
