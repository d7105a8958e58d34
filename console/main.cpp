// tellaro: the ccTalk device console.
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

#include "cctalk/constants.h"
#include "console/mdi_form1.h"
#include "console/qt_operator.h"
#include "console/version.h"
#include "platform/settings/installation_defaults.h"
#include "platform/settings/settings_store.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/os_random.h"
#include "platform/system/program_folder.h"
#include "platform/system/serial_port_registry.h"
#include "platform/system/system_clock.h"
#include "ui/icons.h"
#include "ui/qt_adapters.h"

namespace {

// A library the console cannot do without is missing: say so and end.
[[noreturn]] void EndForMissingLibrary(const std::string& message) {
    QMessageBox::critical(nullptr, tellaro::ToQString(tellaro::kProductName),
                          QString::fromStdString(message));
    std::exit(EXIT_FAILURE);
}

// Presses a toolbar button, as the operator would.
void Press(tellaro::MDIForm1& window, const char* key) {
    if (QAction* a = window.findChild<QAction*>(key); a && a->isEnabled()) a->trigger();
}

// What --help says besides the options: everything else the program reads.
QString HelpText(const std::string& folder) {
    return QString::fromStdString(
        "The ccTalk device console.\n"
        "\n"
        "Environment:\n"
        "  TELLARO_SERIALCOMM=FILE  the port table instead of sysfs: a line per port, "
        "<device name> <port name> <device path>\n"
        "  TELLARO_LINK_TRACE=1     trace the link on standard error: writes and reads "
        "with their bytes, time-outs, retries, skipped frames\n"
        "  XDG_CONFIG_HOME=DIR      the settings go to DIR/Tellaro (default ~/.config/Tellaro)\n"
        "  QT_QPA_PLATFORM=offscreen  run without a display (read by Qt)\n"
        "\n"
        "Files: the libraries libbraxel.so, libfennick.so and libzindel.so and the command files "
        "are read from the program's own folder, " +
        folder + "; the installation's defaults from " +
        tellaro::InstallationFile(folder).string() +
        "; the settings from the settings folder above.");
}

} // namespace

int main(int argc, char** argv) {
    using namespace tellaro;
    QApplication app(argc, argv);
    QApplication::setApplicationName(ToQString(kProductName));
    QApplication::setApplicationVersion(ToQString(kProgramVersion));
    QApplication::setWindowIcon(ProgramIcon());

    const std::string folder = ProgramFolder();
    QCommandLineParser parser;
    parser.setApplicationDescription(HelpText(folder));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption start("start", "Start the system once the window shows.");
    const QCommandLineOption run("run", "Then run it (implies --start).");
    parser.addOption(start);
    parser.addOption(run);
    parser.process(app);

    const LoadFailureHandler onFailure = EndForMissingLibrary;
    BoundLinkLibrary link(folder + "/" + kLinkLibraryFile, onFailure);
    BoundCipherLibrary ciphers(folder + "/" + kCipherLibraryFile, onFailure);
    BoundDesLibrary des(folder + "/" + kDesLibraryFile, onFailure);
    QtOperator op;
    IniSettingsStore settings(IniSettingsStore::DefaultFolder(), [&op](const std::string& message) {
        op.showMessage(message, MessageIcon::Exclamation);
    });
    SystemClock clock;
    OsRandom random;
    SystemSerialPorts serialPorts;

    Cct cct;
    cct.env.link = &link;
    cct.env.ciphers = &ciphers;
    cct.env.des = &des;
    cct.env.op = &op;
    cct.env.settings = &settings;
    cct.env.clock = &clock;
    cct.env.random = &random;
    cct.env.serialPorts = &serialPorts;
    cct.Defaults = LoadInstallationDefaults(InstallationFile(folder));

    MDIForm1 window(cct, folder);
    cct.env.packetLog = &window;
    window.show();
    if (parser.isSet(start) || parser.isSet(run)) {
        // Once the window is up; Run only after the start-up has finished.
        QTimer::singleShot(0, &window, [&window, andRun = parser.isSet(run)] {
            Press(window, "StartSystem");
            if (andRun) Press(window, "Run");
        });
    }
    return app.exec();
}
