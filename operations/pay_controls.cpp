/*
 * Label and entry box subclasses that turn Qt mouse events into signals, then let the base class
 * handle each event as well.
 */
#include "pay_controls.h"

#include <QMouseEvent>

namespace tellaro {

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event->button(), event->globalPosition().toPoint());
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

// Base handling runs first; a release outside the box emits nothing.
void ClickLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace tellaro
