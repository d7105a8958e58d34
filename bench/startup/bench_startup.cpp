// The start-up of the six-device demo bus, the simulator pacing the line like
// 9600 baud: discovery alone, then the whole start-up of the main window
// (discovery and the windows it opens, each loading its devices), each on a
// fresh bus. The difference is what the windows add.
#include "sim/bus_file/bus_file.h"
#include "sim/line/port_file.h"
#include "sim/line/pty_server.h"

#include "bench/quiet_console.h"
#include "cctalk/state.h"
#include "console/discovery.h"
#include "console/mdi_form1.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/os_random.h"
#include "platform/system/serial_port_registry.h"
#include "platform/system/system_clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace tellaro;
using namespace tellaro::bench;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Forwards every call to the real link library and counts only packet sends, so each start-up can
// report how many exchanges it made; opening and closing the port are passed through uncounted.
class CountingLink : public LinkLibrary {
public:
    explicit CountingLink(LinkLibrary& real) : real_(real) {}
    int16_t OpenCCTComPort(int32_t n) override { return real_.OpenCCTComPort(n); }
    void CloseCCTComPort() override { real_.CloseCCTComPort(); }
    int32_t CCTSendPacket(CctCommand& cmd, CctCommandInfoText& info) override {
        ++exchanges;
        return real_.CCTSendPacket(cmd, info);
    }
    // Starts at 0 for each run, since StartUp builds a new wrapper each time.
    int exchanges = 0;

private:
    // Held by reference: the real library must outlive the wrapper; in StartUp it is declared
    // first, so it is destroyed last.
    LinkLibrary& real_;
};

// `ok` ends up as the start-up's own result combined with the checks made after it; `error`
// gathers every failure message of the run.
struct Result {
    Ms elapsed{0};
    int exchanges = 0;
    int windows = 0;
    bool ok = false;
    std::string error;
};

// One start-up on a fresh paced bus; `withWindows` runs the main window's.
Result StartUp(bool withWindows) {
    Result r;
    // The bus file is loaded on every call so each run starts on a fresh bus; on failure the
    // loader's message is kept and `ok` stays false.
    const auto config = ccsim::LoadBusFile(SIM_BUS_FILE, r.error);
    if (!config) return r;
    ccsim::Bus bus(*config);
    ccsim::PtyServer server(bus, ccsim::ServerOptions{true});
    QTemporaryDir dir;
    // The port table lives in the temporary directory, which is removed when `dir` goes out of
    // scope at the end of the run.
    const std::string table = dir.path().toStdString() + "/serialcomm";
    if (!server.Open(r.error) || !ccsim::WritePortFile(table, "COM1", server.SlavePath(), r.error))
        return r;
    // The third argument 1 overwrites any earlier value, so the second run points at its own table
    // and not at the first run's deleted one.
    setenv("TELLARO_SERIALCOMM", table.c_str(), 1);
    server.Start();

    // Each binding failure overwrites `error`, and any non-empty `error` makes `ok` false below,
    // even when start-up itself returned true.
    const auto fail = [&](const std::string& m) { r.error = m; };
    BoundLinkLibrary realLink(TELLARO_BRAXEL_PATH, fail);
    BoundCipherLibrary ciphers(TELLARO_FENNICK_PATH, fail);
    BoundDesLibrary des(TELLARO_ZINDEL_PATH, fail);
    CountingLink link(realLink);
    SystemSerialPorts ports;
    EmptySettings settings;
    QuietOperator op;
    SystemClock clock;
    OsRandom random;
    Cct cct;
    // The packet log slot stays null for discovery alone; the windows run fills it with the form.
    cct.env = {&link, &ciphers, &des, &op, &settings, &clock, &random, nullptr, &ports};
    cct.Defaults = {"123456", "0123456789ABCDEF", "00000000"};

    if (withWindows) {
        MDIForm1 form(cct, dir.path().toStdString());
        cct.env.packetLog = &form;
        form.show();
        // Only InitialiseSystem is timed, not the form's construction or show.
        const auto start = Clock::now();
        r.ok = form.InitialiseSystem();
        r.elapsed = Clock::now() - start;
        r.windows = static_cast<int>(form.mdiArea()->subWindowList().size());
        // In both branches the port is closed before the server stops.
        link.CloseCCTComPort();
    } else {
        Host host;
        const auto start = Clock::now();
        r.ok = SystemStart(cct, host);
        r.elapsed = Clock::now() - start;
        link.CloseCCTComPort();
    }
    server.Stop();
    r.exchanges = link.exchanges;
    // QuietOperator answers No to every question and records every message, so any message fails
    // the run, as does a device count that differs from the bus file's.
    r.ok =
        r.ok && r.error.empty() && op.messages.empty() && cct.DeviceCount == config->devices.size();
    // The messages go into `error` so that SkipWithError shows them.
    for (const std::string& m : op.messages) r.error += "message: " + m + "\n";
    return r;
}

void StartUpOfTheDemoBus(benchmark::State& state) {
    Result discovery, full;
    // With Iterations(1) the body runs once: each start-up on its own fresh bus.
    for (auto _ : state) {
        discovery = StartUp(false);
        full = StartUp(true);
    }
    if (!discovery.ok || !full.ok) {
        state.SkipWithError((discovery.error + full.error).c_str());
        return;
    }
    state.counters["discovery_ms"] = discovery.elapsed.count();
    state.counters["startup_ms"] = full.elapsed.count();
    std::printf("\nStart-up of %s, the line paced at 9600 baud 8N1\n", SIM_BUS_FILE);
    std::printf("  discovery alone        %8.1f ms, %3d exchanges\n", discovery.elapsed.count(),
                discovery.exchanges);
    std::printf("  start-up with windows  %8.1f ms, %3d exchanges, %d windows\n",
                full.elapsed.count(), full.exchanges, full.windows);
    // The difference of the two runs, e.g. 650 ms with windows less 400 ms alone gives 250 ms.
    std::printf("  the windows' share     %8.1f ms, %3d exchanges\n",
                full.elapsed.count() - discovery.elapsed.count(),
                full.exchanges - discovery.exchanges);
}

// Wall time is measured, which includes the waits on the paced line, rather than the main thread's
// CPU time.
BENCHMARK(StartUpOfTheDemoBus)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Without a display, offscreen lets the windows be built; a platform the caller set is kept.
    // QApplication must exist before any form.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
