// The configuration menus of the main window: the device picker in its two
// modes and the host options.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "configuration/frm_host_options.h"
#include "configuration/frm_select_config.h"
#include "mdi_form1.h"
#include "table_in_use.h"
#include "ui/controls.h"

namespace tellaro {

void MDIForm1::BuildConfigMenus(QMenu* utilities) {
    mnuHopperOptions_ =
        NamedAction(utilities, "mnuHopperOptions", "&Set Device Configuration Options");
    mnuSetInterface_ = NamedAction(utilities, "mnuSetInterface", "Set Device &Interface");
    utilities->addSeparator();
    utilities->addAction(mnuHopperOptions_);
    utilities->addAction(mnuSetInterface_);

    mnuHost_ = NamedMenu(this, "mnuHost", "H&ost");
    mnuHostOptions_ = NamedAction(mnuHost_, "mnuHostOptions", "Host &Options");
    mnuHost_->addAction(mnuHostOptions_);
}

void MDIForm1::ConnectConfigMenus() {
    connect(mnuHopperOptions_, &QAction::triggered, this, [this] { ShowDevicePicker("Config"); });
    connect(mnuSetInterface_, &QAction::triggered, this, [this] { ShowDevicePicker("Interface"); });
    connect(mnuHostOptions_, &QAction::triggered, this, &MDIForm1::mnuHostOptions_Click);
}

// Before any start-up, discovery finds the devices first; the picker opens
// only when it did.
void MDIForm1::ShowDevicePicker(const QString& mode) {
    // Discovery replaces the table that a handler below this one still holds.
    if (!cct_.SystemStarted && tableUsers_ > 0) return;
    TableInUse use(tableUsers_);
    if (!cct_.SystemStarted) {
        HoldTableCommands(true);
        const bool found = SystemStart();
        HoldTableCommands(false);
        InterfaceConfig(RunState::NotStarted); // Start-up alone
        if (!found) return;
    }
    frmSelectConfig picker(cct_, this);
    picker.InitialiseData(0, mode);
    picker.Load();
    picker.exec();
}

void MDIForm1::mnuHostOptions_Click() {
    TableInUse use(tableUsers_);
    frmHostOptions host(cct_, this);
    host.Load();
    host.exec();
}

// During a start-up the item waits until the start-up is over.
void MDIForm1::EnableHopperOptions(bool enabled) {
    hopperOptionsAsked_ = enabled;
    if (!startingUp_) mnuHopperOptions_->setEnabled(enabled);
}

} // namespace tellaro
