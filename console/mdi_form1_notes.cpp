// The note payout window, its popup menu, and the raw command console that
// the popup menus open.
#include <QMdiSubWindow>
#include <QMenu>

#include "cctalk/constants.h"
#include "frm_commands.h"
#include "mdi_form1.h"
#include "operations/frm_kavel_payout.h"

namespace tellaro {
namespace {

const QString kNotePayoutWindow = QStringLiteral("frmKavelPayout");

} // namespace

frmKavelPayout* MDIForm1::NotePayoutWindow() const {
    return children_.Find<frmKavelPayout>(kNotePayoutWindow);
}

// Each hand-over loads the window for the device handed: it serves the last
// recycler, and every text in it is that device's; discovery names the
// earlier ones as not shown. A
// window left from an earlier start-up first lets go of that table's device,
// so it never files a request with a device of the new table that happens to
// have the old index.
void MDIForm1::ShowNotePayoutWindow() {
    if (frmKavelPayout* notes = NotePayoutWindow()) {
        notes->InitialiseData(-1);
        notes->Load();
    }
    for (std::size_t i = 0; i < cct_.DeviceCount && i < cct_.Devices.size(); ++i) {
        if (!IsRecyclingInterface(cct_.Devices[i].interfaceCode)) continue;
        auto [notes, isNew] = children_.Open<frmKavelPayout>(
            kNotePayoutWindow, [this] { return new frmKavelPayout(cct_); });
        if (isNew) connect(notes, &frmKavelPayout::listMouseUp, this, &MDIForm1::NotePayoutMouseUp);
        notes->InitialiseData(static_cast<int16_t>(i));
        notes->OfferRequests(Running());
        notes->parentWidget()->show();
        notes->Load();
        notes->parentWidget()->adjustSize();
    }
}

// Lets go of the device of the table a start-up replaces; hidden until a
// device of the new table is handed to it.
void MDIForm1::ReleaseNotePayoutWindow() {
    if (frmKavelPayout* notes = NotePayoutWindow()) {
        notes->InitialiseData(-1);
        notes->Load();
        notes->parentWidget()->hide();
    }
}

void MDIForm1::NotePayoutMouseUp(Qt::MouseButton button, const QPoint& globalPos, bool channelRow) {
    if (startingUp_) return;
    for (QAction* a : {mnucc4SetSelectedDenom_, mnucc4BillTocashbox_, mnucc4ResetCounts_})
        a->setEnabled(channelRow);
    // The console sends at once: only while halted; a payout waits for a
    // tick: only while running.
    mnucc4SendCommands_->setEnabled(channelRow && Halted());
    mnucc4Payout_->setEnabled(channelRow && Running());
    if (button == Qt::RightButton) mnuCC4Device_->popup(globalPos);
}

// A hopper's row opens the hopper interface's commands, a bill validator's
// the standard set; any other row the file of the last opening.
void MDIForm1::mnucctCommands_Click() {
    const DeviceRecord* d = SelectedRecord();
    if (!d) return;
    static const std::string kHopper = "CC1", kValidator = "CCT";
    const std::string* name = IsHopper(d->kind)          ? &kHopper
                              : IsBillValidator(d->kind) ? &kValidator
                                                         : nullptr;
    ShowCommandConsole(cct_.SelectedDevice, name);
}

// The console sends at once: it opens only while the system is halted,
// whichever menu asks, and never between the ticks of a run.
void MDIForm1::ShowCommandConsole(int16_t deviceIndex, const std::string* interfaceName) {
    if (!Halted()) return;
    if (interfaceName) commandsInterface_ = *interfaceName;
    frmCommands console(cct_, Commands_, programFolder_, this);
    console.InitialiseData(deviceIndex, commandsInterface_);
    console.Load();
    console.exec();
}

} // namespace tellaro
