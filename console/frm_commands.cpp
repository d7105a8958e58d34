/*
 * Builds and drives the raw command console. Load fills the command list from the interface's
 * command file into the shared table, reads the device's BNV and checksum switches, and hides the
 * byte boxes. Picking a row shows the header box and as many data boxes as that command declares.
 * Send reads the shown boxes in order into bytes. It puts the dialog's switches on the device's
 * command for this one exchange, then restores them. InitialiseData must come before Load.
 */
#include "frm_commands.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <charconv>

#include "cctalk/constants.h"
#include "cctalk/exchange.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// The request that the encryption support command carries.
constexpr uint8_t kEncryptionSupport = 111;
// Written into data boxes 1 to 6 when the encryption support command is picked; txtCmd_ must hold
// at least seven boxes.
constexpr std::array<const char*, 6> kSupportPattern{"170", "85", "0", "0", "85", "170"};

// Where the controls sit, in twips.
constexpr int kBoxLeft = 4500, kBoxWidth = 600, kBoxHeight = 315, kBoxPitch = 720;
// Data boxes run four to a row after the header box. Box 1 sits at 4500,600, box 4 at 6660,600 and
// box 5 at 4500,1020.
constexpr int kBoxesPerRow = 4;
constexpr int kWidth = 9600, kHeight = 7080;

struct Choice {
    const char* name;
    const char* caption;
    int top;
};
// Index 0 must stay the 8 bit choice: Command1_Click reads opChk_[0] as checksum type 0, and Load
// checks index 1 for any nonzero type.
constexpr Choice kChecksums[] = {
    {"opChk_0", "8 bit checksum", 2760},
    {"opChk_1", "16 bit checksum", 3060},
};

// Strips only the space character, so a tab stays in the text and ByteFromBox then refuses it.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Box 0 is named "header box" and box 3 "data box 3", for the error message.
QString BoxName(int i) {
    return i == 0 ? QStringLiteral("header box") : "data box " + QString::number(i);
}

} // namespace

// The three-character cap refuses longer text before parsing, so "0255" is refused. The unsigned
// from_chars takes no sign, and ptr != end refuses trailing text such as "12a". So " 255 " gives
// 255, while "256" and "-1" give none.
std::optional<uint8_t> ByteFromBox(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

frmCommands::frmCommands(Cct& cct, CommandTable& commands, std::string folder, QWidget* parent)
    : QDialog(parent), cct_(cct), commands_(commands), folder_(std::move(folder)) {
    setObjectName("frmCommands");
    BuildControls();
    ConnectSignals();
}

frmCommands::~frmCommands() = default;

void frmCommands::BuildControls() {
    lv1_ = NewListView(this, "lv1", 120, 120, 4200, 3600);
    lv1_->header()->hide();

    for (int i = 0; i < kBoxes; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(Indexed("txtCmd", i));
        const int left = i == 0 ? kBoxLeft : kBoxLeft + (i - 1) % kBoxesPerRow * kBoxPitch;
        const int top = i == 0 ? 120 : 600 + (i - 1) / kBoxesPerRow * 420;
        Place(box, left, top, kBoxWidth, kBoxHeight);
        txtCmd_[static_cast<std::size_t>(i)] = box;
    }
    chkBNV_ = NewButton<QCheckBox>(this, "chkBNV", "BNV encryption", kBoxLeft, 2400, 2880, 285);
    for (std::size_t k = 0; k < opChk_.size(); ++k) {
        const Choice& c = kChecksums[k];
        opChk_[k] = NewButton<QRadioButton>(this, c.name, c.caption, kBoxLeft, c.top, 2880, 285);
    }
    Command1_ = NewButton<QPushButton>(this, "Command1", "&Send", 8040, 3360, 1200, 375);

    List1_ = new QListWidget(this);
    List1_->setObjectName("List1");
    // The list fills the dialog below the controls with 120-twip margins: 9360 wide and 3120 high.
    Place(List1_, 120, 3840, kWidth - 240, kHeight - 3960);
    log_ = std::make_unique<QtLogList>(List1_);

    setFixedSize(Twips(kWidth), Twips(kHeight));
}

void frmCommands::ConnectSignals() {
    // A command is picked when it is selected, by the mouse or the keys. The
    // current row that the list takes with the focus as the dialog opens is
    // no pick: the boxes stay hidden and Send sends nothing.
    connect(lv1_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { lv1_Click(item); });
    // Selection changes also come from the keys. A cleared selection gives null, and lv1_Click
    // then only hides the boxes.
    connect(lv1_, &QTreeWidget::itemSelectionChanged, this, [this] { lv1_Click(Picked()); });
    connect(Command1_, &QPushButton::clicked, this, &frmCommands::Command1_Click);
    // The list's tooltip is its selected line, so a long line can be read whole.
    connect(List1_, &QListWidget::currentTextChanged, List1_, &QWidget::setToolTip);
}

void frmCommands::InitialiseData(int16_t deviceIndex, std::string interfaceName) {
    deviceIndex_ = deviceIndex;
    interfaceName_ = std::move(interfaceName);
}

DeviceRecord* frmCommands::Device() { return DeviceAt(cct_, deviceIndex_); }

bool frmCommands::LoadCommandFile() {
    // Emptied first, so a failed load leaves no commands of an earlier interface to pick.
    commands_ = {};
    const auto file = CommandFileName(interfaceName_);
    if (!file) {
        cct_.env.op->showMessage(interfaceName_ + " not supported", MessageIcon::Exclamation);
        return false;
    }
    const std::string path = folder_ + "/" + std::string(*file);
    CommandFileRead read = ReadCommandFile(path);
    if (!read.opened) {
        cct_.env.op->showMessage("The command file " + path + " cannot be read",
                                 MessageIcon::Exclamation);
        return false;
    }
    // Refused lines are reported, but the lines that were read are still offered.
    if (!read.refused.empty())
        cct_.env.op->showMessage(RefusedLinesMessage(read.refused), MessageIcon::Exclamation);
    commands_ = std::move(read.table);
    return true;
}

void frmCommands::Load() {
    setWindowIcon(ProgramIcon());
    const DeviceRecord* d = Device();
    setWindowTitle(d ? "cctalk Commands for " + ToQString(d->kind) + " at address " +
                           QString::number(d->address)
                     : QStringLiteral("cctalk Commands"));
    lv1_->clear();
    if (LoadCommandFile()) {
        lv1_->setHeaderLabels({"Command", "Code"});
        lv1_->header()->show();
        lv1_->setColumnWidth(0, Twips(2000));
        for (const CommandDefinition& c : commands_.items) {
            auto* item = new QTreeWidgetItem(lv1_, {ToQString(c.name), QString::number(c.code)});
            item->setData(0, Qt::UserRole, ToQString(c.name));
        }
        WidenToColumns(lv1_);
    }
    const bool bnv = d && d->cmd.bnvEncryption == 1;
    chkBNV_->setChecked(bnv);
    // With no device, or a checksum type of 0, the 8 bit choice is checked; any other type checks
    // the 16 bit one.
    opChk_[d && d->cmd.checksumType != 0 ? 1 : 0]->setChecked(true);
    // A pick from an earlier opening cannot be sent until a row is picked again.
    HideBoxes();
    // Command1_Click checks RunFlag again, since a run may start after Load.
    Command1_->setEnabled(!cct_.RunFlag);
}

QTreeWidgetItem* frmCommands::Picked() const {
    const QList<QTreeWidgetItem*> selected = lv1_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void frmCommands::HideBoxes() {
    for (QLineEdit* box : txtCmd_) {
        box->clear();
        box->hide();
    }
}

void frmCommands::lv1_Click(QTreeWidgetItem* item) {
    HideBoxes();
    const int row = item ? lv1_->indexOfTopLevelItem(item) : -1;
    // Rows were added in table order, so a row's index is its command's index; the bounds check
    // covers a row outside the table.
    if (row < 0 || static_cast<std::size_t>(row) >= commands_.items.size()) return;
    const CommandDefinition& c = commands_.items[static_cast<std::size_t>(row)];
    txtCmd_[0]->setText(QString::number(c.code));
    txtCmd_[0]->show();
    // For a dataCount of 3, boxes 1 to 3 show; the count is capped at the boxes there are.
    for (int i = 1; i <= c.dataCount && i < kBoxes; ++i)
        txtCmd_[static_cast<std::size_t>(i)]->show();
    // Send reads only the boxes that are shown, whatever text the hidden ones hold.
    if (c.code == kEncryptionSupport)
        for (std::size_t i = 0; i < kSupportPattern.size(); ++i)
            txtCmd_[i + 1]->setText(kSupportPattern[i]);
}

void frmCommands::Command1_Click() {
    DeviceRecord* d = Device();
    QTreeWidgetItem* picked = Picked();
    // Nothing picked, nothing to send; nothing between the ticks of a run.
    if (!d || !picked || txtCmd_[0]->isHidden() || cct_.RunFlag) return;

    // Every box taken must hold a byte; else nothing is sent.
    std::array<uint8_t, kBoxes> bytes{};
    uint8_t length = 0;
    // Reading stops at the first hidden or blank box. Header "254", box 1 blank and box 2 "5" send
    // only the byte 254, with a length of 1.
    for (int i = 0; i < kBoxes; ++i) {
        const QLineEdit* box = txtCmd_[static_cast<std::size_t>(i)];
        const std::string text = box->text().toStdString();
        if (box->isHidden() || Trimmed(text).empty()) break;
        const auto byte = ByteFromBox(text);
        if (!byte) {
            cct_.env.op->showMessage("The " + BoxName(i).toStdString() + " holds \"" + text +
                                         "\": a byte is a whole number from 0 to 255. "
                                         "Nothing was sent.",
                                     MessageIcon::Exclamation);
            // Returns before the device's command is touched.
            return;
        }
        bytes[length++] = *byte;
    }

    CctCommand& cmd = d->cmd;
    // These are kept so the dialog's BNV and checksum choices hold only for this send and are put
    // back after SendCommand.
    const uint8_t storedChecksum = cmd.checksumType, storedBnv = cmd.bnvEncryption;
    cmd.bnvEncryption = chkBNV_->isChecked() ? 1 : 0;
    cmd.checksumType = opChk_[0]->isChecked() ? 0 : 1;
    // txData takes the header byte first, then the data bytes; txLength counts them all.
    std::copy_n(bytes.begin(), length, cmd.txData);
    cmd.txLength = length;
    const std::string name = picked->text(0).toStdString();
    d->cmdInfo.commandName = name;
    SendCommand(cct_, cmd, d->cmdInfo,
                {.deviceName = name, .logList = log_.get(), .reportsMissingReply = false});
    cmd.checksumType = storedChecksum;
    cmd.bnvEncryption = storedBnv;
}

} // namespace tellaro
