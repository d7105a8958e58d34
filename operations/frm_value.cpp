#include "frm_value.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <limits>
#include <string>

#include "cctalk/conversions.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {

namespace {

// Twips. The minimum payout frame stands right of the value frame, beyond
// the right edge of the narrow window.
constexpr int kDesignWidth = 4650;
constexpr int kNarrowWidth = 2340;
constexpr int kHeight = 2800;
constexpr int kFrameTop = 120, kFrameWidth = 2100, kFrameHeight = 900;
constexpr int kFrame1Left = 120, kFrame2Left = 2430;
constexpr int kCurrencyLeft = 120, kCurrencyTop = 1140, kComboLeft = 120;

// A level goes out in two bytes; a value in hundredths in four, signed.
constexpr double kMaxLevel = 65535;
constexpr double kMaxHundredths = std::numeric_limits<int32_t>::max();

QLineEdit* NewValueBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(QStringLiteral("0.00"), parent);
    box->setObjectName(name);
    QFont big = box->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    box->setFont(big);
    Place(box, 120, 300, kFrameWidth - 240, 480);
    return box;
}

} // namespace

frmValue::frmValue(Cct& cct, QWidget* parent) : QDialog(parent), cct_(cct) {
    BuildControls();
    ConnectSignals();
}

void frmValue::BuildControls() {
    setObjectName(QStringLiteral("frmValue"));
    setWindowTitle(QStringLiteral("Set Value"));
    Frame1_ = NewFrame(this, QStringLiteral("Frame1"), QString());
    Place(Frame1_, kFrame1Left, kFrameTop, kFrameWidth, kFrameHeight);
    txtVal_ = NewValueBox(Frame1_, "txtVal");
    Frame2_ = NewFrame(this, QStringLiteral("Frame2"), QString());
    Place(Frame2_, kFrame2Left, kFrameTop, kFrameWidth, kFrameHeight);
    txtMin_ = NewValueBox(Frame2_, "txtMin");
    fmeCurrency_ = NewFrame(this, QStringLiteral("fmeCurrency"), QStringLiteral("Currency"));
    cmbCurrency_ = new QComboBox(fmeCurrency_);
    cmbCurrency_->setObjectName(QStringLiteral("cmbCurrency"));
    cmbCurrency_->setEditable(false);
    bttnSet_ = NewButton<QPushButton>(this, QStringLiteral("bttnSet"), QStringLiteral("&Set"), 120,
                                      2040, 1200, 450);
    bttnSet_->setDefault(true);
    setFixedSize(Twips(kDesignWidth), Twips(kHeight));
}

void frmValue::ConnectSignals() {
    connect(bttnSet_, &QPushButton::clicked, this, &frmValue::bttnSet_Click);
}

void frmValue::PrepareValueEntry(int16_t mode, const QString& caption1, const QString& caption2,
                                 const DeviceRecord& device) {
    mode_ = mode;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    setWindowIcon(owner ? owner->windowIcon() : QApplication::windowIcon());
    cct_.EnteredValue = -1;
    int width = kDesignWidth;
    if (mode == kPayout || mode == kLevel) width = kNarrowWidth;
    setFixedSize(Twips(width), Twips(kHeight));
    // A narrow window widened to its caption does not show the edge of it.
    Frame2_->setVisible(mode == kFloat);
    Frame1_->setTitle(caption1);
    Frame2_->setTitle(caption2);
    // The currency list spans the window in every mode.
    const int currencyWidth = width - kCurrencyLeft - 200;
    Place(fmeCurrency_, kCurrencyLeft, kCurrencyTop, currencyWidth, 750);
    Place(cmbCurrency_, kComboLeft, 300, currencyWidth - kComboLeft - 50, 315);

    cmbCurrency_->clear();
    const std::size_t n = std::min<std::size_t>(device.currencyCount, device.currencies.size());
    for (std::size_t c = 0; c < n; ++c) cmbCurrency_->addItem(ToQString(device.currencies[c]));
    if (cmbCurrency_->count() > 0) cmbCurrency_->setCurrentIndex(0);
}

// Typing replaces the whole value.
void frmValue::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    shownVal_ = txtVal_->text();
    shownMin_ = txtMin_->text();
    txtVal_->setSelection(0, static_cast<int>(txtVal_->text().size()));
    txtVal_->setFocus();
}

double frmValue::Hundredths(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (c != '\n') clean.push_back(c);
    return WholeNumber(LeadingNumber(clean) * 100);
}

bool frmValue::AsShown(const QLineEdit* box) const {
    return box->text() == (box == txtVal_ ? shownVal_ : shownMin_);
}

// The dialog never refuses what it was opened with: a float on a device that
// refused its minimum payout starts the minimum at -0.01, which stands for
// that refusal (the float then keeps no minimum).
std::optional<int32_t> frmValue::Checked(const QLineEdit* box) {
    const double hundredths = Hundredths(box->text().toStdString());
    if (AsShown(box))
        return static_cast<int32_t>(std::clamp(hundredths, -kMaxHundredths - 1, kMaxHundredths));
    const char* refusal = nullptr;
    if (hundredths < 0)
        refusal = mode_ == kLevel ? "A level cannot be negative." : "An amount cannot be negative.";
    else if (mode_ == kLevel && WholeNumber(hundredths / 100) > kMaxLevel)
        refusal = "A level can be at most 65535.";
    else if (hundredths > kMaxHundredths)
        refusal = "An amount can be at most 21474836.47.";
    if (refusal == nullptr) return static_cast<int32_t>(hundredths);
    cct_.env.op->showMessage(refusal, MessageIcon::Exclamation);
    return std::nullopt;
}

// An entry the device could not be sent as typed is refused here and the
// dialog stays open, so nothing differs from what was typed.
void frmValue::bttnSet_Click() {
    const std::optional<int32_t> value = Checked(txtVal_);
    if (!value) return;
    const std::optional<int32_t> minimum = mode_ == kFloat ? Checked(txtMin_) : 0;
    if (!minimum) return;
    cct_.EnteredValue = *value;
    // Out of view in the other modes, the box keeps its designed text.
    cct_.EnteredMinPayout =
        mode_ == kFloat ? *minimum
                        : static_cast<int32_t>(std::clamp(Hundredths(txtMin_->text().toStdString()),
                                                          -kMaxHundredths - 1, kMaxHundredths));
    cct_.EnteredCurrency = cmbCurrency_->currentText().toStdString();
    accept();
}

} // namespace tellaro
