/*
 * Changes the protocol interface of one device. Load asks the device which interfaces it supports
 * and lists them, with its current one selected. A double-click confirms the chosen row with the
 * operator and sends it to the device. Unless the device refuses, the dialog waits for Timer1 to
 * run out, closes the ccTalk port and ends the program.
 */
#include "frm_set_interface.h"

#include <QGroupBox>
#include <QTimer>
#include <QTreeWidget>

#include "cctalk/command_bytes.h"
#include "cctalk/config_commands.h"
#include "cctalk/constants.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// How long the program waits after the change before closing the port, in milliseconds.
constexpr int kSettleMs = 2000;

} // namespace

frmSetInterface::frmSetInterface(Cct& cct, QWidget* parent)
    : QDialog(parent), cct_(cct), Frame1_(NewFrame(this, "Frame1", "")),
      lv1_(NewListView(Frame1_, "lv1", 60, 60, 4860, 2880)), Timer1_(new QTimer(this)) {
    setObjectName("frmSetInterface");
    setModal(true);
    setFixedSize(Twips(4980), Twips(3000));
    Place(Frame1_, 0, 0, 4980, 3000);
    Timer1_->setObjectName("Timer1");
    OnRowActivated(lv1_, this, [this] { lv1_DblClick(); });
    connect(Timer1_, &QTimer::timeout, this, &frmSetInterface::Timer1_Timer);
}

void frmSetInterface::InitialiseData(int16_t deviceIndex) { deviceIndex_ = deviceIndex; }

DeviceRecord* frmSetInterface::Device() {
    // Only a device that start-up counted.
    return deviceIndex_ < cct_.DeviceCount ? DeviceAt(cct_, deviceIndex_) : nullptr;
}

void frmSetInterface::Load() {
    setWindowIcon(ProgramIcon());
    setWindowTitle("Set device interface");
    lv1_->setHeaderLabels({"Interface Code", "Interface Name"});
    lv1_->setColumnWidth(0, Twips(1500));
    lv1_->setColumnWidth(1, Twips(3000));
    FillInterfaceList();
}

// With no device at the index nothing is asked and the list stays empty.
void frmSetInterface::FillInterfaceList() {
    lv1_->clear();
    DeviceRecord* d = Device();
    if (!d) return;
    GetInterfaceList(cct_, *d);
    std::vector<std::string> codes = InterfaceListCodes(d->cmd);
    const bool none = codes.empty();
    // A device that lists nothing gets a single QLP row, whose name column shows the code rather
    // than a looked-up name.
    if (none) codes.emplace_back(iface::QLP);
    for (const std::string& code : codes) {
        auto* row = new QTreeWidgetItem(
            lv1_, {ToQString(code), ToQString(none ? code : InterfaceName(code))});
        row->setData(0, Qt::UserRole, ToQString(code));
    }
    for (int i = 0; i < lv1_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lv1_->topLevelItem(i);
        // The row matching the device's present interface code is made current and selected.
        if (row->text(0).toStdString() == d->interfaceCode) {
            lv1_->setCurrentItem(row);
            row->setSelected(true);
            break;
        }
    }
    WidenToColumns(lv1_);
}

void frmSetInterface::lv1_DblClick() {
    const QList<QTreeWidgetItem*> selected = lv1_->selectedItems();
    DeviceRecord* d = Device();
    if (selected.isEmpty() || !d) return;
    const std::string code = selected.front()->text(0).toStdString();
    const std::string name = selected.front()->text(1).toStdString();
    Operator& op = *cct_.env.op;
    const Answer answer =
        op.askYesNoCancel("This will change this device's protocol interface to " + code + " (" +
                              name + ")\r\nAre you sure you want to continue?",
                          MessageIcon::Question);
    // Only Yes goes on; No and Cancel leave the device as it was.
    if (answer != Answer::Yes) return;
    SetInterface(cct_, *d, code);
    // A refusal leaves the device on its interface: the program goes on. With
    // no reply at all the device may already speak the new one.
    if (Replied(d->cmd) && NakReceived(d->cmd)) {
        op.showMessage("Interface change to " + code + " refused by the device",
                       MessageIcon::Exclamation);
        return;
    }
    WaitForTimer1();
    cct_.env.link->CloseCCTComPort();
    op.yield();
    accept();
    // The port is closed before the dialog is accepted and the program ended.
    op.endProgram();
}

void frmSetInterface::WaitForTimer1() {
    Clock& clock = *cct_.env.clock;
    const int64_t start = clock.steadyMs();
    // Waits out kSettleMs while yielding, so the user interface keeps running.
    Timer1_->start(kSettleMs);
    while (Timer1_->isActive()) {
        cct_.env.op->yield();
        // The clock check ends the wait even if the timeout signal is not delivered during a
        // yield. With 2000 ms, the timer stops once steadyMs has moved 2000 past start.
        if (clock.steadyMs() - start >= Timer1_->interval()) Timer1_Timer();
    }
}

// Stopping the timer is what ends the loop in WaitForTimer1.
void frmSetInterface::Timer1_Timer() { Timer1_->stop(); }

void OpenInterfaceSelection(Cct& cct, QWidget* parent, int16_t deviceIndex) {
    frmSetInterface dialog(cct, parent);
    dialog.InitialiseData(deviceIndex);
    dialog.Load();
    dialog.exec();
}

} // namespace tellaro
