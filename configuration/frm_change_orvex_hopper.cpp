/*
 * Edits one row of the hopper channel list in a modal dialog. InitialiseData keeps the row number
 * and calls Load, which gives each box its items and selects the row's current texts. Update
 * copies the boxes back into the row's columns and, for a trusted row, copies the key texts into
 * the row's KeptKeys, all through ChannelRows. A cover frame hides the fields of a channel not
 * routed to the virtual hopper, and picking Enabled for BNV encryption locks the checksum at 16
 * bit.
 */
#include "frm_change_orvex_hopper.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "cctalk/conversions.h"
#include "cctalk/payout.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

const QString kVirtualHopper = "Virtual Hopper";
const QString kEnabled = "Enabled";
const QString kDisabled = "Disabled";

// The row's columns the editor reads and writes.
enum Column { kState = 1, kAddress, kLevel, kBnvEncryption, kChecksum, kTrusted };

// Each box takes typed text too; the load gives it its items.
QComboBox* NewCombo(QWidget* parent, const char* name, int left, int top) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    // Editable with NoInsert, so typed text stays in the edit field as currentText without
    // becoming an item.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    Place(box, left, top, 2400, 315);
    return box;
}

// The first item whose text is `text` exactly; none, and an empty box,
// when no item is.
void SelectByText(QComboBox* box, const QString& text) {
    const int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findText gives -1 when nothing matches. Index -1 leaves no item selected, and the edit text
    // is then cleared so the box shows nothing.
    box->setCurrentIndex(at);
    if (at < 0) box->setEditText({});
}

QStringList Addresses() {
    QStringList out;
    // Starts at 0, so each item's index equals its address, which Load relies on.
    for (int a = 0; a <= 255; ++a) out << QString::number(a);
    return out;
}

} // namespace

frmChangeOrvexHopper::frmChangeOrvexHopper(ChannelRows& rows, QWidget* parent)
    : QDialog(parent), rows_(rows) {
    setObjectName("frmChangeOrvexHopper");
    setModal(true);
    QGroupBox* frame = NewFrame(this, "Frame1", "");
    struct Field {
        const char* label;
        int left, top;
    };
    // Under each label its field: the route on top, then two columns, each
    // as wide as its widest label needs.
    const Field fields[] = {
        {"Coin Route", 240, 240},
        {"cctalk Address (decimal)", 240, 960},
        {"Payout security level", 240, 1680},
        {"ccTalk Packet BNV encryption", 240, 2400},
        {"ccTalk Packet checksum type", 2760, 960},
        {"BNV Key", 2760, 1680},
        {"DES Key", 2760, 2400},
    };
    // The fields under the cover stand in a holder of their own beneath it:
    // while the cover shows they are disabled too, each keeping its own
    // state for when it goes. Placed in the frame's twips, then moved into it.
    covered_ = new QWidget(frame);
    covered_->setObjectName("CoveredFields");
    const QPoint coverAt(Twips(120), Twips(900));
    const auto intoCover = [&](QWidget* w) { w->move(w->pos() - coverAt); };
    QLabel* labels[std::size(fields)];
    int column = 2400;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        labels[i] = NewLabel(i == 0 ? frame : covered_, Indexed("Label", static_cast<int>(i)),
                             fields[i].label, fields[i].left, fields[i].top, 2400);
        // Label 0 (Coin Route) stays in the frame. The other labels were placed in frame
        // coordinates and are shifted into the holder's coordinates.
        if (i != 0) intoCover(labels[i]);
        // The column grows to fit the widest label: each label's pixel width times 15 is compared
        // with the default 2400.
        column = std::max(column, labels[i]->width() * 15);
    }
    // Example: a widest label of 200 pixels gives a column of 3000 and grown of 600. The second
    // column then starts at 3360 and the dialog is 5520 + 1200 = 6720 wide.
    const int grown = column - 2400;
    const int right = 2760 + grown; // the second column's left edge
    for (std::size_t i = 0; i < std::size(fields); ++i)
        if (fields[i].left == 2760) labels[i]->move(Twips(right) - coverAt.x(), labels[i]->y());
    setFixedSize(Twips(5520 + 2 * grown), Twips(4260));
    Place(frame, 120, 60, 5280 + 2 * grown, 3480);
    Place(covered_, 120, 900, 5040 + 2 * grown, 2460);
    // Each field sits one kLineHeight below the top of its label.
    auto below = [&](int i) { return fields[i].top + kLineHeight; };
    cmbRoute_ = NewCombo(frame, "cmbRoute", 240, below(0));
    cmbAddress_ = NewCombo(covered_, "cmbAddress", 240, below(1));
    cmbSec_ = NewCombo(covered_, "cmbSec", 240, below(2));
    cmbBNVEnc_ = NewCombo(covered_, "cmbBNVEnc", 240, below(3));
    cmbChecksum_ = NewCombo(covered_, "cmbChecksum", right, below(4));
    txtBNVKey_ = new QLineEdit(covered_);
    txtBNVKey_->setObjectName("txtBNVKey");
    txtBNVKey_->setMaxLength(6);
    Place(txtBNVKey_, right, below(5), 2400, 315);
    txtDESKey_ = new QLineEdit(covered_);
    txtDESKey_->setObjectName("txtDESKey");
    txtDESKey_->setMaxLength(16);
    Place(txtDESKey_, right, below(6), 2400, 315);
    // These fields were also placed in frame coordinates and are now shifted into the holder's.
    for (QWidget* w : std::initializer_list<QWidget*>{cmbAddress_, cmbSec_, cmbBNVEnc_,
                                                      cmbChecksum_, txtBNVKey_, txtDESKey_})
        intoCover(w);
    // The cover over both columns: a channel routed to the cashbox shows
    // only its route.
    Frame2_ = NewFrame(frame, "Frame2", "");
    // The filled background makes the cover hide the fields beneath it rather than draw over them.
    Frame2_->setAutoFillBackground(true);
    Place(Frame2_, 120, 900, 5040 + 2 * grown, 2460);
    // Raised above the holder, which was created earlier, and hidden until cmbRoute_Click shows
    // it.
    Frame2_->raise();
    Frame2_->hide();
    bttnUpdate_ =
        NewButton<QPushButton>(this, "bttnUpdate", "&Update", 2880 + 2 * grown, 3720, 1200, 375);
    btnCancel_ =
        NewButton<QPushButton>(this, "btnCancel", "&Cancel", 4200 + 2 * grown, 3720, 1200, 375);

    connect(cmbRoute_, &QComboBox::activated, this, &frmChangeOrvexHopper::cmbRoute_Click);
    connect(cmbBNVEnc_, &QComboBox::activated, this, &frmChangeOrvexHopper::cmbBNVEnc_Click);
    connect(bttnUpdate_, &QPushButton::clicked, this, &frmChangeOrvexHopper::bttnUpdate_Click);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

QString frmChangeOrvexHopper::Column(int column) const {
    QTreeWidgetItem* row = rows_.ChannelRow(rowIndex_);
    // A missing row reads as empty text, so Load then selects nothing in each box.
    return row ? row->text(column) : QString();
}

void frmChangeOrvexHopper::InitialiseData(int16_t rowIndex, const QString& deviceType,
                                          int16_t deviceIndex) {
    rowIndex_ = rowIndex;
    deviceType_ = deviceType;
    deviceIndex_ = deviceIndex;
    // The caption is built from the row's first column and its trusted column, for example
    // "(Trusted mode Enabled)".
    setWindowTitle("Settings for " + Column(0) + " (Trusted mode " + Column(kTrusted) + ")");
    Load();
}

void frmChangeOrvexHopper::Load() {
    setWindowIcon(ProgramIcon());
    cmbRoute_->clear();
    cmbRoute_->addItems({kVirtualHopper, "Route to cashbox"});
    SelectByText(cmbRoute_, Column(kState));
    // activated fires only when the user picks an item, so the cover is set here for the loaded
    // route.
    cmbRoute_Click();

    cmbAddress_->clear();
    cmbAddress_->addItems(Addresses());
    const QString address = Column(kAddress);
    // A number from 0 to 255 selects the item with that index, since item n holds n. Any other
    // value keeps the row's text in the edit field.
    const double n = WholeNumber(LeadingNumber(address.toStdString()));
    if (n >= 0 && n <= 255) {
        cmbAddress_->setCurrentIndex(static_cast<int>(n));
    } else {
        // A number no item holds stays as it was typed.
        cmbAddress_->setCurrentIndex(-1);
        cmbAddress_->setEditText(address);
    }

    cmbSec_->clear();
    for (const SecurityLevel& l : kSecurityLevels) cmbSec_->addItem(ToQString(l.name));
    SelectByText(cmbSec_, Column(kLevel));

    // The checksum box is still empty: the encryption rule does nothing yet.
    cmbBNVEnc_->clear();
    cmbChecksum_->clear();
    cmbBNVEnc_->addItems({kEnabled, kDisabled});
    SelectByText(cmbBNVEnc_, Column(kBnvEncryption));
    cmbBNVEnc_Click();
    cmbChecksum_->addItems({"8 bit", "16 bit"});
    SelectByText(cmbChecksum_, Column(kChecksum));

    // Any trusted text other than exactly "Disabled", empty included, shows the kept keys. A row
    // without kept keys shows empty boxes.
    const bool keysShown = Column(kTrusted) != kDisabled;
    const KeptKeys* kept = rows_.RowKeys(rowIndex_);
    // A row not in trusted mode shows masks instead, and the boxes are disabled so they cannot be
    // edited.
    txtBNVKey_->setText(keysShown ? QString::fromStdString(kept ? kept->bnv : "") : "******");
    txtDESKey_->setText(keysShown ? QString::fromStdString(kept ? kept->des : "")
                                  : "****************");
    txtBNVKey_->setEnabled(keysShown);
    txtDESKey_->setEnabled(keysShown);
}

void frmChangeOrvexHopper::cmbRoute_Click() {
    // Until Load adds the two routes the box is empty, and this call does nothing.
    if (cmbRoute_->count() != 2) return;
    // When no item matches, the text is empty, which also counts as not the virtual hopper, so the
    // cover shows.
    const bool cover = cmbRoute_->currentText() != kVirtualHopper;
    Frame2_->setVisible(cover);
    // Disabling the holder disables every field in it without changing each field's own enabled
    // state. The key and checksum states therefore return when the cover goes.
    covered_->setEnabled(!cover);
}

// BNV encryption keeps the 16-bit checksum.
void frmChangeOrvexHopper::cmbBNVEnc_Click() {
    // Returns early when Load calls this before the checksum box is filled.
    if (cmbChecksum_->count() != 2) return;
    if (cmbBNVEnc_->currentText() == kEnabled) {
        SelectByText(cmbChecksum_, "16 bit");
        cmbChecksum_->setEnabled(false);
    } else {
        // Picking Disabled unlocks the box but leaves its selection as it was.
        cmbChecksum_->setEnabled(true);
    }
}

void frmChangeOrvexHopper::bttnUpdate_Click() {
    if (QTreeWidgetItem* row = rows_.ChannelRow(rowIndex_)) {
        const QComboBox* boxes[] = {cmbRoute_, cmbAddress_, cmbSec_, cmbBNVEnc_, cmbChecksum_};
        // The box order must follow the columns kState to kChecksum (1 to 5). currentText includes
        // text typed into an editable box.
        for (int c = 0; c < 5; ++c) row->setText(kState + c, boxes[c]->currentText());
        // Keys are stored only when the trusted column is exactly "Enabled", and a row with no
        // KeptKeys stores nothing.
        if (row->text(kTrusted) == kEnabled) {
            if (KeptKeys* kept = rows_.RowKeys(rowIndex_)) {
                kept->bnv = txtBNVKey_->text().toStdString();
                kept->des = txtDESKey_->text().toStdString();
            }
        }
    }
    // Accepts even when the row is missing, in which case nothing was written.
    accept();
}

} // namespace tellaro
