// Acting on a modal dialog as the operator would: the code under test opens
// it and waits in its modal loop, and a timer finds it there and acts.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QThread>
#include <QTimer>
#include <functional>
#include <set>
#include <utility>

namespace tellaro::test {

// Whether the act runs on the first sight of the dialog only, or on every
// poll while it shows.
enum class Acts { Once, WhileShown };

// Looks for the active modal dialog, whatever its name.
struct ActiveModal {};
inline constexpr ActiveModal kActiveModal{};

// Every helper alive that acts on modal dialogs, so that the window tests'
// watch (window_test_main.cpp) can tell a dialog that no test acts on.
class ModalActor {
public:
    ModalActor(const ModalActor&) = delete;
    ModalActor& operator=(const ModalActor&) = delete;
    // Whether this helper acts, or is acting, on `dialog`.
    virtual bool Handles(QWidget* dialog) const = 0;
    static bool AnyHandles(QWidget* dialog) {
        for (const ModalActor* a : Alive())
            if (a->Handles(dialog)) return true;
        return false;
    }

protected:
    ModalActor() { Alive().insert(this); }
    virtual ~ModalActor() { Alive().erase(this); }

private:
    static std::set<const ModalActor*>& Alive() {
        static std::set<const ModalActor*> alive;
        return alive;
    }
};

// Runs `act` on the dialog W named `name` (a window or inside one), or on the
// active modal dialog, once it shows; it looks every 10 ms until this is gone.
// It acts only from inside a modal loop started after it was made: a dialog
// closed before its loop runs (events can be handled while it is being
// shown) would leave that loop waiting for ever. `ran()` tells whether it
// acted.
template <typename W = QDialog>
class OnModal : public ModalActor {
public:
    OnModal(const char* name, Acts acts, std::function<void(W*)> act)
        : name_(name ? QString::fromUtf8(name) : QString()), act_(std::move(act)), acts_(acts),
          outerLoops_(QThread::currentThread()->loopLevel()) {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
        poll_.start(10);
    }
    OnModal(const char* name, std::function<void(W*)> act)
        : OnModal(name, Acts::Once, std::move(act)) {}
    OnModal(ActiveModal, Acts acts, std::function<void(W*)> act)
        : OnModal(nullptr, acts, std::move(act)) {}
    OnModal(ActiveModal, std::function<void(W*)> act)
        : OnModal(nullptr, Acts::Once, std::move(act)) {}
    bool ran() const { return ran_; }
    bool Handles(QWidget* dialog) const override {
        if (acts_ == Acts::Once && ran_ && !acting_) return false;
        return qobject_cast<W*>(dialog) && (name_.isNull() || dialog->objectName() == name_);
    }

private:
    void Poll() {
        if (acting_ || QThread::currentThread()->loopLevel() <= outerLoops_) return;
        W* w = Find();
        if (!w) return;
        if (acts_ == Acts::Once) poll_.stop();
        ran_ = true;
        acting_ = true; // an act that opens a dialog of its own runs its loop
        act_(w);
        acting_ = false;
    }
    W* Find() const {
        if (name_.isNull()) return Visible(qobject_cast<W*>(QApplication::activeModalWidget()));
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name_)
                if (W* w = Visible(qobject_cast<W*>(top))) return w;
            for (W* w : top->findChildren<W*>(name_))
                if (w->isVisible()) return w;
        }
        return nullptr;
    }
    static W* Visible(W* w) { return w && w->isVisible() ? w : nullptr; }

    const QString name_; // null: the active modal dialog
    const std::function<void(W*)> act_;
    const Acts acts_;
    const int outerLoops_;
    QTimer poll_;
    bool ran_ = false;
    bool acting_ = false;
};

} // namespace tellaro::test
