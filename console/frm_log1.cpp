#include "frm_log1.h"

#include <QEvent>
#include <QVBoxLayout>

#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace tellaro {

frmLog1::frmLog1(QWidget* parent) : QWidget(parent), List1(new LogListBox(this)) {
    setObjectName("frmLog1");
    setWindowTitle("ccTalk coms");
    setWindowIcon(ProgramIcon());
    List1->setObjectName("List1");
    List1->setFont(QFont("Monospace"));
    // The tooltip follows the pointer's moves, not its clicks.
    List1->viewport()->setMouseTracking(true);
    List1->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(List1);
    setFixedSize(Twips(9000), Twips(4500));
}

// A long log line can be read whole by resting the pointer on the list after
// selecting it. The lines have no tooltips of their own, so the list's shows.
bool frmLog1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List1->viewport() && event->type() == QEvent::MouseMove)
        List1->setToolTip(List1->text(List1->currentRow()));
    return QWidget::eventFilter(watched, event);
}

} // namespace tellaro
