/*
 * Finds a Kavel unit among the counted devices and reads its options and encryption support into
 * options_ and support_. It lays these out as one parameter per row, with columns that depend on
 * the interface. Cells are edited in place: a mouse release on the list viewport is caught by the
 * event filter and routed to lv1_MouseUp. That method steps numbers, cycles or toggles texts, or
 * pops up the note menu, whose actions write back through mnuChval_Click. Set Changes reads the
 * rows back into options_ and sends them. Load must run first, because it sets deviceIndex_ and
 * interface_, which everything after it depends on.
 */
#include "frm_kavel_options.h"

#include <QAction>
#include <QCursor>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "cctalk/command_bytes.h"
#include "cctalk/constants.h"
#include "cctalk/conversions.h"
#include "cctalk/payout.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

const QString kNone = "none";
const QString kNoMeaning = "-";
const QString kNoteStored = "Note Stored";
const QString kAddress = "Address";
const QString kValue = "Value";
const QString kLevel = "Payout security";
const QString kChecksum = "Checksum";
const QString kBnvEncryption = "BNV Encryption";
const QString kBnvKey = "BNV Key";
const QString kDesKey = "DES Key";

// Compared with support_.trustedMode. Only this value leaves the key cells blank instead of
// masked.
constexpr uint8_t kTrusted = 1;
// Bounds for the Value cell: each click moves it by kValueStep, and stepping stops at 0 and at
// kMaxValue.
constexpr int kMaxValue = 65000;
constexpr int kValueStep = 10;

// Toggles between two labels: a gives b, b gives a, and any other text is returned unchanged.
QString Swapped(const QString& text, const QString& a, const QString& b) {
    return text == a ? b : text == b ? a : text;
}

// Returns the number at the start of a cell's text, converted to an int.
int CellNumber(const QString& text) {
    return static_cast<int>(WholeNumber(LeadingNumber(text.toStdString())));
}

} // namespace

frmKavelOptions::frmKavelOptions(Cct& cct, QWidget* parent) : QDialog(parent), cct_(cct) {
    setObjectName("frmKavelOptions");
    setModal(true);
    setFixedSize(Twips(7080), Twips(4080));
    QGroupBox* frame = NewFrame(this, "Frame1", "");
    Place(frame, 120, 60, 6840, 3360);
    NewLabel(frame, "Label1", "Kavel Configuration", 240, 240, 3000);
    lv1_ = NewListView(frame, "lv1", 240, 600, 6360, 2640);
    lv1_->header()->hide();
    // Clicks land on the viewport rather than on the tree itself, so the filter is installed there
    // to see mouse releases.
    lv1_->viewport()->installEventFilter(this);
    bttSetChanges_ =
        NewButton<QPushButton>(this, "bttSetChanges", "&Set Changes", 4320, 3540, 1300, 375);
    bttnCancel_ = NewButton<QPushButton>(this, "bttnCancel", "&Cancel", 5760, 3540, 1200, 375);
    mnuOptions_ = NamedMenu(this, "mnuOptions", "Options");
    // Creates one action per note choice. Their captions are set each time the menu opens.
    for (int i = 0; i < kChoices; ++i) {
        const QByteArray name = Indexed("mnuChval", i).toLatin1();
        mnuChval_[static_cast<std::size_t>(i)] = NamedAction(mnuOptions_, name.constData(), "");
        mnuOptions_->addAction(mnuChval_[static_cast<std::size_t>(i)]);
    }

    // Each action carries its own index, so mnuChval_Click knows which caption to take.
    for (int i = 0; i < kChoices; ++i)
        connect(mnuChval_[static_cast<std::size_t>(i)], &QAction::triggered, this,
                [this, i] { mnuChval_Click(i); });
    connect(bttSetChanges_, &QPushButton::clicked, this, &frmKavelOptions::bttSetChanges_Click);
    connect(bttnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmKavelOptions::eventFilter(QObject* watched, QEvent* event) {
    // The release is handled here and then still passed on, so the tree's own handling of the
    // click goes ahead.
    if (watched == lv1_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* e = static_cast<QMouseEvent*>(event);
        lv1_MouseUp(e->button(), e->position().toPoint());
    }
    return QDialog::eventFilter(watched, event);
}

bool frmKavelOptions::IsKavelUnit(const DeviceRecord& d) const {
    // A bill validator counts as a Kavel unit only on CC5, and a payout only on CC1. The interface
    // later decides the list's layout.
    return (d.kind == kind::BillValidator && d.interfaceCode == iface::CC5) ||
           (d.kind == kind::Payout && d.interfaceCode == iface::CC1);
}

const DeviceRecord* frmKavelOptions::BillValidator() const {
    return DeviceAt(cct_, billValidatorIndex_);
}

const DeviceRecord* frmKavelOptions::NoteSource() const {
    const DeviceRecord* unit = DeviceAt(cct_, deviceIndex_);
    // On CC1, or when the edited index names no device, the first bill validator found by Load
    // names the notes. The result is null when there is no bill validator.
    return interface_ == iface::CC5.data() && unit ? unit : BillValidator();
}

bool frmKavelOptions::Load() {
    setWindowIcon(ProgramIcon());
    setWindowTitle("Kavel Options");
    // Bounded by both the device count and the vector's size, so a count larger than the vector
    // cannot index past it.
    const std::size_t n = std::min<std::size_t>(cct_.DeviceCount, cct_.Devices.size());
    if (n == 0) return false;
    billValidatorIndex_ = -1;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < n; ++i) {
        // One pass runs two searches: the first bill validator, which names the notes, and the
        // first Kavel unit, which is the default device.
        if (billValidatorIndex_ < 0 && cct_.Devices[i].kind == kind::BillValidator)
            billValidatorIndex_ = static_cast<int16_t>(i);
        if (!found && IsKavelUnit(cct_.Devices[i])) found = i;
    }
    // A picked index outside the counted devices, or one that is not a Kavel unit, is ignored, and
    // the first Kavel unit stays chosen.
    const DeviceRecord* picked = picked_ < cct_.DeviceCount ? DeviceAt(cct_, picked_) : nullptr;
    if (picked && IsKavelUnit(*picked)) found = static_cast<std::size_t>(picked_);
    // With no Kavel unit the list stays empty and interface_ is not set, so Set Changes reports
    // the interface as not supported.
    if (!found) return true;
    DeviceRecord& d = cct_.Devices[*found];
    // A failed read returns false before deviceIndex_ and interface_ are set.
    if (!GetKavelOptions(cct_, d, options_)) return false;
    // The result of this request is not checked. support_ is read only for trustedMode, which
    // decides the key masks.
    RequestEncryptionSupport(cct_, d, support_);
    deviceIndex_ = static_cast<int16_t>(*found);
    interface_ = ToQString(d.interfaceCode);
    if (interface_ == iface::CC5.data())
        FillCC5();
    else
        FillCC1();
    WidenToColumns(lv1_);
    return true;
}

void frmKavelOptions::AddRow(const QString& name, const QStringList& cells) {
    auto* row = new QTreeWidgetItem(lv1_, QStringList{name} + cells);
    row->setData(0, Qt::UserRole, name);
}

// Returns the first top-level row whose first column holds the parameter name. It returns null
// when there is no such row, for example the Value row on CC1.
QTreeWidgetItem* frmKavelOptions::Row(const QString& name) const {
    for (int i = 0; i < lv1_->topLevelItemCount(); ++i)
        if (lv1_->topLevelItem(i)->text(0) == name) return lv1_->topLevelItem(i);
    return nullptr;
}

// A channel the source device has no id for shows its number.
QString frmKavelOptions::NoteText(uint8_t noteStored) const {
    // Channel numbers are 1-based, and 0 means that no note is stored.
    if (noteStored == 0) return kNone;
    const DeviceRecord* source = NoteSource();
    // The size comes from the array's type, so it is known even when source is null.
    const int ids = static_cast<int>(std::tuple_size_v<decltype(source->channelIds)>);
    const int count = source ? std::min<int>(source->channelCount, ids) : 0;
    // For example, noteStored 3 with at least three ids shows channelIds[2]. A noteStored past the
    // ids, such as 20, shows "20".
    if (noteStored <= count) return ToQString(source->channelIds[noteStored - 1u]);
    return QString::number(noteStored);
}

void frmKavelOptions::FillCC5() {
    lv1_->clear();
    lv1_->setHeaderLabels({"Parameter", "Kavel", "Hopper 0", "Hopper 1"});
    lv1_->header()->show();
    // Column widths are given in twips, as with the dialog's geometry.
    const int widths[] = {2000, 1500, 1500, 1500};
    for (int c = 0; c < 4; ++c) lv1_->setColumnWidth(c, Twips(widths[c]));
    const KavelHopperOptions& h0 = options_.hoppers[0];
    const KavelHopperOptions& h1 = options_.hoppers[1];
    // Untrusted devices show asterisk masks in the key rows, and trusted ones show blank cells.
    const bool trusted = support_.trustedMode == kTrusted;
    const QString bnvMask = trusted ? "" : "******";
    const QString desMask = trusted ? "" : "********";
    // The Kavel column holds only the stored note, and the hopper columns hold everything else. A
    // "-" cell is ignored by clicks.
    AddRow(kNoteStored, {NoteText(options_.noteStored), kNoMeaning, kNoMeaning});
    AddRow(kAddress, {kNoMeaning, QString::number(h0.address), QString::number(h1.address)});
    AddRow(kValue, {kNoMeaning, QString::number(h0.value), QString::number(h1.value)});
    AddRow(kLevel, {kNoMeaning, ToQString(SecurityLevelName(h0.options)),
                    ToQString(SecurityLevelName(h1.options))});
    AddRow(kChecksum, {kNoMeaning, ToQString(h0.checksumText), ToQString(h1.checksumText)});
    AddRow(kBnvEncryption,
           {kNoMeaning, ToQString(h0.bnvEncryptionText), ToQString(h1.bnvEncryptionText)});
    AddRow(kBnvKey, {kNoMeaning, bnvMask, bnvMask});
    AddRow(kDesKey, {kNoMeaning, desMask, desMask});
}

// Without a bill validator the stored note has no names; the rest shows.
void frmKavelOptions::FillCC1() {
    lv1_->clear();
    lv1_->setHeaderLabels({"Parameter", "Hopper 0"});
    lv1_->header()->show();
    lv1_->setColumnWidth(0, Twips(2000));
    lv1_->setColumnWidth(1, Twips(1500));
    // Only the first hopper exists on CC1 and there is no Value row, so Set Changes reads no value
    // here.
    const KavelHopperOptions& h = options_.hoppers[0];
    const bool trusted = support_.trustedMode == kTrusted;
    AddRow(kNoteStored, {NoteText(options_.noteStored)});
    AddRow(kAddress, {QString::number(h.address)});
    AddRow(kLevel, {ToQString(SecurityLevelName(h.options))});
    AddRow(kChecksum, {ToQString(h.checksumText)});
    AddRow(kBnvEncryption, {ToQString(h.bnvEncryptionText)});
    AddRow(kBnvKey, {trusted ? "" : "******"});
    AddRow(kDesKey, {trusted ? "" : "********"});
}

// The cell is the one under the pointer; the name column counts as the
// first value column, and a cell without meaning ("-") does not change.
void frmKavelOptions::lv1_MouseUp(Qt::MouseButton button, const QPoint& pos) {
    QTreeWidgetItem* row = lv1_->itemAt(pos);
    if (!row) return;
    // columnAt gives -1 outside the columns and 0 on the name column, and both become column 1.
    const int column = std::max(1, lv1_->columnAt(pos.x()));
    if (column >= lv1_->columnCount()) return;
    const QString cell = row->text(column);
    if (cell == kNoMeaning) return;
    const QString name = row->text(0);
    const bool left = button == Qt::LeftButton;
    if (name == kNoteStored) {
        ShowNoteChoices(lv1_->viewport()->mapToGlobal(pos));
    } else if (name == kAddress) {
        const int n = CellNumber(cell);
        // A left click raises the address and any other button lowers it, within 1 to 255. For
        // example, 255 stays 255 on a left click and 1 stays 1 on a right click.
        row->setText(column, QString::number(left ? (n < 255 ? n + 1 : n) : (n > 1 ? n - 1 : n)));
    } else if (name == kValue) {
        const int n = CellNumber(cell);
        // The value steps up by 10 while under 65000 and down by 10 while above 0, and the clamp
        // cuts any overshoot. For example, 64995 with a left click gives 65005, which is clamped
        // to 65000, and 5 with a right click gives -5, which is clamped to 0. A value already
        // above 65000 raises the upper bound, so 65530 stays 65530 on a left click.
        const int next = left ? (n < kMaxValue ? n + kValueStep : n) : (n > 0 ? n - kValueStep : n);
        row->setText(column, QString::number(std::clamp(next, 0, std::max(n, kMaxValue))));
    } else if (name == kLevel) {
        // Moves to the next level name. ReadHopper turns the name back into a code when the
        // changes are set.
        row->setText(column, ToQString(NextSecurityLevelName(cell.toStdString())));
    } else if (name == kChecksum) {
        row->setText(column, Swapped(cell, "8 bit", "16 bit"));
    } else if (name == kBnvEncryption) {
        row->setText(column, Swapped(cell, "Enabled", "Disabled"));
    }
}

// "none" and the first fifteen channels of the note source.
void frmKavelOptions::ShowNoteChoices(const QPoint& globalPos) {
    const DeviceRecord* source = NoteSource();
    // One slot is kept for "none", so at most 15 channels are offered.
    const int count = source ? std::min<int>(source->channelCount, kChoices - 1) : 0;
    for (int i = 0; i < kChoices; ++i) {
        QAction* item = mnuChval_[static_cast<std::size_t>(i)];
        QString caption;
        if (i == 0) caption = kNone;
        if (i >= 1 && i <= count) caption = ToQString(source->channelIds[i - 1u]);
        item->setText(caption);
        // Slots with no channel get an empty caption and are hidden. For example, a source with 4
        // channels shows "none" and four ids.
        item->setVisible(!caption.isEmpty());
    }
    // popup does not block, so a chosen action arrives later through mnuChval_Click.
    mnuOptions_->popup(globalPos);
}

void frmKavelOptions::mnuChval_Click(int index) {
    const QString caption = mnuChval_[static_cast<std::size_t>(index)]->text();
    QTreeWidgetItem* row = Row(kNoteStored);
    // An empty caption or a missing Note Stored row changes nothing.
    if (!row || caption.isEmpty()) return;
    // Column 1 holds the stored note in both layouts.
    row->setText(1, caption);
}

// The first channel whose id is the cell's; "none" is no stored note, and
// any other text keeps the channel the device reported.
void frmKavelOptions::ReadNoteStored() {
    const QTreeWidgetItem* row = Row(kNoteStored);
    if (!row) return;
    const QString cell = row->text(1);
    if (cell == kNone) {
        options_.noteStored = 0;
        return;
    }
    const DeviceRecord* source = NoteSource();
    // Up to 16 ids are searched, and the 1-based index of the first match is stored; for example,
    // a match at channelIds[0] stores 1.
    const int count = source ? std::min<int>(source->channelCount, kChoices) : 0;
    for (int k = 0; k < count; ++k) {
        if (ToQString(source->channelIds[static_cast<std::size_t>(k)]) == cell) {
            options_.noteStored = static_cast<uint8_t>(k + 1);
            return;
        }
    }
}

bool frmKavelOptions::ReadHopper(int column, KavelHopperOptions& h, bool withValue, bool sent) {
    // A missing row gives an empty cell, as with the Value row on CC1.
    auto cell = [&](const QString& name) {
        const QTreeWidgetItem* row = Row(name);
        return row ? row->text(column) : QString();
    };
    // Address 0 is the broadcast address, and a number past a byte would go
    // out as another one.
    const int address = CellNumber(cell(kAddress));
    if (!sent) {
        // A column that is not sent is clamped rather than refused, so 300 becomes 255.
        h.address = static_cast<uint8_t>(std::clamp(address, 0, 255));
    } else if (address < 1 || address > 255) {
        cct_.env.op->showMessage("ccTalk address must be 1 to 255", MessageIcon::Exclamation);
        return false;
    } else {
        h.address = static_cast<uint8_t>(address);
    }
    // The value goes out in two bytes.
    if (withValue) h.value = std::clamp(CellNumber(cell(kValue)), 0, 65535);
    // The level code is the base, and the checksum and encryption choices add their flag bits to
    // it.
    h.options = SecurityLevelCode(cell(kLevel).toStdString());
    if (cell(kChecksum) == "16 bit") h.options |= kOptionCrcChecksum;
    if (cell(kBnvEncryption) == "Enabled") h.options |= kOptionBnvEncryption;
    return true;
}

void frmKavelOptions::bttSetChanges_Click() {
    Operator& op = *cct_.env.op;
    // interface_ is set only by a successful Load. Any other value, including an empty one, is
    // refused with a message.
    const bool cc5 = interface_ == iface::CC5.data();
    if (!cc5 && interface_ != iface::CC1.data()) {
        op.showMessage(interface_.toStdString() + " not supported", MessageIcon::Exclamation);
        return;
    }
    // Taken before ReadNoteStored may change noteStored, so a refused address leaves options_ as
    // it was loaded.
    const KavelOptions before = options_;
    ReadNoteStored();
    // The write carries the first hopper column only.
    const bool read = cc5 ? ReadHopper(2, options_.hoppers[0], true, true) &&
                                ReadHopper(3, options_.hoppers[1], true, false)
                          : ReadHopper(1, options_.hoppers[0], false, true);
    // On CC5, column 2 is hopper 0 and column 3 is hopper 1. The && chain stops at the first
    // refused address, so hopper 1 is not read when hopper 0 fails.
    if (!read) {
        options_ = before;
        return;
    }
    DeviceRecord* d = DeviceAt(cct_, deviceIndex_);
    // A failed send returns without a message, and the dialog stays open with options_ holding the
    // edited values.
    if (!d || !SetKavelOptions(cct_, *d, options_)) return;
    // A NAK reply means the device refused the options. The dialog stays open so the operator can
    // try again.
    if (NakReceived(d->cmd)) {
        op.showMessage("Device has responded with Not Acknowledge. Please ensure Kavel is empty "
                       "before changing payout denomination",
                       MessageIcon::Exclamation);
        return;
    }
    op.showMessage(
        "Changes saved to device - please turn the device off then on again to use the new "
        "settings.",
        MessageIcon::Information);
    accept();
}

void OpenKavelOptions(Cct& cct, QWidget* parent, int16_t deviceIndex) {
    // The dialog lives on the stack, and exec blocks until it closes.
    frmKavelOptions dialog(cct, parent);
    dialog.SetPickedDevice(deviceIndex);
    // The picker is hidden only when Load returns true. The dialog is shown either way, empty if
    // nothing was read, and the picker is not shown again here.
    if (dialog.Load() && parent) parent->hide();
    dialog.exec();
}

} // namespace tellaro
