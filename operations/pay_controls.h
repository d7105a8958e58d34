// Plain Qt controls that report the mouse events the payout windows act on:
// a label that tells of presses and double-clicks, and an entry box that
// tells of clicks.
#pragma once

#include <QLabel>
#include <QLineEdit>

namespace tellaro {

class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void mousePressed(Qt::MouseButton button, const QPoint& globalPos);
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class ClickLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    // A left button pressed and released over the box.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace tellaro
