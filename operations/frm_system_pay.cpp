/*
 * Builds and runs the system pay window: a grid of device rows whose labels Load hands to the
 * device records and the shared state, a quantity box with a spinner for each hopper, and totals
 * frames below the grid. The layout is fixed in twips. The border shape's height is set from the
 * number of rows, the row frame follows the shape, and everything below follows the row frame.
 * Each row's handlers carry that row's index. The quantity box and spinner keep each other in
 * step, Pay files each hopper's count into its device record and raises a request flag, and
 * UpdatePaid totals what the hoppers reported since that Pay.
 */
#include "frm_system_pay.h"

#include <QApplication>
#include <QGroupBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>

#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "cctalk/polling.h"
#include "cctalk/text_format.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

namespace {

// Positions and sizes in twips. The rows sit 360 apart, the first 720 from
// the top of the row frame.
constexpr int kHeaderTop = 360;
constexpr int kRowTop = 720;
constexpr int kRowPitch = 360;
constexpr int kWindowWidth = frmSystemPay::kWidthTwips;
constexpr int kFrame1Left = 60;
constexpr int kFrame1Width = 15900;
constexpr int kShape1Top = 600;
constexpr int kDesignShape1Height = 4500;
constexpr int kLowerFrameHeight = 1500;

// A frame's extra height over the border shape, the window's over the row
// frame, and the gap between the row frame and the frames below it.
constexpr int kFrame1OverShape = 500;
constexpr int kWindowOverFrame1 = 2000;
constexpr int kGapBelowFrame1 = 200;

// The last picked device label stands opaque in the highlight colour, the
// others are transparent.
void Highlight(QLabel* label, bool on) {
    // Every label keeps the highlight background role; only auto-fill decides whether that
    // background is painted, so turning it off leaves the label transparent again.
    label->setAutoFillBackground(on);
    label->setBackgroundRole(QPalette::Highlight);
    label->setForegroundRole(on ? QPalette::HighlightedText : QPalette::WindowText);
}

} // namespace

// The controls have to exist before ConnectSignals can wire their signals.
frmSystemPay::frmSystemPay(Cct& cct, QWidget* parent) : QWidget(parent), cct_(cct) {
    BuildControls();
    ConnectSignals();
}

// ---- controls ----------------------------------------------------------------

void frmSystemPay::BuildControls() {
    setObjectName(QStringLiteral("frmSystemPay"));
    Frame1_ = NewFrame(this, QStringLiteral("Frame1"), QString());
    Shape1_ = new QFrame(Frame1_);
    Shape1_->setObjectName(QStringLiteral("Shape1"));
    Shape1_->setFrameShape(QFrame::Box);
    lblCreditTime_ = NewLabel(Frame1_, QStringLiteral("lblCreditTime"), QString(), 11880, 60, 3900);
    BuildRows();
    BuildTotals();
    // SetShape1Height stores the height that FitFramesToShape reads, so it has to run first.
    SetShape1Height(kDesignShape1Height);
    FitFramesToShape();
}

void frmSystemPay::BuildRows() {
    // One entry per label column: the header label's object name and caption, the per-row
    // control's base name, its left and width in twips, and the Row field that receives each row's
    // label.
    struct Column {
        const char* header;
        const char* caption;
        const char* control;
        int left;
        int width;
        ClickLabel* Row::*member;
    };
    // Left to right; the pay quantity ("Pay qty") stands between Stored Level
    // and Qty to pay and is built below.
    static constexpr Column kColumns[] = {
        {"Label1_0", "Device", "lblDevice", 120, 1700, &Row::device},
        {"Label3", "Route", "lblRoute", 1860, 600, &Row::route},
        {"Label1_1", "address", "lblAddress", 2500, 800, &Row::address},
        {"Label1_2", "Coin ID", "lblID", 3340, 900, &Row::id},
        {"Label1_3", "Status", "lblStatus", 4280, 1300, &Row::status},
        // Wide enough for any level a hopper reports, 32 bits with a sign.
        {"Label2", "Stored Level", "lblStoredLevel", 5620, 1240, &Row::storedLevel},
        {"Label1_5", "Qty to  pay", "lblEvCount", 7800, 1150, &Row::evCount},
        {"Label1_7", "Last paid", "lblLastPaid", 9000, 900, &Row::lastPaid},
        {"Label1_8", "Last unpaid", "lblUnPaid", 9960, 1100, &Row::unPaid},
        {"Label1_9", "Ev cnt", "lblPayEvCount", 11120, 700, &Row::payEvCount},
        {"Label1_6", "Events", "lblEvents", 11880, 3900, &Row::events},
    };
    constexpr int kPayLeft = 6860, kPayWidth = 600, kUpDownWidth = 255;
    // What may be typed as a quantity: a whole number of coins, 0 to 255, as
    // the dispense command carries one byte (leading zeros do no harm).
    static const QRegularExpression kCoinCount(
        QStringLiteral("0*([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5])"));

    for (const Column& c : kColumns)
        NewLabel(Frame1_, QString::fromLatin1(c.header), QString::fromLatin1(c.caption), c.left,
                 kHeaderTop, c.width);
    NewLabel(Frame1_, QStringLiteral("Label1_4"), QStringLiteral("Pay qty"), kPayLeft, kHeaderTop,
             kPayWidth + kUpDownWidth);

    // Each row gets one label per column, stored through the column's member pointer, then the pay
    // box and its spinner; row 3 sits at 720 + 3 × 360 = 1800 twips.
    for (int r = 0; r < kRows; ++r) {
        Row& row = rows_[r];
        const int top = kRowTop + r * kRowPitch;
        for (const Column& c : kColumns)
            row.*c.member = NewLabel<ClickLabel>(Frame1_, Indexed(c.control, r), QString(), c.left,
                                                 top, c.width);
        // Every device label starts unhighlighted; OnDeviceMouseDown later moves the highlight.
        Highlight(row.device, false);

        row.pay = new ClickLineEdit(QStringLiteral("0"), Frame1_);
        row.pay->setObjectName(Indexed("txtPay", r));
        // Parented to the box, the validator is deleted along with it.
        row.pay->setValidator(new QRegularExpressionValidator(kCoinCount, row.pay));
        Place(row.pay, kPayLeft, top, kPayWidth, kLineHeight);

        row.upDown = new QSpinBox(Frame1_);
        row.upDown->setObjectName(Indexed("UpDown1", r));
        // The spinner's range matches the one-byte limit of the quantity box.
        row.upDown->setRange(0, 255);
        row.upDown->setSingleStep(1);
        // Only the arrows show; the quantity reads in txtPay beside them.
        Place(row.upDown, kPayLeft + kPayWidth, top, kUpDownWidth, kLineHeight);
    }
}

void frmSystemPay::BuildTotals() {
    Frame2_ = NewFrame(this, QStringLiteral("Frame2"), QStringLiteral("Value paid in"));
    lblCreditAdded_ = NewLabel<ClickLabel>(Frame2_, QStringLiteral("lblCreditAdded"), QString(),
                                           240, 480, 1920, 400);
    MakePanel(lblCreditAdded_);

    Frame3_ = NewFrame(this, QStringLiteral("Frame3"), QString());
    lblValuePaid_ = NewLabel<ClickLabel>(Frame3_, QStringLiteral("lblValuePaid"), QString(), 240,
                                         480, 1920, 400);
    MakePanel(lblValuePaid_);

    Frame4_ = NewFrame(this, QStringLiteral("Frame4"), QStringLiteral("Request Total"));
    opPayout_[0] = NewButton<QRadioButton>(Frame4_, QStringLiteral("opPayout_0"),
                                           QStringLiteral("Payout"), 240, 300, 1400, 300);
    opPayout_[1] = NewButton<QRadioButton>(Frame4_, QStringLiteral("opPayout_1"),
                                           QStringLiteral("Cashbox"), 240, 780, 1400, 300);
    // Payout is the default, so Pay raises the payout request unless Cashbox is picked.
    opPayout_[0]->setChecked(true);
    bttnPay_ = NewButton<QPushButton>(Frame4_, QStringLiteral("bttnPay"), QStringLiteral("&Pay"),
                                      1800, 420, 1200, 500);
    lblPayoutValue_ =
        NewLabel(Frame4_, QStringLiteral("lblPayoutValue"), QString(), 3200, 480, 1600, 400);
    MakePanel(lblPayoutValue_);
    lblStop_ = NewLabel(Frame4_, QStringLiteral("lblStop"), QString(), 5000, 480, 1800, 400);

    Frame5_ = NewFrame(this, QStringLiteral("Frame5"), QString());
    bttnClear_ = NewButton<QPushButton>(Frame5_, QStringLiteral("bttnClear"),
                                        QStringLiteral("Clear &Request"), 240, 420, 1920, 500);
}

void frmSystemPay::SetShape1Height(int twips) {
    shape1Height_ = twips;
    // The shape is inset 60 twips from each side of the row frame and starts 600 twips from its
    // top.
    Place(Shape1_, 60, kShape1Top, kFrame1Width - 120, twips);
    // Lowered beneath its siblings, so the row labels draw over the border.
    Shape1_->lower();
}

// The row frame follows the border shape, the window and the frames below it
// follow the row frame.
void frmSystemPay::FitFramesToShape() {
    // With the design height of 4500, the row frame is 5000 high, the lower frames start at 5200
    // and the window is 7000 high.
    const int frame1Height = shape1Height_ + kFrame1OverShape;
    const int lowerTop = frame1Height + kGapBelowFrame1;
    Place(Frame1_, kFrame1Left, 0, kFrame1Width, frame1Height);
    Place(Frame2_, 60, lowerTop, 2400, kLowerFrameHeight);
    Place(Frame3_, 2580, lowerTop, 2400, kLowerFrameHeight);
    Place(Frame4_, 5100, lowerTop, 7000, kLowerFrameHeight);
    Place(Frame5_, 12220, lowerTop, 2400, kLowerFrameHeight);
    resize(Twips(kWindowWidth), Twips(frame1Height + kWindowOverFrame1));
    // Loaded again by a later start-up, the window is already framed.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->resize(sub->sizeHint());
}

// At the top left of the main window's client area: the frame moves, the
// window stays inside it.
void frmSystemPay::PlaceAtTopLeft() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->move(0, 0);
    else
        move(0, 0);
}

void frmSystemPay::ConnectSignals() {
    for (int r = 0; r < kRows; ++r) {
        const Row& row = rows_[r];
        // Each lambda captures its row index by value, so the shared handlers know which row
        // fired.
        connect(row.pay, &ClickLineEdit::clicked, this, [this, r] { OnQuantityClick(r); });
        connect(row.pay, &QLineEdit::textChanged, this, [this, r] { OnQuantityTextChanged(r); });
        connect(row.upDown, &QSpinBox::valueChanged, this,
                [this, r](int value) { OnSpinnerChange(r, value); });
        connect(row.device, &ClickLabel::mousePressed, this,
                [this, r](Qt::MouseButton button, const QPoint& at) {
                    OnDeviceMouseDown(r, button, at);
                });
        connect(row.route, &ClickLabel::doubleClicked, this, [this, r] { OnRouteDoubleClick(r); });
    }
    connect(bttnPay_, &QPushButton::clicked, this, &frmSystemPay::OnPay);
    connect(bttnClear_, &QPushButton::clicked, this, &frmSystemPay::OnClear);
    connect(lblCreditAdded_, &ClickLabel::doubleClicked, this, &frmSystemPay::OnCreditDoubleClick);
    connect(lblValuePaid_, &ClickLabel::doubleClicked, this, &frmSystemPay::OnValuePaidDoubleClick);
}

// ---- load ----------------------------------------------------------------------

void frmSystemPay::Load() {
    // The icon comes from the parent's top-level window, or from the application when there is no
    // parent.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    setWindowIcon(owner ? owner->windowIcon() : QApplication::windowIcon());
    setWindowTitle(QStringLiteral("ccTalk System Pay"));
    PlaceAtTopLeft();
    cct_.SystemPayWindow = BindWindow<SystemPayDisplay>(this);

    cct_.CreditLabel = BindLabel(lblCreditAdded_);
    cct_.ValuePaidLabel = BindLabel(lblValuePaid_);
    lblCreditTime_->clear();

    // Every row is wiped, including rows past RowsShown, so a shorter row list leaves no stale
    // text behind. The quantity boxes start at 0 and stay hidden until SetControlEnableState
    // offers them.
    for (Row& row : rows_) {
        for (QLabel* label :
             {row.device, row.route, row.address, row.id, row.status, row.storedLevel, row.evCount,
              row.lastPaid, row.unPaid, row.payEvCount, row.events})
            label->clear();
        // A row that held another kind before this load shows its counters again.
        for (QLabel* counter : {row.evCount, row.lastPaid, row.unPaid}) counter->show();
        row.pay->setText(QStringLiteral("0"));
        row.pay->hide();
        row.upDown->hide();
    }
    const int n = RowsShown();
    for (int r = 0; r < n; ++r)
        if (DeviceRecord* d = RowDevice(r)) BindRow(r, *d);
    cct_.CreditTimeLabel = BindLabel(lblCreditTime_);

    // Up to two rows get 1000 twips each, and more get 500 each: two rows give 2000, three give
    // 1500 and five give 2500.
    SetShape1Height(n * (n > 2 ? 500 : 1000));

    // A device that does not answer its first poll ends the load here: the
    // window keeps its design size and button states.
    for (int r = 0; r < n; ++r)
        if (DeviceRecord* d = RowDevice(r); d && !PollDevice(cct_, *d)) return;

    FitFramesToShape();
    bttnClear_->hide();
    bttnPay_->setEnabled(false);
    lblPayoutValue_->clear();
    lblValuePaid_->clear();
    lblCreditAdded_->clear();
}

void frmSystemPay::BindRow(int r, DeviceRecord& d) {
    const Row& row = rows_[r];
    row.device->setText(ToQString(d.kind));
    row.address->setText(QString::number(d.address));
    if (IsHopper(d.kind)) {
        row.id->setText(ToQString(d.channelIds[0]));
        row.route->setText(QStringLiteral("CB"));
    } else {
        row.route->setText(QStringLiteral(" -"));
        row.id->setText(QStringLiteral("-"));
        row.evCount->hide();
        row.lastPaid->hide();
        row.unPaid->hide();
    }
    // Every kind has its status, event, counter, level and pay-event labels bound into the record,
    // including counters hidden for non-hoppers.
    d.statusLabel = BindLabel(row.status);
    d.eventLabel = BindLabel(row.events);
    d.counterLabels = {BindLabel(row.evCount), BindLabel(row.lastPaid), BindLabel(row.unPaid)};
    d.levelLabel = BindLabel(row.storedLevel);
    d.payEventLabel = BindLabel(row.payEvCount);
}

// ---- the operations of the system ----------------------------------------------

void frmSystemPay::SetControlEnableState(ControlEnableState state) {
    const bool idle = state == ControlEnableState::Idle;
    for (int r = 0; r < RowsShown(); ++r) {
        if (!IsHopperRow(r)) continue;
        const Row& row = rows_[r];
        // IsHopperRow has already ruled out a null device here.
        const bool offer = idle && RowDevice(r)->hopperReady;
        row.pay->setHidden(!offer);
        row.upDown->setHidden(!offer);
        // When idle, a hopper that is not ready loses its quantity, because OnPay reads the box of
        // every hopper row, hidden or not; while busy, the quantities are kept.
        if (idle && !offer) row.pay->setText(QStringLiteral("0"));
    }
    bttnClear_->setHidden(!idle);
    if (!idle) lblPayoutValue_->clear();
}

void frmSystemPay::UpdatePaid() {
    double sum = 0; // hundredths
    // Sums, for each hopper row with a quantity above 0 whose event counter has moved since Pay,
    // the third status entry times the first channel's value, in hundredths: 4 × 25 gives 100,
    // shown as FormatAmount(1.0).
    for (int r = 0; r < RowsShown(); ++r)
        if (IsHopperRow(r) && Quantity(r) > 0) {
            const DeviceRecord& d = *RowDevice(r);
            if (d.hopperStatus[0] == counterAtPay_[static_cast<std::size_t>(r)]) continue;
            sum += d.hopperStatus[2] * d.channelValues[0];
        }
    // The label is bound only in Load; before that, the total is not shown anywhere.
    if (cct_.ValuePaidLabel) cct_.ValuePaidLabel->setText(FormatAmount(sum / 100));
}

void frmSystemPay::SetStopText(const QString& text) { lblStop_->setText(text); }

// ---- event handlers ------------------------------------------------------------

// Files every hopper's quantity; the polling engine sends them on its next tick.
void frmSystemPay::OnPay() {
    // Every device's count is zeroed first, so a device that is not in a shown hopper row sends
    // nothing.
    for (DeviceRecord& d : cct_.Devices) d.coinsToPay = 0;
    for (int r = 0; r < RowsShown(); ++r) {
        DeviceRecord* d = RowDevice(r);
        if (!d) continue;
        if (d->eventLabel) d->eventLabel->setText("");
        d->payoutNoticeHeld = false;
        // The counter is recorded for every row with a device, hopper or not, so UpdatePaid can
        // tell a new payout report from the previous one.
        counterAtPay_[static_cast<std::size_t>(r)] = d->hopperStatus[0];
        // The dispense command carries the count in one byte.
        if (IsHopper(d->kind))
            d->coinsToPay = static_cast<int32_t>(std::clamp(WholeNumber(Quantity(r)), 0.0, 255.0));
    }
    // The radio choice decides which request flag is raised; the other flag is left as it was.
    if (opPayout_[0]->isChecked())
        cct_.SystemPayRequest = true;
    else
        cct_.SystemCashboxRequest = true;
    // The paid total restarts at zero for this Pay; UpdatePaid replaces it as reports come in.
    lblValuePaid_->setText(QStringLiteral("0.00"));
}

void frmSystemPay::OnClear() {
    // Rows past RowsShown are reset too. Each setText fires textChanged, which moves that row's
    // spinner to 0 without recomputing the requested total.
    for (const Row& row : rows_) row.pay->setText(QStringLiteral("0"));
}

void frmSystemPay::OnQuantityClick(int r) {
    const double value = Quantity(r);
    // Each click adds one, up to 255: 254 becomes 255, and 255 stays as it is.
    if (value < 255) rows_[r].pay->setText(QString::number(value + 1, 'g', 15));
}

// The spinner steps on from whatever the box holds.
void frmSystemPay::OnQuantityTextChanged(int r) {
    // A quantity above 255 sets the spinner to 255, and one below 0 sets it to 0.
    const double value = std::clamp(WholeNumber(Quantity(r)), 0.0, 255.0);
    // Blocking the spinner's signals keeps setValue from calling OnSpinnerChange, which would
    // rewrite the box's text and recompute the total.
    const QSignalBlocker quiet(rows_[r].upDown);
    rows_[r].upDown->setValue(static_cast<int>(value));
}

// The requested total counts the boxes on offer, rounded to whole hundredths
// after each row.
void frmSystemPay::OnSpinnerChange(int r, int value) {
    // Writing the box fires OnQuantityTextChanged, which sets the spinner to the same value with
    // its signals blocked, so the two do not loop.
    rows_[r].pay->setText(QString::number(value));
    double total = 0;
    for (int k = 0; k < RowsShown(); ++k)
        if (!rows_[k].pay->isHidden() && RowDevice(k))
            total = WholeNumber(total + Quantity(k) * RowDevice(k)->channelValues[0]);
    lblPayoutValue_->setText(QString::fromStdString(FormatAmount(total / 100)));
}

void frmSystemPay::OnDeviceMouseDown(int r, Qt::MouseButton button, const QPoint& globalPos) {
    // The highlight moves to the pressed row whatever the button.
    for (const Row& row : rows_) Highlight(row.device, false);
    Highlight(rows_[r].device, true);
    // A row that shows no device selects nothing.
    if (button != Qt::RightButton || !RowDevice(r)) return;
    // SelectedDevice takes the row list's entry, not the record pointer.
    cct_.SelectedDevice = cct_.PayRowDevice[r];
    emit deviceMenuRequested(globalPos);
}

void frmSystemPay::OnRouteDoubleClick(int r) {
    QLabel* route = rows_[r].route;
    // Only a hopper row's CB and PS swap; the dashes of other kinds and the text of blank rows
    // stay as they are.
    if (route->text() == QLatin1String("CB"))
        route->setText(QStringLiteral("PS"));
    else if (route->text() == QLatin1String("PS"))
        route->setText(QStringLiteral("CB"));
}

void frmSystemPay::OnCreditDoubleClick() {
    // The shared credit total is reset along with its label, whereas a double-click on the paid
    // total clears only that label.
    cct_.CreditTotal = 0;
    lblCreditAdded_->setText(QStringLiteral("0.00"));
}

void frmSystemPay::OnValuePaidDoubleClick() { lblValuePaid_->setText(QStringLiteral("0.00")); }

// ---- rows ------------------------------------------------------------------------

int frmSystemPay::RowsShown() const { return std::clamp<int>(cct_.PayRowCount, 0, kRows); }

DeviceRecord* frmSystemPay::RowDevice(int r) const {
    // Rows past the list have no device, whatever PayRowDevice holds for them.
    if (r < 0 || r >= RowsShown()) return nullptr;
    return DeviceAt(cct_, cct_.PayRowDevice[static_cast<std::size_t>(r)]);
}

bool frmSystemPay::IsHopperRow(int r) const {
    const DeviceRecord* d = RowDevice(r);
    return d && IsHopper(d->kind);
}

double frmSystemPay::Quantity(int r) const {
    return LeadingNumber(rows_[r].pay->text().toStdString());
}

} // namespace tellaro
