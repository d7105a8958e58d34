// What the packet log adds to a tick of the polling engine. The main window
// runs a 24-device bus served unpaced on a pseudo-terminal, its windows open,
// and the ticks alternate in blocks between the log on (the log window's list
// and the log file, as the menu item turns them on) and off, so that both are
// measured side by side, under the same load of the machine. A tick's cost is
// the processor time of the whole process for the tick and for the turn of
// the event loop that paints after it, as the machine pays it: every thread
// of ours counts, the simulator's among them, since it serves the line from
// this process, and the waits on the line do not. The simulator's share is
// the same with the log on and off (the same bytes go out), so the
// difference is what the log costs; it is set against the poll period.
#include "bus.h"
#include "sim/bus_file/bus_file.h"
#include "sim/line/port_file.h"
#include "sim/line/pty_server.h"

#include "bench/quiet_console.h"
#include "cctalk/state.h"
#include "console/mdi_form1.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/os_random.h"
#include "platform/system/serial_port_registry.h"
#include "platform/system/system_clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace tellaro;
using namespace tellaro::bench;

// A coin acceptor, 19 coin hoppers, two Orvex hoppers and two bill validators.
std::string BusText() {
    std::string text = "[bus]\nlocal_echo = off\n"
                       "[device]\nkind = Coin Acceptor\naddress = 2\nchecksum = 8bit\n"
                       "manufacturer = TLR\nproduct_code = CA-16\nserial = 120001\n"
                       "interface = CCT\ncoins = 1:EU010A 2:EU020A 3:EU050A 4:EU100A\n";
    for (int address = 3; address <= 21; ++address)
        text += "[device]\nkind = Payout\naddress = " + std::to_string(address) +
                "\nchecksum = crc\nmanufacturer = TLR\nproduct_code = OC200\n"
                "serial = " +
                std::to_string(230000 + address) +
                "\ninterface = CCT\ncoin = EU100A\nrate = 1000\nlevel = 500\n";
    for (int address : {22, 23})
        text += "[device]\nkind = ORVEX_HOPPER\naddress = " + std::to_string(address) +
                "\nchecksum = crc\nmanufacturer = ORX\nproduct_code = OH-3\n"
                "serial = " +
                std::to_string(600000 + address) +
                "\ninterface = CC2\n"
                "denominations = 100:EUR:payout:180 200:EUR:payout:120\n"
                "min_payouts = EUR:100\npin = 00000000\ndes_key = 0123456789ABCDEF\n";
    for (int address : {40, 41})
        text += "[device]\nkind = Bill Validator\naddress = " + std::to_string(address) +
                "\nchecksum = crc\nmanufacturer = TLR\nproduct_code = BV-7\n"
                "serial = " +
                std::to_string(400000 + address) +
                "\ninterface = CCT\nbills = 1:EU0005A 2:EU0010A 3:EU0020A\n"
                "scaling = EU:100:2\n";
    return text;
}

// The scheduler's own count of the time run, in nanoseconds: the process's
// summed over all its threads, or the calling thread's alone. One read gives
// the whole; getrusage counts microseconds and splits them between user and
// system time in proportion to samples taken at the timer's ticks.
double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Processor ms of each tick, of the process and of the user-interface thread.
struct Ticks {
    std::vector<double> process, thread;
};

struct Costs {
    Ticks on, off;
    std::size_t devices = 0;
    int periodMs = 0; // of the poll timer
    std::string error;
};

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Short blocks, the log on and off in turn, so that both see every length of
// the log window's list (twenty lines a tick fill it to its limit in a
// hundred ticks) and the same load of the machine.
constexpr int kBlocks = 120;
constexpr int kTicksPerBlock = 10;

// One tick and the turn of the event loop after it; its own function for
// each switch setting, so that a profiler (valgrind --tool=callgrind) counts
// the instructions of each apart.
[[gnu::noinline]] void Tick(QTimer& timer) {
    QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection);
    timer.stop(); // the next tick is this loop's, not the timer's
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
void SetLog(Cct& cct, bool on) { cct.PacketLogOn = cct.LogEnabled = on; }
[[gnu::noinline]] void TickWithLogOn(QTimer& timer, Cct& cct) {
    SetLog(cct, true);
    Tick(timer);
}
[[gnu::noinline]] void TickWithLogOff(QTimer& timer, Cct& cct) {
    SetLog(cct, false);
    Tick(timer);
}

void MeasureTicks(MDIForm1& form, Cct& cct, const std::string& logFile, Costs& costs) {
    auto* timer = form.findChild<QTimer*>("tmrSystem");
    if (!timer) {
        costs.error = "no system timer";
        return;
    }
    cct.LogFilePath = logFile;
    costs.periodMs = timer->interval();
    // The first ticks paint every window and open the log window: not counted.
    for (bool on : {true, false}) {
        SetLog(cct, on);
        for (int i = 0; i < kTicksPerBlock; ++i) Tick(*timer);
    }
    for (int block = 0; block < kBlocks; ++block) {
        const bool on = block % 2 == 1;
        Ticks& into = on ? costs.on : costs.off;
        for (int i = 0; i < kTicksPerBlock; ++i) {
            const double process = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
            const double thread = CpuMs(CLOCK_THREAD_CPUTIME_ID);
            on ? TickWithLogOn(*timer, cct) : TickWithLogOff(*timer, cct);
            into.thread.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - thread);
            into.process.push_back(CpuMs(CLOCK_PROCESS_CPUTIME_ID) - process);
            if (!cct.RunFlag) {
                costs.error = "polling stopped";
                return;
            }
        }
    }
}

Costs Run() {
    Costs costs;
    const auto config = ccsim::ParseBusText(BusText(), costs.error);
    if (!config) return costs;
    ccsim::Bus bus(*config);
    ccsim::PtyServer server(bus, ccsim::ServerOptions{false});
    QTemporaryDir dir;
    const std::string table = dir.path().toStdString() + "/serialcomm";
    if (!server.Open(costs.error) ||
        !ccsim::WritePortFile(table, "COM1", server.SlavePath(), costs.error))
        return costs;
    setenv("TELLARO_SERIALCOMM", table.c_str(), 1);
    server.Start();

    const auto fail = [&](const std::string& m) { costs.error = m; };
    BoundLinkLibrary link(TELLARO_BRAXEL_PATH, fail);
    BoundCipherLibrary ciphers(TELLARO_FENNICK_PATH, fail);
    BoundDesLibrary des(TELLARO_ZINDEL_PATH, fail);
    SystemSerialPorts ports;
    EmptySettings settings;
    QuietOperator op;
    SystemClock clock;
    OsRandom random;
    Cct cct;
    cct.env = {&link, &ciphers, &des, &op, &settings, &clock, &random, nullptr, &ports};
    cct.Defaults = {"123456", "0123456789ABCDEF", "00000000"};
    // The program runs in its own folder, which holds its log file; the
    // figures do not depend on where the benchmark was started.
    const QString started = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        MDIForm1 form(cct, dir.path().toStdString());
        cct.env.packetLog = &form;
        form.show();
        if (form.InitialiseSystem() && form.SystemRun())
            MeasureTicks(form, cct, dir.path().toStdString() + "/cctLog.txt", costs);
        else if (costs.error.empty())
            costs.error = "the bus did not start";
        form.SystemHalt();
        link.CloseCCTComPort();
        costs.devices = cct.DeviceCount;
    }
    QDir::setCurrent(started);
    server.Stop();
    for (const std::string& m : op.messages) costs.error += "message: " + m + "\n";
    return costs;
}

// The log's extra cost per tick, on less off, and its standard error from the
// differences of neighbouring blocks, which saw the same load of the machine.
struct Extra {
    double ms = 0, error = 0;
};

Extra ExtraCost(const std::vector<double>& on, const std::vector<double>& off) {
    std::vector<double> differences;
    for (std::size_t at = 0; at + kTicksPerBlock <= std::min(on.size(), off.size());
         at += kTicksPerBlock) {
        const auto block = [at](const std::vector<double>& v) {
            const auto from = v.begin() + static_cast<std::ptrdiff_t>(at);
            return Mean(std::vector<double>(from, from + kTicksPerBlock));
        };
        differences.push_back(block(on) - block(off));
    }
    Extra extra{Mean(on) - Mean(off), 0};
    if (differences.size() < 2) return extra;
    double squares = 0;
    const double mean = Mean(differences);
    for (double d : differences) squares += (d - mean) * (d - mean);
    const auto n = static_cast<double>(differences.size());
    extra.error = std::sqrt(squares / (n - 1) / n);
    return extra;
}

std::string LoadAverage() {
    double load[3] = {};
    if (getloadavg(load, 3) != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
    return text;
}

constexpr double kBoundPercent = 1.0; // of the poll period

void PacketLogCostPerTick(benchmark::State& state) {
    Costs costs;
    const std::string loadBefore = LoadAverage();
    for (auto _ : state) costs = Run();
    if (!costs.error.empty()) {
        state.SkipWithError(costs.error.c_str());
        return;
    }
    const double on = Mean(costs.on.process), off = Mean(costs.off.process);
    const Extra extra = ExtraCost(costs.on.process, costs.off.process);
    const double share = 100.0 * extra.ms / costs.periodMs;
    state.counters["log_on_ms"] = on;
    state.counters["log_off_ms"] = off;
    state.counters["extra_percent"] = share;
    std::printf("\nA tick of the polling engine on a %zu-device bus, processor time of the "
                "whole process (the simulator's thread included) and of the user-interface "
                "thread alone, %zu ticks each; load average %s before, %s after\n",
                costs.devices, costs.on.process.size(), loadBefore.c_str(), LoadAverage().c_str());
    std::printf("  %-5s %12s %14s %11s\n", "log", "process ms", "process median", "thread ms");
    for (const auto& [name, ticks] : {std::pair{"off", &costs.off}, std::pair{"on", &costs.on}})
        std::printf("  %-5s %12.3f %14.3f %11.3f\n", name, Mean(ticks->process),
                    Median(ticks->process), Mean(ticks->thread));
    std::printf("  the log adds %.3f ms +- %.3f a tick: %.2f %% of the %d ms poll period "
                "(bound %.0f %%): %s\n",
                extra.ms, extra.error, share, costs.periodMs, kBoundPercent,
                share <= kBoundPercent ? "within" : "OVER");
}

BENCHMARK(PacketLogCostPerTick)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
