#include "mdi_form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "frm_about.h"
#include "frm_log1.h"
#include "frm_status.h"
#include "operations/frm_kavel_payout.h"
#include "operations/frm_system_pay.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"
#include "version.h"

namespace tellaro {
namespace {

const QString kStatusWindow = QStringLiteral("frmStatus");
const QString kLogWindow = QStringLiteral("frmLog1");

struct ToolbarButton {
    const char* key;
    const char* caption;
    const char* tooltip;
};

// Each caption's marked letter is its key with Alt, underlined on the button
// and named in its tooltip. Halt's is the "a": Alt+H stays with the Help menu.
constexpr ToolbarButton kToolbar[] = {
    {"StartSystem", "&Start-up", "Start the system"},
    {"Run", "&Run", "Run the system"},
    {"Halt", "H&alt", "Halt the system"},
};

} // namespace

MDIForm1::MDIForm1(Cct& cct, std::string programFolder, QWidget* parent)
    : QMainWindow(parent), cct_(cct), programFolder_(std::move(programFolder)),
      mdi_(new QMdiArea(this)), tmrSystem_(new QTimer(this)), cmnDlg1_(new QFileDialog(this)),
      children_(mdi_) {
    setObjectName("MDIForm1");
    setWindowIcon(ProgramIcon());
    // Each dialog this program opens widens, as it shows, to its caption.
    QApplication::instance()->installEventFilter(new CaptionFit(this));
    mdi_->setObjectName("mdiArea");
    setCentralWidget(mdi_);
    tmrSystem_->setObjectName("tmrSystem");
    // A tick comes a whole interval after the last one ended, never early:
    // a coarse timer may fire up to a twentieth of it sooner.
    tmrSystem_->setTimerType(Qt::PreciseTimer);
    cmnDlg1_->setObjectName("cmnDlg1");
    BuildMenus();
    BuildToolbar();
    BuildStatusBar();
    ConnectCommands();
    Load();
    resize(OpeningWidth(), Twips(11520));
    // The command layer tells its notices in this window's status bar.
    cct_.env.statusBar = this;
}

// Wide enough for the widest child, the system pay window, in its frame.
int MDIForm1::OpeningWidth() const {
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int payWidth = Twips(frmSystemPay::kWidthTwips) + 2 * frame + 2 * mdi_->frameWidth();
    return std::max(Twips(15360), payWidth);
}

MDIForm1::~MDIForm1() {
    if (cct_.env.statusBar == this) cct_.env.statusBar = nullptr;
}

void MDIForm1::BuildMenus() {
    QMenu* file = NamedMenu(this, "mnuFile", "&File");
    mnuFileExit_ = NamedAction(file, "mnuFileExit", "E&xit");
    file->addAction(mnuFileExit_);

    QMenu* utilities = NamedMenu(this, "mnuUtilites", "&Utilities");
    mnuRunSystem_ = NamedAction(utilities, "mnuRunSystem", "&Run System");
    mnuLogEnable_ = NamedAction(utilities, "mnuLogEnable", "Enable log file");
    mnuLogEnable_->setCheckable(true);
    utilities->addAction(mnuRunSystem_);
    utilities->addSeparator();
    utilities->addAction(mnuLogEnable_);
    BuildConfigMenus(utilities);

    QMenu* help = NamedMenu(this, "mnuHelp", "&Help");
    mnuHelpAbout_ = NamedAction(help, "mnuHelpAbout", "&About");
    help->addAction(mnuHelpAbout_);

    menuBar()->addMenu(file);
    menuBar()->addMenu(utilities);
    menuBar()->addMenu(mnuHost_);
    menuBar()->addMenu(help);

    // Opened by the system pay window's rows; never in the menu bar.
    mnuSystem_ = NamedMenu(this, "mnuSystem", "&Systen");
    mnuStop_ = NamedAction(mnuSystem_, "mnuStop", "&Emergency stop");
    mnuReset_ = NamedAction(mnuSystem_, "mnuReset", "&Reset");
    mnuSystemEmpty_ = NamedAction(mnuSystem_, "mnuSystemEmpty", "Empty");
    mnucctCommands_ = NamedAction(mnuSystem_, "mnucctCommands", "cctalk Commands");
    mnuSystem_->addAction(mnucctCommands_);
    mnuSystem_->addSeparator();
    mnuSystem_->addAction(mnuStop_);
    mnuSystem_->addSeparator();
    mnuSystem_->addAction(mnuReset_);
    mnuSystem_->addSeparator();
    mnuSystem_->addAction(mnuSystemEmpty_);

    // Opened by the note payout window's list; its items act on a channel row.
    mnuCC4Device_ = NamedMenu(this, "mnuCC4Device", "&CC4Device");
    mnucc4SendCommands_ = NamedAction(mnuCC4Device_, "mnucc4SendCommands", "&Send Commands");
    mnucc4SetSelectedDenom_ =
        NamedAction(mnuCC4Device_, "mnucc4SetSelectedDenom", "Set selected &denomination");
    mnucc4Payout_ = NamedAction(mnuCC4Device_, "mnucc4Payout", "&Payout bill");
    mnucc4BillTocashbox_ = NamedAction(mnuCC4Device_, "mnucc4BillTocashbox", "&Bill to cashbox");
    mnucc4ResetCounts_ = NamedAction(mnuCC4Device_, "mnucc4ResetCounts", "&Reset bill counts");
    for (QAction* a : {mnucc4SendCommands_, mnucc4SetSelectedDenom_, mnucc4Payout_,
                       mnucc4BillTocashbox_, mnucc4ResetCounts_}) {
        if (!mnuCC4Device_->actions().isEmpty()) mnuCC4Device_->addSeparator();
        mnuCC4Device_->addAction(a);
        a->setEnabled(false);
    }

    BuildOrvexMenu();
}

void MDIForm1::BuildToolbar() {
    tb1_ = addToolBar("Toolbar");
    tb1_->setObjectName("tb1");
    tb1_->setMovable(false);
    tb1_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tb1_->addSeparator();
    for (const ToolbarButton& b : kToolbar) {
        QAction* a = NamedAction(tb1_, b.key, b.caption);
        a->setData(QString(b.key));
        a->setIcon(ToolbarImage(b.key));
        // Given as it stands, the button's text keeps its marked letter.
        a->setIconText(b.caption);
        const QKeySequence key = QKeySequence::mnemonic(b.caption);
        a->setToolTip(QString(b.tooltip) + " (" + key.toString(QKeySequence::NativeText) + ")");
        tb1_->addAction(a);
    }
    btnStartSystem_ = tb1_->findChild<QAction*>("StartSystem");
    btnRun_ = tb1_->findChild<QAction*>("Run");
    btnHalt_ = tb1_->findChild<QAction*>("Halt");
}

// Three panels; the first tells why polling stopped, the second a device's
// last notice, the third shows the log file state.
void MDIForm1::BuildStatusBar() {
    QStatusBar* stb1 = statusBar();
    stb1->setObjectName("stb1");
    for (int n = 1; n <= 3; ++n) {
        auto* panel = new QLabel(stb1);
        panel->setObjectName(QString("stb1_%1").arg(n));
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setMinimumWidth(Twips(1500));
        stb1->addPermanentWidget(panel, n == 3 ? 1 : 0);
        if (n == 1) pollPanel_ = panel;
        if (n == 2) noticePanel_ = panel;
        if (n == 3) logPanel_ = panel;
    }
}

// Every command of the window, in one place.
void MDIForm1::ConnectCommands() {
    connect(mnuFileExit_, &QAction::triggered, this, &QWidget::close);
    connect(mnuRunSystem_, &QAction::triggered, this, &MDIForm1::mnuRunSystem_Click);
    connect(mnuLogEnable_, &QAction::triggered, this, &MDIForm1::mnuLogEnable_Click);
    connect(mnuHelpAbout_, &QAction::triggered, this, &MDIForm1::mnuHelpAbout_Click);
    connect(tb1_, &QToolBar::actionTriggered, this,
            [this](QAction* a) { tb1_ButtonClick(a->data().toString()); });
    connect(mnuStop_, &QAction::triggered, this, [this] {
        if (DeviceRecord* d = SelectedRecord()) d->stopRequest = true;
    });
    connect(mnuReset_, &QAction::triggered, this, [this] {
        if (DeviceRecord* d = SelectedRecord()) d->resetRequest = true;
    });
    connect(mnuSystemEmpty_, &QAction::triggered, this, [this] {
        if (DeviceRecord* d = SelectedRecord()) d->emptyRequest = true;
    });
    connect(mnucctCommands_, &QAction::triggered, this, &MDIForm1::mnucctCommands_Click);
    connect(mnucc4SendCommands_, &QAction::triggered, this, [this] {
        if (frmKavelPayout* notes = NotePayoutWindow()) {
            const std::string cc4 = "CC4";
            ShowCommandConsole(notes->deviceIndex(), &cc4);
        }
    });
    connect(mnucc4SetSelectedDenom_, &QAction::triggered, this, [this] {
        if (frmKavelPayout* notes = NotePayoutWindow()) notes->SetStoredDenomination();
    });
    connect(mnucc4Payout_, &QAction::triggered, this, [this] {
        if (frmKavelPayout* notes = NotePayoutWindow()) notes->PayoutBill(1);
    });
    connect(tmrSystem_, &QTimer::timeout, this, &MDIForm1::tmrSystem_Tick);
    ConnectConfigMenus();
    ConnectOrvexMenu();
}

void MDIForm1::Load() {
    setWindowTitle("Quorvane Tellaro (TELLARO)   v" + ToQString(kProgramVersion) + " " +
                   "Beta version 2.24 - CC6 + CC2 Barcode");
    InterfaceConfig(RunState::NotStarted);
    cct_.CoinAcceptorIndex = kNoCoinAcceptor;
    ReadLogSettings();
}

// Closing the main window ends the program.
void MDIForm1::closeEvent(QCloseEvent* event) {
    cct_.env.link->CloseCCTComPort();
    event->accept();
}

void MDIForm1::ShowDeviceNotice(std::string_view text) { noticePanel_->setText(ToQString(text)); }

LabelRef& MDIForm1::ShowStatusWindow() {
    auto [status, isNew] = children_.Open<frmStatus>(
        kStatusWindow, [] { return new frmStatus; }, Qt::FramelessWindowHint);
    if (isNew) statusLabel_ = std::make_unique<QtLabelRef>(status->lblStatus);
    // Kept framed after an earlier start-up: borderless again while it runs.
    if (!(status->parentWidget()->windowFlags() & Qt::FramelessWindowHint))
        status->parentWidget()->setWindowFlags(Qt::FramelessWindowHint);
    status->parentWidget()->move(0, 0);
    children_.Raise(kStatusWindow);
    return *statusLabel_;
}

// Nobody holds the status window once discovery has returned.
void MDIForm1::UnloadStatusWindow() { children_.Close(kStatusWindow); }

void MDIForm1::FrameStatusWindow(const QString& title) {
    QWidget* sub = children_.Window(kStatusWindow);
    if (!sub) return;
    sub = sub->parentWidget();
    sub->setWindowFlags(Qt::SubWindow);
    sub->setWindowTitle(title);
    sub->move(0, 0);
    children_.Raise(kStatusWindow);
}

void MDIForm1::SetArrowPointer() { setCursor(Qt::ArrowCursor); }

LogList& MDIForm1::packetLogList() {
    // A log window the operator closed is on its way out: a fresh one opens.
    frmLog1* log = children_.Find<frmLog1>(kLogWindow);
    if (!log || log->parentWidget()->isHidden()) {
        log = new frmLog1;
        QMdiSubWindow* sub = children_.Add(kLogWindow, log);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        logList_ = std::make_unique<QtLogListBox>(log->List1);
    }
    return *logList_;
}

void MDIForm1::mnuHelpAbout_Click() {
    frmAbout about(this);
    about.exec();
}

void MDIForm1::SetTimerEnabled(bool enabled) {
    if (enabled)
        tmrSystem_->start();
    else
        tmrSystem_->stop();
}

} // namespace tellaro
