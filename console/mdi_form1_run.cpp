// Start-up, the run states and the commands that act on the device table.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "cctalk/constants.h"
#include "cctalk/device_commands.h"
#include "cctalk/exchange.h"
#include "cctalk/polling.h"
#include "mdi_form1.h"
#include "operations/frm_rates.h"
#include "operations/frm_system_pay.h"
#include "table_in_use.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

constexpr int kPollIntervalMs = 200;

const QString kSystemPayWindow = QStringLiteral("frmSystemPay");
const QString kRatesWindow = QStringLiteral("frmRates");

} // namespace

bool MDIForm1::SystemStart() { return tellaro::SystemStart(cct_, *this); }

void MDIForm1::tb1_ButtonClick(const QString& key) {
    if (key == QLatin1String("StartSystem")) {
        mnuRunSystem_Click();
        return;
    }
    TableInUse use(tableUsers_);
    if (key == QLatin1String("Run") && SystemRun()) InterfaceConfig(RunState::Running);
    if (key == QLatin1String("Halt") && SystemHalt()) InterfaceConfig(RunState::Halted);
}

void MDIForm1::mnuRunSystem_Click() {
    // A start-up replaces the device table. A tick, Run, Halt or start-up that
    // waits in a message box or yields below this one still holds a record
    // of the old table and would go on with a dangling one, so the start-up
    // is ignored then; the operator starts it again once that has finished.
    if (tableUsers_ > 0) return;
    TableInUse use(tableUsers_);
    // While the system runs (or a tick ended early with the timer off), it is
    // halted first as Halt does: no tick may poll between discovery's probes.
    if (cct_.RunFlag || tmrSystem_->isActive()) {
        if (SystemHalt()) InterfaceConfig(RunState::Halted);
    }
    // The toolbar shows that a start-up runs. After a failed one nothing is
    // run until a start-up succeeds: the table is not one to run.
    HoldTableCommands(true);
    btnStartSystem_->setEnabled(false);
    cct_.SystemStarted = InitialiseSystem();
    HoldTableCommands(false);
    InterfaceConfig(cct_.SystemStarted ? RunState::Halted : RunState::NotStarted);
}

// While discovery builds the table and the windows load from it, nothing
// that acts on the table is offered: Run would enable and poll devices
// between the probes, a dialog would work on a half-built table. The
// configuration item then takes the state discovery asked for.
void MDIForm1::HoldTableCommands(bool hold) {
    startingUp_ = hold;
    if (hold) {
        hopperOptionsAsked_ = mnuHopperOptions_->isEnabled();
        SetRunButtons(false, false, false);
    }
    mnuHopperOptions_->setEnabled(!hold && hopperOptionsAsked_);
    mnuSetInterface_->setEnabled(!hold);
    mnuHostOptions_->setEnabled(!hold);
}

void MDIForm1::tmrSystem_Tick() {
    // The timer is off for the whole tick; a Halt and Run inside one of its
    // message boxes arm it again, and that tick waits for the next one.
    if (ticking_) return;
    ticking_ = true;
    TableInUse use(tableUsers_);
    tmrSystem_Timer(cct_, engine_, *this);
    ticking_ = false;
}

bool MDIForm1::InitialiseSystem() {
    setCursor(Qt::WaitCursor);
    const bool deviceWindowsOpen = !cct_.DeviceWindows.empty();
    ReleaseTableWindows();
    keepStatus_ = false;
    haltToldSilent_ = false;
    if (!SystemStart()) {
        // The partly built table gets no rows or windows.
        cct_.PayRowCount = 0;
        cct_.OrvexDeviceCount = 0;
        TellStartUpFailed(deviceWindowsOpen);
        SetArrowPointer();
        return false;
    }
    if (!keepStatus_) UnloadStatusWindow();
    if (auto* pay = children_.Find<frmSystemPay>(kSystemPayWindow)) pay->Load();
    ShowRatesChart();
    OpenDeviceWindows();
    ShowNotePayoutWindow();
    if (cct_.PayRowCount > 0) SystemPayWindow();
    PlaceStartUpWindows();
    if (keepStatus_) ShowKeptStatusWindow();
    InterfaceConfig(RunState::Halted);
    return true;
}

// Every window that shows or acts on rows of the table lets go of it before
// discovery replaces it: the device windows close, the system pay window
// empties its rows and the note payout window its device, and both hide until
// a start-up gives them the new table's; the rates chart closes.
void MDIForm1::ReleaseTableWindows() {
    CloseDeviceWindows();
    cct_.PayRowCount = 0;
    cct_.OrvexDeviceCount = 0;
    if (auto* pay = children_.Find<frmSystemPay>(kSystemPayWindow)) {
        pay->Load();
        pay->payButton()->setEnabled(false);
        pay->parentWidget()->hide();
    }
    children_.Close(kRatesWindow);
    ReleaseNotePayoutWindow();
}

// The status window stays with discovery's lines and says what is left.
void MDIForm1::TellStartUpFailed(bool deviceWindowsClosed) {
    LabelRef& status = ShowStatusWindow();
    std::string text = status.text();
    text += "\r\nStart-up failed: nothing can be run or paid until a start-up succeeds";
    if (deviceWindowsClosed) text += "\r\nThe device windows stay closed until then";
    status.setText(text);
}

// One row per hopper that reports a detection rate, placed under the system
// pay window.
void MDIForm1::ShowRatesChart() {
    std::vector<std::pair<QString, int>> rows;
    for (std::size_t i : LayOutRatesChart(cct_)) {
        const DeviceRecord& d = cct_.Devices[i];
        rows.emplace_back(ToQString(d.channelIds[0]), d.detectionRate);
    }
    if (rows.empty()) return;
    auto [rates, isNew] =
        children_.Open<frmRates>(kRatesWindow, [this] { return new frmRates(this); });
    if (isNew) cct_.RatesChart = BindWindow<RatesChartDisplay>(rates);
    rates->SetupChart(rows);
    QWidget* ratesSub = rates->parentWidget();
    if (frmSystemPay* pay = SystemPayWindow()) {
        const QWidget* paySub = pay->parentWidget();
        ratesSub->move(paySub->x(), paySub->height());
    }
    ratesSub->show();
}

frmSystemPay* MDIForm1::SystemPayWindow(bool show) {
    if (loadingPay_) return nullptr;
    auto [pay, isNew] =
        children_.Open<frmSystemPay>(kSystemPayWindow, [this] { return new frmSystemPay(cct_); });
    if (isNew) {
        QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(pay->parentWidget());
        sub->move(0, 0);
        // One window for the whole run: closing it hides it with its state
        // and its bindings, and a start-up shows it again.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        connect(pay, &frmSystemPay::deviceMenuRequested, this, &MDIForm1::ShowSystemMenu);
        // Its load binds the rows, polls them and binds itself for the polls;
        // the frame then takes the size the load laid the window out for.
        loadingPay_ = true;
        pay->Load();
        loadingPay_ = false;
        sub->adjustSize();
    }
    if (show) pay->parentWidget()->show();
    return pay;
}

void MDIForm1::SetRunButtons(bool startUp, bool run, bool halt) {
    btnStartSystem_->setEnabled(startUp);
    btnRun_->setEnabled(run);
    btnHalt_->setEnabled(halt);
}

void MDIForm1::InterfaceConfig(RunState state) {
    if (state == RunState::NotStarted) SetRunButtons(true, false, false);
    if (state == RunState::Halted) {
        SetRunButtons(false, true, false);
        if (cct_.PayRowCount > 0) {
            if (frmSystemPay* pay = SystemPayWindow(false)) {
                pay->SetControlEnableState(ControlEnableState::Busy);
                pay->payButton()->setEnabled(false);
            }
        }
        if (cct_.ConfigurableDevicePresent) mnuHopperOptions_->setEnabled(true);
    }
    if (state == RunState::Running) {
        SetRunButtons(false, false, true);
        if (cct_.ConfigurableDevicePresent && cct_.PayRowCount > 0) {
            if (frmSystemPay* pay = SystemPayWindow(false)) pay->payButton()->setEnabled(true);
        }
        // Its dialogs send at once: never between the ticks of a run.
        mnuHopperOptions_->setEnabled(false);
    }
}

bool MDIForm1::SystemRun() {
    for (std::size_t i = 0; i < cct_.DeviceCount && i < cct_.Devices.size(); ++i)
        if (!SetDeviceInhibit(cct_, cct_.Devices[i], 0)) return false;
    cct_.RunFlag = true;
    pollPanel_->clear();
    // Every device answered: what the last Halt said of silent ones is past.
    // A status window that start-up left to be read stays.
    if (std::exchange(haltToldSilent_, false)) UnloadStatusWindow();
    tmrSystem_->setInterval(kPollIntervalMs);
    tmrSystem_->start();
    return true;
}

// Every device that answers is inhibited and polled, whichever does not: no
// message box holds the others back, and the status window names the devices
// that did not answer. False when a device answered but a step failed.
bool MDIForm1::SystemHalt() {
    tmrSystem_->stop();
    cct_.RunFlag = false;
    NoResponseBoxesHeld boxesHeld(cct_);
    bool halted = true;
    std::string silent;
    for (std::size_t i = 0; i < cct_.DeviceCount && i < cct_.Devices.size(); ++i) {
        DeviceRecord& d = cct_.Devices[i];
        const uint32_t unanswered = cct_.NoResponseCount;
        const bool done = SetDeviceInhibit(cct_, d, 1) && PollDevice(cct_, d);
        if (cct_.NoResponseCount != unanswered) {
            TellNoResponse(*this, d);
            silent += "\r\n " + d.kind + " at address " + std::to_string(d.address) +
                      ": No response to " + d.unansweredLabel;
        } else if (done) {
            TellAnswered(cct_, *this, d);
        } else {
            halted = false;
        }
    }
    haltToldSilent_ = !silent.empty();
    if (haltToldSilent_)
        ShowStatusWindow().setText("Halted. These devices did not answer and may not be "
                                   "inhibited:" +
                                   silent);
    return halted;
}

void MDIForm1::SetControlEnableState(ControlEnableState state) {
    if (frmSystemPay* pay = SystemPayWindow(false)) pay->SetControlEnableState(state);
}

void MDIForm1::PollingStopped(std::string_view why) { pollPanel_->setText(ToQString(why)); }

void MDIForm1::ShowNoResponse(std::string_view text) { pollPanel_->setText(ToQString(text)); }

void MDIForm1::SetStopLabel(std::string_view text) {
    if (auto* pay = children_.Find<frmSystemPay>(kSystemPayWindow))
        pay->SetStopText(ToQString(text));
}

DeviceRecord* MDIForm1::SelectedRecord() { return DeviceAt(cct_, cct_.SelectedDevice); }

void MDIForm1::ShowSystemMenu(const QPoint& globalPos) {
    if (startingUp_) return;
    const DeviceRecord* d = SelectedRecord();
    // The console sends at once: only while halted, never between the ticks
    // of a run.
    mnucctCommands_->setEnabled(btnRun_->isEnabled());
    mnuSystemEmpty_->setEnabled(d && IsHopper(d->kind));
    mnuSystem_->popup(globalPos);
}

} // namespace tellaro
