// The program's main window: a frame of child windows with the run-state
// toolbar, the menus, the popup menu of the system pay rows, the status bar
// with the log file state and the poll timer whose tick is the polling engine.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "cctalk/state.h"
#include "console/child_windows.h"
#include "console/command_file.h"
#include "console/discovery.h"
#include "console/polling_engine.h"
#include "operations/frm_orvex_device.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

namespace tellaro {

class frmKavelPayout;
class frmSystemPay;

class QtLabelRef;
class QtLogListBox;

// The run states of the system. The toolbar offers Start-up alone before a
// start-up has succeeded, Run while halted and Halt while running.
enum class RunState : int32_t { NotStarted = 1, Halted = 2, Running = 4 };

class MDIForm1 : public QMainWindow,
                 public DiscoveryHost,
                 public EngineHost,
                 public PacketLogHost,
                 public StatusBarHost {
    Q_OBJECT
public:
    // `programFolder` names the application of the log settings and holds the
    // default log file.
    MDIForm1(Cct& cct, std::string programFolder, QWidget* parent = nullptr);
    ~MDIForm1() override;

    // Discovery with this window as its host.
    bool SystemStart();
    // Enables the toolbar buttons and a few controls for the run state.
    void InterfaceConfig(RunState state);
    // Discovery, then the windows of the devices found; ends halted.
    bool InitialiseSystem();
    // Enables every device that answers, then starts the 200 ms timer.
    bool SystemRun();
    // Stops the timer, inhibits and polls every device that answers, and
    // drops the requests no tick served.
    bool SystemHalt();

    QMdiArea* mdiArea() const { return mdi_; }

    // DiscoveryHost
    LabelRef& ShowStatusWindow() override;
    void SetArrowPointer() override;
    void EnableHopperOptions(bool enabled) override;
    void KeepStatusWindow() override { keepStatus_ = true; }
    // EngineHost
    void SetTimerEnabled(bool enabled) override;
    void SetControlEnableState(ControlEnableState state) override;
    void SetStopLabel(std::string_view text) override;
    // Shown in the status bar's first panel until Run polls again.
    void PollingStopped(std::string_view why) override;
    // In the same panel, while a device does not answer.
    void ShowNoResponse(std::string_view text) override;
    // StatusBarHost: in the second panel, until the next notice.
    void ShowDeviceNotice(std::string_view text) override;
    // PacketLogHost: loads and shows the log window the first time.
    LogList& packetLogList() override;
    void LogFileWritten(bool written) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusBar();
    void ConnectCommands();
    void Load();
    int OpeningWidth() const;

    // Commands.
    void tb1_ButtonClick(const QString& key);
    void mnuRunSystem_Click();
    void mnuLogEnable_Click(bool checked);
    void mnuHelpAbout_Click();
    void tmrSystem_Tick();
    void ShowSystemMenu(const QPoint& globalPos);

    // The configuration menus.
    void BuildConfigMenus(QMenu* utilities);
    void ConnectConfigMenus();
    // The device picker in mode "Config" or "Interface".
    void ShowDevicePicker(const QString& mode);
    void mnuHostOptions_Click();

    // The device windows and their popup menu.
    void BuildOrvexMenu();
    void ConnectOrvexMenu();
    void CloseDeviceWindows();
    void OpenDeviceWindows();
    void PlaceStartUpWindows();
    void ShowOrvexMenu(const QPoint& globalPos);
    // A dialog a device window asked for, modal over that window.
    void ShowDeviceDialog(frmOrvexDevice& w, frmOrvexDevice::DeviceDialog dialog);
    // The device window of SelectedWindow, or null.
    frmOrvexDevice* SelectedWindow();
    DeviceRecord* SelectedRecord();
    void mnucctCommands_Click();
    // The raw command console, modal, addressing the device of `deviceIndex`
    // with the command file of `interfaceName`, or of its last opening.
    void ShowCommandConsole(int16_t deviceIndex, const std::string* interfaceName);

    // Log settings.
    void ReadLogSettings();
    std::string LogSetting(std::string_view key, std::string_view fallback);
    void SaveLogSetting(std::string_view key, std::string_view value);
    std::string DefaultLogPath() const;
    void ShowLogState();

    // Child windows.
    void UnloadStatusWindow();
    // Framed under `title`, so that the operator can read it, move it and
    // close it.
    void FrameStatusWindow(const QString& title);
    // What Run or Halt tells of the devices and requests they did not reach.
    void ShowRunHaltNotice(const QString& title, const std::string& text);
    // The run state the toolbar shows: halted offers Run, running Halt.
    bool Halted() const;
    bool Running() const;
    // What a window offers in the run state: requests for the tick only
    // while running, the raw console only while halted.
    void OfferRunControls();
    // Nothing that acts on the table is offered while a start-up runs.
    void HoldTableCommands(bool hold);
    // Before discovery: no window keeps rows of the table it replaces.
    void ReleaseTableWindows();
    void TellStartUpFailed(bool deviceWindowsClosed);
    // Loads the system pay window on first use (its load binds and polls the
    // rows) and, with `show`, brings it into view; null while that load runs.
    frmSystemPay* SystemPayWindow(bool show = true);
    void ShowRatesChart();
    // Hands each device on a recycling interface in turn to the one note
    // payout window.
    void ShowNotePayoutWindow();
    void ReleaseNotePayoutWindow();
    frmKavelPayout* NotePayoutWindow() const;
    void NotePayoutMouseUp(Qt::MouseButton button, const QPoint& globalPos, bool channelRow);
    void SetRunButtons(bool startUp, bool run, bool halt);

    Cct& cct_;
    const std::string programFolder_;
    PollingEngine engine_;
    // Handlers that hold records of the device table (tick, Run, Halt,
    // start-up); a start-up replaces the table only when none does.
    int tableUsers_ = 0;
    bool ticking_ = false;
    bool startingUp_ = false;
    bool keepStatus_ = false;        // discovery told something to read afterwards
    bool runHaltNotice_ = false;     // the status window holds what Run or Halt told
    bool hopperOptionsAsked_ = true; // the configuration item's state after it
    bool loadingPay_ = false;
    bool logFileFailed_ = false; // the last append to the log file failed

    QMdiArea* mdi_;
    QToolBar* tb1_ = nullptr;
    QAction* btnStartSystem_ = nullptr;
    QAction* btnRun_ = nullptr;
    QAction* btnHalt_ = nullptr;
    QAction* mnuFileExit_ = nullptr;
    QAction* mnuRunSystem_ = nullptr;
    QAction* mnuLogEnable_ = nullptr;
    QAction* mnuHopperOptions_ = nullptr;
    QAction* mnuSetInterface_ = nullptr;
    QMenu* mnuHost_ = nullptr;
    QAction* mnuHostOptions_ = nullptr;
    QAction* mnuHelpAbout_ = nullptr;
    QMenu* mnuSystem_ = nullptr;
    QAction* mnuStop_ = nullptr;
    QAction* mnuReset_ = nullptr;
    QAction* mnuSystemEmpty_ = nullptr;
    QAction* mnucctCommands_ = nullptr;
    QMenu* mnuCC4Device_ = nullptr;
    QAction* mnucc4SendCommands_ = nullptr;
    QAction* mnucc4SetSelectedDenom_ = nullptr;
    QAction* mnucc4Payout_ = nullptr;
    QAction* mnucc4BillTocashbox_ = nullptr;
    QAction* mnucc4ResetCounts_ = nullptr;
    QMenu* mnuOrvexSystem_ = nullptr;
    QLabel* logPanel_ = nullptr;
    QLabel* noticePanel_ = nullptr; // a device's last notice
    QLabel* pollPanel_ = nullptr;   // why polling stopped
    QTimer* tmrSystem_;
    QFileDialog* cmnDlg1_;

    ChildWindows children_;
    // The command console's table and interface name outlive each opening.
    CommandTable Commands_;
    std::string commandsInterface_;
    std::unique_ptr<QtLabelRef> statusLabel_;
    std::unique_ptr<QtLogListBox> logList_;
};

} // namespace tellaro
