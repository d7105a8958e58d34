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
#include "operations/frm_kavel_payout.h"
#include "operations/frm_rates.h"
#include "operations/frm_system_pay.h"
#include "table_in_use.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

constexpr int kPollIntervalMs = 200;

bool KeepsEventBuffer(std::string_view kind) {
    return IsCoinAcceptor(kind) || IsBillValidator(kind) || IsNotePayout(kind);
}

const QString kSystemPayWindow = QStringLiteral("frmSystemPay");
const QString kRatesWindow = QStringLiteral("frmRates");

// A line of the status window for a device that did not answer.
std::string SilentLine(const DeviceRecord& d) {
    return "\r\n " + d.kind + " at address " + std::to_string(d.address) + ": No response to " +
           d.unansweredLabel;
}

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
    runHaltNotice_ = false;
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
    if (keepStatus_) FrameStatusWindow("Start-up");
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
    OfferRunControls();
}

bool MDIForm1::Halted() const { return btnRun_->isEnabled(); }

bool MDIForm1::Running() const { return btnHalt_->isEnabled(); }

// A request left while halted would go out at the next Run, long after it
// was asked; the console sends at once, between the ticks of a run. The popup
// menus set their items as they open; the windows' buttons follow here.
void MDIForm1::OfferRunControls() {
    for (frmOrvexDevice* w : mdi_->findChildren<frmOrvexDevice*>()) w->OfferRequests(Running());
    if (frmKavelPayout* notes = NotePayoutWindow()) notes->OfferRequests(Running());
    if (!Running()) mnucc4Payout_->setEnabled(false);
    if (!Halted()) mnucc4SendCommands_->setEnabled(false);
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

// Every device that answers is enabled and polling starts, whichever does
// not: no message box holds the others back (an acceptor left enabled and
// unpolled loses its coins). A device that did not answer is named in its
// row and the status window, and the engine enables it once its poll is
// answered again.
bool MDIForm1::SystemRun() {
    pollPanel_->clear();
    NoResponseBoxesHeld boxesHeld(cct_);
    std::string silent;
    for (std::size_t i = 0; i < cct_.DeviceCount && i < cct_.Devices.size(); ++i) {
        DeviceRecord& d = cct_.Devices[i];
        const uint32_t unanswered = cct_.NoResponseCount;
        // A buffer's first read only takes the device's counter. One that no
        // read has reached yet (a recycler has no pay row to read it at
        // start-up) is read while still inhibited: what it takes once
        // enabled is then credited, not taken for what came before.
        if (KeepsEventBuffer(d.kind) && !d.eventCounterKnown) PollDevice(cct_, d);
        const bool enabled = SetDeviceInhibit(cct_, d, 0);
        d.enableOwed = !enabled || cct_.NoResponseCount != unanswered;
        if (!d.enableOwed) {
            TellAnswered(cct_, *this, d);
            continue;
        }
        TellNoResponse(*this, d);
        silent += SilentLine(d);
    }
    cct_.RunFlag = true;
    tmrSystem_->setInterval(kPollIntervalMs);
    tmrSystem_->start();
    // What the last Halt told is past; a status window that start-up left
    // to be read stays.
    if (!silent.empty())
        ShowRunHaltNotice("Run", "Running. These devices did not answer and are enabled once "
                                 "they answer:" +
                                     silent);
    else if (std::exchange(runHaltNotice_, false))
        UnloadStatusWindow();
    return true;
}

// Every device that answers is inhibited and polled, whichever does not: no
// message box holds the others back, and the status window names the devices
// that did not answer and the requests that no tick served, which are
// dropped. False when a device answered but a step failed.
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
            silent += SilentLine(d);
        } else if (done) {
            TellAnswered(cct_, *this, d);
        } else {
            halted = false;
        }
    }
    std::string dropped;
    for (const std::string& line : DropUnservedRequests(cct_)) dropped += "\r\n " + line;
    std::string text;
    if (!silent.empty()) text = "These devices did not answer and may not be inhibited:" + silent;
    if (!dropped.empty())
        text += (text.empty() ? "" : "\r\n") +
                std::string("These requests were not served and are dropped:") + dropped;
    if (!text.empty()) ShowRunHaltNotice("Halt", "Halted. " + text);
    return halted;
}

// In the status window, framed so that the operator can move it off the
// rows it covers and close it; the next Run without a notice closes it.
void MDIForm1::ShowRunHaltNotice(const QString& title, const std::string& text) {
    ShowStatusWindow().setText(text);
    FrameStatusWindow(title);
    runHaltNotice_ = true;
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
    // of a run. The requests wait for a tick: only while running.
    mnucctCommands_->setEnabled(Halted());
    mnuStop_->setEnabled(Running());
    mnuReset_->setEnabled(Running());
    mnuSystemEmpty_->setEnabled(Running() && d && IsHopper(d->kind));
    mnuSystem_->popup(globalPos);
}

} // namespace tellaro
