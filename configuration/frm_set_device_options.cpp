/*
 * Edits four payout option bits of an Orvex device, together with its PIN. The constructor lays
 * out one frame per kPairs entry in a two-by-two grid. It widens the frames and the dialog when an
 * option text needs more room, and keeps each button pair with its bit in pairs_. Load presets the
 * buttons from payoutOptions1 and the PIN from its per-serial setting. Set checks the PIN and
 * sends it, saves it once accepted, then writes and reads back the options and redraws the device
 * window.
 */
#include "frm_set_device_options.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <iterator>

#include "cctalk/command_bytes.h"
#include "cctalk/device_options.h"
#include "key_entry.h"
#include "product_settings.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// One option: the frame title, the button name stem, the texts for the cleared and the set bit,
// and the bit in payoutOptions1.
struct PairSpec {
    const char* frame;
    const char* name;
    const char* off;
    const char* on;
    uint8_t bit;
};

// For example, a payoutOptions1 of 0x05 shows pay mode Free, level check Off, motor speed High and
// calibration Via Device.
constexpr PairSpec kPairs[] = {
    {"Pay mode", "opPayMode", "Split", "Free", 0x01},
    {"Level check", "opLevel", "Off", "On", 0x02},
    {"Motor speed", "opSpeed", "Low", "High", 0x04},
    {"Calibration", "opCal", "Via Device", "Via Host", 0x08},
};

} // namespace

frmSetDeviceOptions::frmSetDeviceOptions(Cct& cct, QWidget* parent) : QDialog(parent), cct_(cct) {
    setObjectName("frmSetDeviceOptions");
    setModal(true);
    // Twips as designed: two columns of frames; each grows to its options'
    // texts, the second column and the dialog with it.
    QGroupBox* frames[std::size(kPairs)];
    int frameWidth = 2220;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        const PairSpec& s = kPairs[i];
        frames[i] = NewFrame(this, QString(s.name) + "Frame", s.frame);
        auto* off =
            NewButton<QRadioButton>(frames[i], Indexed(s.name, 0), s.off, 120, 300, 960, 315);
        auto* on =
            NewButton<QRadioButton>(frames[i], Indexed(s.name, 1), s.on, 1080, 300, 1080, 315);
        // The set button starts at least 60 twips right of the cleared one, so a long cleared text
        // pushes it along.
        on->move(Twips(std::max(1080, RightTwips(off) + 60)), on->y());
        // The widest pair sets one width for all four frames.
        frameWidth = std::max(frameWidth, RightTwips(on) + 60);
        pairs_[i] = {s.bit, off, on};
        NewOptionGroup(frames[i], {off, on});
    }
    const int column = frameWidth + 120;
    for (std::size_t i = 0; i < pairs_.size(); ++i)
        Place(frames[i], 120 + column * static_cast<int>(i % 2), 60 + 900 * static_cast<int>(i / 2),
              frameWidth, 780);
    // The growth over the designed width. With no frame wider than 2220 the column is 2340 and
    // nothing grows. A set button ending at 2400 gives a width of 2460 and a column of 2580, so
    // the dialog, PIN frame and buttons grow by 480 twips.
    const int grown = 2 * (column - 2340);
    setFixedSize(Twips(4800 + grown), Twips(3600));
    QGroupBox* pinFrame = NewFrame(this, "PinFrame", "Device Pin");
    Place(pinFrame, 120, 1860, 4560 + grown, 780);
    txtPin_ = new QLineEdit(pinFrame);
    txtPin_->setObjectName("txtPin");
    txtPin_->setMaxLength(8);
    Place(txtPin_, 120, 300, 2000, 315);
    UpperCaseOnKeyUp(txtPin_);
    bttnSet_ = NewButton<QPushButton>(this, "bttnSet", "&Set", 2160 + grown, 2880, 1200, 375);
    bttnCancel_ =
        NewButton<QPushButton>(this, "bttnCancel", "&Cancel", 3480 + grown, 2880, 1200, 375);
    connect(bttnSet_, &QPushButton::clicked, this, &frmSetDeviceOptions::bttnSet_Click);
    connect(bttnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

DeviceRecord* frmSetDeviceOptions::Device() { return DeviceAt(cct_, deviceIndex_); }

std::string frmSetDeviceOptions::PinKey() const {
    const DeviceRecord* d = DeviceAt(cct_, deviceIndex_);
    // With no device, the setting key uses serial 0.
    return "PKEY" + std::to_string(d ? d->serialNumber : 0);
}

void frmSetDeviceOptions::InitialiseData(int16_t deviceIndex, int16_t windowIndex) {
    deviceIndex_ = deviceIndex;
    windowIndex_ = windowIndex;
}

void frmSetDeviceOptions::Load() {
    setWindowIcon(ProgramIcon());
    DeviceRecord* d = Device();
    if (!d) return;
    setWindowTitle(ToQString(d->kind) + " options");
    // Exactly one button of each pair is checked, according to the value of that pair's bit.
    for (const Pair& p : pairs_) (d->payoutOptions1 & p.bit ? p.on : p.off)->setChecked(true);
    txtPin_->setText(ToQString(ProductSetting(cct_, "StartUp", PinKey(), cct_.Defaults.pin)));
}

// A refused PIN is selected with the focus in it: the next key press
// replaces it.
void frmSetDeviceOptions::SelectPin() {
    txtPin_->setFocus();
    txtPin_->selectAll();
}

void frmSetDeviceOptions::bttnSet_Click() {
    DeviceRecord* d = Device();
    if (!d) return;
    Operator& op = *cct_.env.op;
    const std::string pin = txtPin_->text().toStdString();
    // The PIN rule is checked before anything touches the device or the record.
    if (!IsKeyText(pin, 8)) {
        op.showMessage(KeyRuleText(8), MessageIcon::Exclamation);
        SelectPin();
        return;
    }
    // The record's bits are updated from the buttons before the PIN is sent, and they keep these
    // values whatever the PIN exchange does.
    for (const Pair& p : pairs_) {
        if (p.on->isChecked())
            d->payoutOptions1 |= p.bit;
        else
            d->payoutOptions1 = static_cast<uint8_t>(d->payoutOptions1 & ~p.bit);
    }
    // When the device does not answer, Set returns without a message of its own here, and the
    // dialog stays open.
    if (!EnterPinNumber(cct_, *d, pin)) return;
    if (NakReceived(d->cmd)) {
        op.showMessage("PIN refused by the device, not saved", MessageIcon::Exclamation);
        SelectPin();
        return;
    }
    d->pinText = pin;
    SaveProductSetting(cct_, "StartUp", PinKey(), pin);
    // The options are written and then read back, so the record holds what the device reports.
    if (!SetPayoutOptions(cct_, *d) || !GetPayoutOptions(cct_, *d)) return;
    const auto w = static_cast<std::size_t>(windowIndex_);
    // Only an index inside DeviceWindows that holds a window is redrawn; a negative index skips
    // the redraw.
    if (windowIndex_ >= 0 && w < cct_.DeviceWindows.size() && cct_.DeviceWindows[w])
        cct_.DeviceWindows[w]->UpdateDisplay();
    accept();
}

void OpenPayoutOptions(Cct& cct, QWidget* parent, int16_t deviceIndex, int16_t windowIndex) {
    frmSetDeviceOptions dialog(cct, parent);
    dialog.InitialiseData(deviceIndex, windowIndex);
    dialog.Load();
    dialog.exec();
}

} // namespace tellaro
