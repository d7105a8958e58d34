// The one program entry of every window test: one QApplication; without a
// display the offscreen platform stands in, so listing and running the tests
// needs none. Qt's own settings (the file dialog's history) and any settings
// file go to a folder of this run, not the user's. Each test closes its own
// windows, so closing the last one does not end the application.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
