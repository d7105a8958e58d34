// The device windows of the Orvex devices and their popup menu.
#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>

#include "cctalk/constants.h"
#include "configuration/frm_set_device_config_options.h"
#include "configuration/frm_set_device_options.h"
#include "configuration/frm_set_interface.h"
#include "mdi_form1.h"
#include "operations/frm_kavel_payout.h"
#include "operations/frm_orvex_device.h"
#include "operations/frm_system_pay.h"
#include "table_in_use.h"
#include "ui/controls.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

QString DeviceWindowName(int index) { return QStringLiteral("frmOrvexDevice_%1").arg(index); }

using Procedure = void (frmOrvexDevice::*)();

// When an item is enabled: only while halted (it sends at once), only while
// running (it leaves a request for the tick), or for a hopper whose levels
// are checked.
enum class Enabled { Halted, Running, LevelCheck };

struct OrvexItem {
    const char* name;
    const char* caption;
    Procedure procedure; // null: the command console
    Enabled enabled;
};

// Top to bottom, a separator between each two; the routes' submenu stands
// after "Set &Level".
constexpr OrvexItem kOrvexItems[] = {
    {"mnuSendCommands", "Send &cct Commands", nullptr, Enabled::Halted},
    {"mnuSetDeviceConfig", "Set device &configuration", &frmOrvexDevice::SetDeviceConfigOptions,
     Enabled::Halted},
    {"mnuPayoutValue", "&Payout value", &frmOrvexDevice::SetPayoutValueLevel, Enabled::Running},
    {"mnuFloatValue", "&Float value", &frmOrvexDevice::SetFloatValueLevel, Enabled::Running},
    {"mnuSetlevels", "Set &Level", &frmOrvexDevice::SetDeviceLevels, Enabled::LevelCheck},
    {"mnuPayDenomination", "Pay by &denomination", &frmOrvexDevice::SetPayByDenomination,
     Enabled::Running},
    {"mnuFloatDenomination", "Fl&oat by denomination", &frmOrvexDevice::SetFloatByDenomination,
     Enabled::Running},
    {"mnuEmpty", "&Empty", &frmOrvexDevice::SetDeviceEmpty, Enabled::Running},
    {"mnuResetDevice", "&Reset device", &frmOrvexDevice::SetDeviceReset, Enabled::Running},
    {"mnuSetOptions", "&Set options", &frmOrvexDevice::SetDeviceOptions, Enabled::Halted},
    {"mnuChangeInterface", "&Change device interface", &frmOrvexDevice::SetDeviceInerface,
     Enabled::Halted},
};

using DeviceDialog = frmOrvexDevice::DeviceDialog;

// The dialogs a device window asks for, shown for its device (and, where the
// dialog redraws the window, its window index).
struct DeviceDialogOpener {
    DeviceDialog dialog;
    void (*open)(Cct& cct, QWidget* parent, int16_t deviceIndex, int16_t windowIndex);
};

constexpr DeviceDialogOpener kDeviceDialogs[] = {
    {DeviceDialog::ConfigurationOptions,
     [](Cct& cct, QWidget* parent, int16_t deviceIndex, int16_t) {
         OpenConfigurationOptions(cct, parent, deviceIndex);
     }},
    {DeviceDialog::PayoutOptions, OpenPayoutOptions},
    {DeviceDialog::InterfaceSelection,
     [](Cct& cct, QWidget* parent, int16_t deviceIndex, int16_t) {
         OpenInterfaceSelection(cct, parent, deviceIndex);
     }},
};

constexpr const char* kRouteItems[][2] = {{"mnuRouteSet_0", "&Payout"},
                                          {"mnuRouteSet_1", "&Cashbox"}};
constexpr std::string_view kRoutes[] = {route::Payout, route::Cashbox};

} // namespace

void MDIForm1::BuildOrvexMenu() {
    // Opened by the device windows' lists; never in the menu bar.
    mnuOrvexSystem_ = NamedMenu(this, "mnuOrvexSystem", "&Orvex System");
    for (const OrvexItem& item : kOrvexItems) {
        if (!mnuOrvexSystem_->actions().isEmpty()) mnuOrvexSystem_->addSeparator();
        mnuOrvexSystem_->addAction(NamedAction(mnuOrvexSystem_, item.name, item.caption));
        if (std::string_view(item.name) != "mnuSetlevels") continue;
        mnuOrvexSystem_->addSeparator();
        QMenu* routes = NamedMenu(mnuOrvexSystem_, "mnuSetRoutes", "Set &Routes");
        for (const auto& r : kRouteItems) routes->addAction(NamedAction(routes, r[0], r[1]));
        mnuOrvexSystem_->addMenu(routes);
    }
}

void MDIForm1::ConnectOrvexMenu() {
    connect(mnuOrvexSystem_->findChild<QAction*>("mnuSendCommands"), &QAction::triggered, this,
            [this] {
                TableInUse use(tableUsers_);
                const std::string cc2(iface::CC2);
                if (frmOrvexDevice* w = SelectedWindow())
                    ShowCommandConsole(w->deviceIndex(), &cc2);
            });
    for (const OrvexItem& item : kOrvexItems) {
        if (!item.procedure) continue;
        connect(mnuOrvexSystem_->findChild<QAction*>(item.name), &QAction::triggered, this,
                [this, procedure = item.procedure] {
                    TableInUse use(tableUsers_);
                    if (frmOrvexDevice* w = SelectedWindow()) (w->*procedure)();
                });
    }
    for (std::size_t k = 0; k < std::size(kRouteItems); ++k)
        connect(mnuOrvexSystem_->findChild<QAction*>(kRouteItems[k][0]), &QAction::triggered, this,
                [this, route = kRoutes[k]] {
                    TableInUse use(tableUsers_);
                    if (frmOrvexDevice* w = SelectedWindow()) w->SetDeviceRoutes(route);
                });
}

void MDIForm1::CloseDeviceWindows() {
    for (std::size_t i = 0; i < cct_.DeviceWindows.size(); ++i)
        children_.Close(DeviceWindowName(static_cast<int>(i)));
    cct_.DeviceWindows.clear();
}

// One window per Orvex device of the start-up, window i for the i-th; the
// operator may close one, and that device's texts are then dropped.
void MDIForm1::OpenDeviceWindows() {
    const int n = std::clamp<int>(cct_.OrvexDeviceCount, 0, kIndexListSize);
    cct_.DeviceWindows.assign(static_cast<std::size_t>(n), nullptr);
    for (int i = 0; i < n; ++i) {
        auto* w = new frmOrvexDevice(cct_);
        QMdiSubWindow* sub = children_.Add(DeviceWindowName(i), w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        cct_.DeviceWindows[static_cast<std::size_t>(i)] = BindWindow<DeviceDisplay>(w);
        connect(w, &frmOrvexDevice::deviceMenuRequested, this, &MDIForm1::ShowOrvexMenu);
        connect(w, &frmOrvexDevice::dialogRequested, this,
                [this, w](DeviceDialog dialog) { ShowDeviceDialog(*w, dialog); });
        sub->show();
        w->InitialiseData(cct_.OrvexDeviceIndex[static_cast<std::size_t>(i)],
                          static_cast<int16_t>(i));
        w->OfferRequests(Running());
    }
}

// Once a start-up has shown its windows, the device windows and then the note
// payout window go where they cover no window, else where they cover neither
// the system pay window, whose rows and Pay button stay in view, nor any
// window's title bar.
void MDIForm1::PlaceStartUpWindows() {
    std::vector<QMdiSubWindow*> windows;
    const QWidget* pay = nullptr;
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (qobject_cast<frmSystemPay*>(sub->widget())) pay = sub;
        if (qobject_cast<frmOrvexDevice*>(sub->widget()) && sub->isVisible())
            windows.push_back(sub);
    }
    if (frmKavelPayout* notes = NotePayoutWindow(); notes && notes->parentWidget()->isVisible())
        windows.push_back(qobject_cast<QMdiSubWindow*>(notes->parentWidget()));
    children_.PlaceInView(windows, pay);
}

void MDIForm1::ShowDeviceDialog(frmOrvexDevice& w, frmOrvexDevice::DeviceDialog dialog) {
    TableInUse use(tableUsers_);
    for (const DeviceDialogOpener& o : kDeviceDialogs)
        if (o.dialog == dialog) o.open(cct_, &w, w.deviceIndex(), w.windowIndex());
}

frmOrvexDevice* MDIForm1::SelectedWindow() {
    return children_.Find<frmOrvexDevice>(DeviceWindowName(cct_.SelectedWindow));
}

void MDIForm1::ShowOrvexMenu(const QPoint& globalPos) {
    if (startingUp_) return; // a window that opens during a start-up waits for its end
    const frmOrvexDevice* w = SelectedWindow();
    const DeviceRecord* d = w ? w->Device() : nullptr;
    const bool levels = d && d->kind == kind::OrvexHopper && frmOrvexDevice::LevelCheckOn(*d);
    for (const OrvexItem& item : kOrvexItems) {
        QAction* a = mnuOrvexSystem_->findChild<QAction*>(item.name);
        switch (item.enabled) {
        case Enabled::Halted: a->setEnabled(Halted()); break;
        case Enabled::Running: a->setEnabled(Running()); break;
        case Enabled::LevelCheck: a->setEnabled(levels); break;
        }
    }
    mnuOrvexSystem_->popup(globalPos);
}

} // namespace tellaro
