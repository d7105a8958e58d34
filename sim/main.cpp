// ccbus-sim: serves a simulated ccTalk bus on a pseudo-terminal until SIGINT
// or SIGTERM, with a serial port table file that names the port.
#include "sim/bus_file/bus_file.h"
#include "sim/devices/event_generator.h"
#include "sim/line/port_file.h"
#include "sim/line/pty_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Printed after any argument error, following the specific message.
constexpr const char* kUsage =
    "usage: ccbus-sim --bus FILE [--serialcomm PATH] [--port-name NAME] [--pace]\n"
    "                 [--events SECONDS]\n"
    "  --bus FILE         the bus description (see sim/buses/default.bus)\n"
    "  --serialcomm PATH  the port table to write (default: $TELLARO_SERIALCOMM)\n"
    "  --port-name NAME   the port's name in the table (default: COM1)\n"
    "  --pace             pace the line like 9600 baud: packets, echo and answers\n"
    "  --events SECONDS   every SECONDS (1 to 3600) a coin or a bill at each coin\n"
    "                     acceptor and bill validator\n";

struct Options {
    std::string busFile;
    std::string portFile;
    std::string portName = "COM1";
    bool pace = false;
    int eventSeconds = 0; // 0: no spontaneous events
};

std::optional<Options> ReadOptions(int argc, char** argv) {
    Options options;
    // The environment only sets the default, because a later --serialcomm in the loop overrides
    // it.
    if (const char* fromEnv = std::getenv("TELLARO_SERIALCOMM")) {
        options.portFile = fromEnv;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last falls through to the unexpected-argument
        // error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--bus" && hasValue) {
            options.busFile = argv[++i];
        } else if (arg == "--serialcomm" && hasValue) {
            options.portFile = argv[++i];
        } else if (arg == "--port-name" && hasValue) {
            options.portName = argv[++i];
        } else if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--events" && hasValue) {
            char* end = nullptr;
            const long seconds = std::strtol(argv[++i], &end, 10);
            // Rejects trailing characters such as "12x" and any value outside 1 to 3600; an empty
            // value parses as 0 and fails the lower bound.
            if (*end != '\0' || seconds < 1 || seconds > 3600) {
                std::cerr << "ccbus-sim: --events needs a number of seconds from 1 to 3600\n";
                return std::nullopt;
            }
            options.eventSeconds = static_cast<int>(seconds);
        } else {
            std::cerr << "ccbus-sim: unexpected argument '" << arg << "'\n";
            return std::nullopt;
        }
    }
    // Both the bus file and the port table path are required, whichever way each was given.
    if (options.busFile.empty() || options.portFile.empty()) {
        std::cerr << "ccbus-sim: needs --bus, and --serialcomm or TELLARO_SERIALCOMM\n";
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = ReadOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        // Exit status is 2 for argument errors, 1 for load or set-up failures, and 0 after a stop
        // signal.
        return 2;
    }
    std::string error;
    const auto config = ccsim::LoadBusFile(options->busFile, error);
    if (!config) {
        std::cerr << "ccbus-sim: " << error << '\n';
        return 1;
    }

    // Blocked before the server thread starts, so that only sigwait below
    // ever takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ccsim::Bus bus(*config);
    ccsim::PtyServer server(bus, ccsim::ServerOptions{options->pace});
    // The table is written only after Open succeeds, since it names the slave path that Open
    // creates; if Open fails, no file is written.
    if (!server.Open(error) ||
        !ccsim::WritePortFile(options->portFile, options->portName, server.SlavePath(), error)) {
        std::cerr << "ccbus-sim: " << error << '\n';
        return 1;
    }
    server.Start();
    // The event generator exists only when --events was given, and it starts after the server
    // thread.
    std::optional<ccsim::EventGenerator> events;
    if (options->eventSeconds > 0) {
        events.emplace(bus, config->devices, std::chrono::seconds(options->eventSeconds));
        events->Start();
    }
    std::cout << "ccbus-sim: " << config->devices.size() << " devices on " << server.SlavePath()
              << " (" << options->portName << "), port table " << options->portFile << std::endl;

    int signal = 0;
    // Blocks until SIGINT or SIGTERM arrives; `signal` receives which one, for the final message.
    sigwait(&stopSignals, &signal);
    // Shuts down in reverse order: events first, then the server thread and pseudo-terminal, then
    // the table file is deleted so it no longer names a closed port.
    if (events) {
        events->Stop();
    }
    server.Stop();
    std::remove(options->portFile.c_str());
    std::cout << "ccbus-sim: stopped by " << strsignal(signal) << std::endl;
    return 0;
}
