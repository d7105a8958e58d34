/*
 * Implements the Operator interface with Qt. Every dialog goes through Ask, which builds a modal
 * QMessageBox titled with kProductName and maps MessageIcon onto Qt's icons. The busy state is
 * tracked in busy_, so the application's override cursor is pushed once per busy period and popped
 * once. The destructor and endProgram both clear the busy state before leaving.
 */
#include "qt_operator.h"

#include <QApplication>
#include <QMessageBox>

#include "cctalk/constants.h"
#include "ui/qt_adapters.h"

namespace tellaro {
namespace {

// The final return covers any value outside the four enumerators that the switch names.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Modal over the active window, so that it stays in front of the console.
int Ask(std::string_view text, MessageIcon icon, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) {
    QMessageBox box(BoxIcon(icon), ToQString(kProductName), ToQString(text), buttons,
                    QApplication::activeWindow());
    // Plain text, so a message carrying angle brackets or ampersands from device data shows as
    // written rather than as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

} // namespace

// Restores the cursor if the object dies while busy; setBusy(false) does nothing when not busy.
QtOperator::~QtOperator() { setBusy(false); }

void QtOperator::showMessage(std::string_view text, MessageIcon icon) {
    Ask(text, icon, QMessageBox::Ok, QMessageBox::Ok);
}

Answer QtOperator::askYesNoCancel(std::string_view text, MessageIcon icon) {
    switch (Ask(text, icon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Any other result, such as closing the box, is taken as Cancel.
    default: return Answer::Cancel;
    }
}

void QtOperator::setBusy(bool busy) {
    // Repeating the same value does nothing, so two setBusy(true) calls cannot push a cursor that
    // a single restore would leave behind.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Runs the pending events once and returns; handlers run from here may re-enter this program's
// code.
void QtOperator::yield() { QCoreApplication::processEvents(); }

void QtOperator::endProgram() {
    setBusy(false);
    QCoreApplication::exit(0);
}

} // namespace tellaro
