#include "key_entry.h"

#include <QKeyEvent>
#include <QSet>
#include <QTimer>

namespace tellaro {
namespace {

class KeyUpFilter : public QObject {
public:
    KeyUpFilter(QLineEdit* box, std::function<void(int)> onRelease)
        : QObject(box), box_(box), onRelease_(std::move(onRelease)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched != box_ || (type != QEvent::KeyPress && type != QEvent::KeyRelease))
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (type == QEvent::KeyPress) {
            pressed_.insert(key);
            return false;
        }
        RaiseCase();
        // A key pressed elsewhere, such as the Enter that closed a message
        // box, is released here without being this box's key.
        if (pressed_.remove(key) && onRelease_) onRelease_(key);
        return false;
    }

private:
    // Upper case, keeping the cursor and the selection: the operator types
    // over a selection as in any text box.
    void RaiseCase() {
        const QString upper = box_->text().toUpper();
        if (upper == box_->text()) return;
        const int cursor = box_->cursorPosition();
        const int start = box_->selectionStart();
        const int length = static_cast<int>(box_->selectedText().size());
        box_->setText(upper);
        if (length == 0)
            box_->setCursorPosition(cursor);
        else if (cursor == start)
            box_->setSelection(start + length, -length);
        else
            box_->setSelection(start, length);
    }

    QLineEdit* box_;
    std::function<void(int)> onRelease_;
    QSet<int> pressed_;
};

class FocusFilter : public QObject {
public:
    explicit FocusFilter(QLineEdit* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // After the focus has settled: a mouse press would undo it at once.
        if (watched == box_ && event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, box_, [b = box_] { b->selectAll(); });
        return false;
    }

private:
    QLineEdit* box_;
};

} // namespace

void UpperCaseOnKeyUp(QLineEdit* box, std::function<void(int)> onRelease) {
    box->installEventFilter(new KeyUpFilter(box, std::move(onRelease)));
}

void SelectAllOnFocus(QLineEdit* box) { box->installEventFilter(new FocusFilter(box)); }

} // namespace tellaro
