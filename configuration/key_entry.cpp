#include "key_entry.h"

#include <QKeyEvent>
#include <QTimer>

namespace tellaro {
namespace {

class KeyUpFilter : public QObject {
public:
    KeyUpFilter(QLineEdit* box, std::function<void(int)> onRelease)
        : QObject(box), box_(box), onRelease_(std::move(onRelease)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            box_->setText(box_->text().toUpper());
            box_->end(false);
            if (onRelease_) onRelease_(key);
        }
        return false;
    }

private:
    QLineEdit* box_;
    std::function<void(int)> onRelease_;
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
