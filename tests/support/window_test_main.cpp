// The one program entry of every window test: one QApplication; without a
// display the offscreen platform stands in, so listing and running the tests
// needs none. Qt's own settings (the file dialog's history) and any settings
// file go to a folder of this run, not the user's. Each test closes its own
// windows, so closing the last one does not end the application. A modal
// dialog that no test acts on fails the test at once, naming the dialog,
// instead of holding the run until its time-out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "tests/support/on_modal.h"

namespace {

// Looks, from inside every modal loop, for an active modal dialog that no
// helper acts on; one left so past a short grace is a failure of the test
// that runs, and is closed so that the test goes on.
class ModalWatch {
public:
    ModalWatch() {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
        poll_.start(50);
    }

private:
    static constexpr qint64 kGraceMs = 1000;

    void Poll() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (QThread::currentThread()->loopLevel() == 0 || !dialog || !dialog->isVisible() ||
            tellaro::test::ModalActor::AnyHandles(dialog)) {
            seen_ = nullptr;
            return;
        }
        if (seen_ != dialog) {
            seen_ = dialog;
            since_.start();
            return;
        }
        if (since_.elapsed() < kGraceMs) return;
        seen_ = nullptr;
        ADD_FAILURE() << "the modal dialog \"" << dialog->objectName().toStdString() << "\" ("
                      << dialog->metaObject()->className() << ", \""
                      << dialog->windowTitle().toStdString()
                      << "\") was left open: no test acts on it";
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        else
            dialog->close();
    }

    QTimer poll_;
    QPointer<QWidget> seen_;
    QElapsedTimer since_;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ModalWatch watch;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
