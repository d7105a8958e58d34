#include "frm_pay_by_denomination.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "cctalk/text_format.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

namespace {

// Twips.
constexpr int kWidth = 5900;
constexpr int kRowTop = 600, kRowPitch = 300;
constexpr int kHeaderTop = 200;
constexpr int kFrameLess = 550, kBottomMargin = 60;
// The columns' titles; a row's controls stand 100 twips right of them.
constexpr std::size_t kColumns = 4;
constexpr int kColumnLeft[kColumns] = {400, 1500, 2500, 3500};
constexpr int kRowIndent = 100;
constexpr int kButtonLeft = 4500;
constexpr int kGap = 100; // between a title and the next column
// A count goes out in two bytes.
constexpr double kMaxCount = 65535;

const QColor kGreen(0, 192, 0);
const QColor kRed(192, 0, 0);

QLabel* RowLabel(QWidget* parent, const QString& name, const QString& text, int left, int top) {
    QLabel* label = NewLabel(parent, name, text, left, top, 1200, 400);
    label->adjustSize();
    return label;
}

void SetColor(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// The whole number a count box holds: its leading number, halves to even.
double Count(const QLineEdit* box) { return WholeNumber(LeadingNumber(box->text().toStdString())); }

} // namespace

frmPayByDenomination::frmPayByDenomination(Cct& cct, QWidget* parent) : QDialog(parent), cct_(cct) {
    BuildControls();
    ConnectSignals();
}

void frmPayByDenomination::BuildControls() {
    setObjectName(QStringLiteral("frmPayByDenomination"));
    Frame1_ = NewFrame(this, QStringLiteral("Frame1"), QString());
    bttnPayout_ = NewButton<QPushButton>(Frame1_, QStringLiteral("bttnPayout"), QString(),
                                         kButtonLeft, 150, 1200, 400);
    bttnCancel_ = NewButton<QPushButton>(Frame1_, QStringLiteral("bttnCancel"),
                                         QStringLiteral("&Cancel"), kButtonLeft, 600, 1200, 400);
    const char* const names[] = {"lblDenom", "lblStoredLevel", "lblRoute", "lblRequest"};
    const char* const titles[] = {"Denomination", "Stored Level", "Route", "Requested Level"};
    QLabel** labels[] = {&lblDenom_, &lblStoredLevel_, &lblRoute_, &lblRequest_};
    for (std::size_t c = 0; c < kColumns; ++c) {
        *labels[c] = NewLabel(Frame1_, QLatin1String(names[c]), QLatin1String(titles[c]),
                              kColumnLeft[c], kHeaderTop, 1000);
        // A title wider than its column moves the columns after it along.
        const int after = c == 0 ? 0 : RightTwips(*labels[c - 1]) + kGap;
        columnShift_[c] = std::max(0, after - kColumnLeft[c]);
        (*labels[c])->move((*labels[c])->pos() + QPoint(Twips(columnShift_[c]), 0));
    }
    const int buttonShift = std::max(0, RightTwips(lblRequest_) + kGap - kButtonLeft);
    for (QPushButton* b : {bttnPayout_, bttnCancel_})
        b->move(b->pos() + QPoint(Twips(buttonShift), 0));
    width_ = kWidth + buttonShift;
    resize(Twips(width_), Twips(1200));
    Place(Frame1_, 0, 0, width_, 1200 - 550);
}

int frmPayByDenomination::RowLeft(std::size_t column) const {
    return kColumnLeft[column] + columnShift_[column] + kRowIndent;
}

void frmPayByDenomination::ConnectSignals() {
    connect(bttnPayout_, &QPushButton::clicked, this, &frmPayByDenomination::bttnPayout_Click);
    connect(bttnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void frmPayByDenomination::InitialiseDeviceData(int16_t deviceIndex, int16_t mode) {
    deviceIndex_ = deviceIndex;
    mode_ = mode;
    const DeviceRecord* d = Device();
    const QString kind = d ? ToQString(d->kind) : QString();
    setWindowTitle(QStringLiteral("System device ") + QString::number(deviceIndex) + " " + kind +
                   (mode == 0 ? " Payout Request" : " Float Request"));
    bttnPayout_->setText(mode == 0 ? QStringLiteral("&Payout") : QStringLiteral("&Float"));
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    setWindowIcon(owner ? owner->windowIcon() : QApplication::windowIcon());
}

void frmPayByDenomination::showEvent(QShowEvent* event) {
    if (!built_) {
        built_ = true;
        BuildDenominationTable();
    }
    QDialog::showEvent(event);
    FocusFirstCount();
}

// The counts come first, as the value dialog opens in its value: the Tab key
// goes through the shown boxes in denomination order, then to the buttons;
// the first box opens with the focus, its count selected so that typing
// replaces it.
void frmPayByDenomination::FocusFirstCount() {
    QWidget* previous = nullptr;
    for (QLineEdit* box : boxes_) {
        if (previous) QWidget::setTabOrder(previous, box);
        previous = box;
    }
    if (previous) QWidget::setTabOrder(previous, bttnPayout_);
    QWidget::setTabOrder(bttnPayout_, bttnCancel_);
    const auto shown = std::find_if(boxes_.begin(), boxes_.end(),
                                    [](const QLineEdit* box) { return !box->isHidden(); });
    if (shown == boxes_.end()) return;
    (*shown)->selectAll();
    (*shown)->setFocus();
}

void frmPayByDenomination::BuildDenominationTable() {
    const DeviceRecord* d = Device();
    if (!d) return;
    const bool hopper = d->kind == kind::OrvexHopper;
    const std::size_t n = std::min({static_cast<std::size_t>(std::max<int16_t>(d->denomCount, 0)),
                                    d->denomCodes.size(), d->denomValues.size(),
                                    d->denomLevels.size(), d->denomRoutes.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const int top = kRowTop + kRowPitch * static_cast<int>(i);
        const QString k = QString::number(i);
        const int32_t level = d->denomLevels[i];
        const QString route = ToQString(d->denomRoutes[i]);
        const bool cashbox = d->denomRoutes[i] == route::Cashbox;
        RowLabel(Frame1_, "lbl" + k,
                 ToQString(d->denomCodes[i]) + " " +
                     ToQString(FormatAmount(d->denomValues[i] / 100.0)) + " ",
                 RowLeft(0), top)
            ->show();
        QLabel* levelLabel =
            RowLabel(Frame1_, "lblLevel" + k, QString::number(level), RowLeft(1), top);
        SetColor(levelLabel, level != 0 ? kGreen : kRed);
        levelLabel->show();
        QLabel* routeLabel = RowLabel(Frame1_, "lblRoute" + k, route, RowLeft(2), top);
        SetColor(routeLabel, cashbox ? kRed : kGreen);
        routeLabel->show();
        auto* box =
            new QLineEdit(mode_ == 1 ? QString::number(level) : QStringLiteral("0"), Frame1_);
        box->setObjectName("txtReq" + k);
        Place(box, RowLeft(3), top, 600, 190);
        box->setVisible(mode_ == 1 || (level != 0 && !(hopper && cashbox)));
        boxes_.push_back(box);
        filled_.push_back(box->text());
    }
    if (n == 0) return; // the designed size
    LayOutHeight(static_cast<int>(n));
}

// 600 twips a denomination, the frame 550 less; but never less than the
// frame needs to show every row and both buttons whole, which a few
// denominations would cut.
void frmPayByDenomination::LayOutHeight(int denominations) {
    int needed = 0;
    for (const QWidget* w : Frame1_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        needed = std::max(needed, w->geometry().y() + w->geometry().height());
    const int height =
        std::max(Twips(600 * denominations), needed + Twips(kBottomMargin) + Twips(kFrameLess));
    setFixedHeight(height);
    Frame1_->setGeometry(0, 0, Twips(width_), height - Twips(kFrameLess));
}

// Every box counts, hidden ones included. A count the device could not be
// sent as typed (negative, or beyond two bytes) is refused and the dialog
// stays open; counts of which none is above 0 file no request. A box as the
// dialog filled it is never refused: a float starts from the stored levels,
// and a level the device refused (-1) stays -1, which the sender leaves out
// as it does every count not above 0.
void frmPayByDenomination::bttnPayout_Click() {
    DeviceRecord* d = Device();
    if (!d) return;
    std::vector<int32_t> counts;
    for (std::size_t k = 0; k < boxes_.size(); ++k) {
        const QLineEdit* box = boxes_[k];
        const double count = Count(box);
        const bool filled = box->text() == filled_[k];
        if (!filled && (count < 0 || count > kMaxCount)) {
            cct_.env.op->showMessage("A count must be from 0 to 65535.", MessageIcon::Exclamation);
            return;
        }
        counts.push_back(static_cast<int32_t>(count));
    }
    const bool pay = mode_ == 0;
    std::vector<int32_t>& stored = pay ? d->payCounts : d->floatCounts;
    int32_t& total = pay ? d->payCountTotal : d->floatCountTotal;
    bool& request = pay ? d->payByDenomRequest : d->floatByDenomRequest;
    if (stored.size() < counts.size()) stored.resize(counts.size());
    total = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        stored[k] = counts[k];
        total += counts[k];
    }
    request = std::any_of(counts.begin(), counts.end(), [](int32_t n) { return n > 0; });
    accept();
}

DeviceRecord* frmPayByDenomination::Device() const { return DeviceAt(cct_, deviceIndex_); }

} // namespace tellaro
