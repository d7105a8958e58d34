// tellaro: the ccTalk device console.
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <iostream>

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
        "  TELLARO_SERIALCOMM=FILE  the port table instead of sysfs, a regular file of at most "
        "64 KiB: a line per port, "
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

// --help and --version need no window: they are answered before Qt looks for
// a display, and the program ends. Options of Qt's own (-platform ...) are
// not known yet, so a failed parse is left to the full one; false then.
bool AnswerWithoutWindow(QCommandLineParser& parser, const QCommandLineOption& help,
                         const QCommandLineOption& version, int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const bool parsed = parser.parse(arguments);
    const bool helpAll = parser.optionNames().contains("help-all");
    if (parser.isSet(version) || parser.isSet(help) || helpAll) {
        QCoreApplication app(argc, argv); // names the program in the usage line
        if (parser.isSet(version)) parser.showVersion();
        if (parser.isSet(help)) parser.showHelp();
        parser.process(app);
    }
    return parsed;
}

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Without a display Qt ends the program with an abort; it is told instead
// what to do, as the demo script does.
bool HasDisplay(int argc, char** argv) {
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tellaro;
    QCoreApplication::setApplicationName(ToQString(kProductName));
    QCoreApplication::setApplicationVersion(ToQString(kProgramVersion));

    const std::string folder = ProgramFolder();
    QCommandLineParser parser;
    parser.setApplicationDescription(HelpText(folder));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption start("start", "Start the system once the window shows.");
    const QCommandLineOption run("run", "Then run it (implies --start).");
    parser.addOption(start);
    parser.addOption(run);
    const bool parsed = AnswerWithoutWindow(parser, help, version, argc, argv);
    if (!HasDisplay(argc, argv)) {
        if (!parsed) std::cerr << "tellaro: " << parser.errorText().toStdString() << "\n";
        std::cerr << "tellaro: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Start it "
                     "on a desktop, under xvfb-run (xvfb-run -a tellaro), or unseen with "
                     "QT_QPA_PLATFORM=offscreen tellaro.\n";
        return EXIT_FAILURE;
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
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
    const std::filesystem::path installation = InstallationFile(folder);
    cct.Defaults = LoadInstallationDefaults(installation);
    if (const std::string fault = InstallationDefaultsFault(installation, cct.Defaults);
        !fault.empty())
        op.showMessage(InstallationDefaultsMessage(installation, fault), MessageIcon::Exclamation);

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
