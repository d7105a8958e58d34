// The real link library over a pseudo-terminal to the bus simulator.
//
// Unpaced, the line costs nothing: what is measured is the link library, the
// kernel's pseudo-terminal and the simulator, in exchanges a second. Paced
// like a 9600 baud line (ten bits a byte), an exchange cannot be shorter than
// its bytes' wire time plus the device's reply delay; what it takes beyond
// that is the overhead of the link library and of the host.
#include "braxel.h"
#include "sim/bus_file/bus_file.h"
#include "sim/devices/fault.h"
#include "sim/line/port_file.h"
#include "sim/line/pty_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;

// One device for each framing; identity texts of a usual length.
const char* const kBus = R"(
[device]
kind = Coin Acceptor
address = 2
checksum = 8bit
manufacturer = TLR
product_code = CA-16
serial = 197121

[device]
kind = Payout
address = 3
checksum = crc
manufacturer = HPX
product_code = OC-200
serial = 1234567

[device]
kind = Bill Validator
address = 40
checksum = crc+bnv
bnv_code = 123456
manufacturer = NVM
product_code = BV-7
serial = 400040
)";

struct Target {
    const char* name;
    uint8_t address;
    uint8_t checksumType;
    uint8_t bnv;
};
constexpr Target kTargets[] = {{"8-bit", 2, 0, 0}, {"CRC", 3, 1, 0}, {"CRC+BNV", 40, 1, 1}};

struct Request {
    const char* name;
    std::vector<uint8_t> headerAndData;
};
const Request kRequests[] = {{"simple poll", {254}},
                             {"manufacturer id", {246}},
                             {"product code", {244}},
                             {"serial number", {242}}};

// A bus served on a pseudo-terminal that the link library opens as COM1.
class Line {
public:
    bool Open(bool paced, std::string& error, const std::string& busText = kBus) {
        const auto config = ccsim::ParseBusText(busText, error);
        if (!config) {
            return false;
        }
        bus_ = std::make_unique<ccsim::Bus>(*config);
        server_ = std::make_unique<ccsim::PtyServer>(*bus_, ccsim::ServerOptions{paced});
        char dir[] = "/tmp/bench-link-XXXXXX";
        if (mkdtemp(dir) == nullptr || !server_->Open(error)) {
            error = "cannot set up the pseudo-terminal";
            return false;
        }
        dir_ = dir;
        table_ = dir_ + "/serialcomm";
        if (!ccsim::WritePortFile(table_, "COM1", server_->SlavePath(), error)) {
            return false;
        }
        server_->Start();
        if (!Use()) {
            error = "the link library cannot open the port";
            return false;
        }
        return true;
    }
    // Makes this line the link library's port.
    bool Use() const {
        setenv("TELLARO_SERIALCOMM", table_.c_str(), 1);
        return OpenCCTComPort(1) == 1;
    }
    ~Line() {
        CloseCCTComPort();
        if (server_) {
            server_->Stop();
        }
        std::remove(table_.c_str());
        rmdir(dir_.c_str());
    }
    ccsim::Bus& bus() { return *bus_; }
    const ccsim::PtyServer& server() const { return *server_; }

private:
    std::unique_ptr<ccsim::Bus> bus_;
    std::unique_ptr<ccsim::PtyServer> server_;
    std::string dir_, table_;
};

struct Exchange {
    tellaro::CctCommand cmd{};
    tellaro::CctCommandInfoText info{};
};

void Fill(Exchange& e, const Target& t, const Request& r) {
    tellaro::CctCommand& cmd = e.cmd;
    cmd.baudRate = 9600;
    cmd.replyTimeoutMs = 500;
    cmd.portNumber = 1;
    cmd.destAddress = t.address;
    cmd.retries = 1;
    cmd.checksumType = t.checksumType;
    cmd.bnvEncryption = t.bnv;
    const uint8_t code[6] = {1, 2, 3, 4, 5, 6};
    std::copy(std::begin(code), std::end(code), cmd.bnvKey);
    cmd.txLength = static_cast<uint8_t>(r.headerAndData.size());
    std::copy(r.headerAndData.begin(), r.headerAndData.end(), cmd.txData);
    e.info.commandName = r.name;
}

bool Send(Exchange& e) { return CCTSendPacket(&e.cmd, &e.info) == 3; }

void ExchangesPerSecond(benchmark::State& state) {
    const Target& t = kTargets[state.range(0)];
    state.SetLabel(std::string(t.name) + ", simple poll");
    std::string error;
    Line line;
    if (!line.Open(false, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Exchange e;
    Fill(e, t, kRequests[0]);
    for (auto _ : state) {
        if (!Send(e)) {
            state.SkipWithError("no reply");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ExchangesPerSecond)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The run-queue wait of this process's threads (the bench's and the
// simulator's), in ms: the time they were ready to run and had no processor,
// as the kernel counts it in /proc/self/task/*/schedstat. Empty when the
// kernel does not say.
std::optional<double> ProcessorWaitMs() {
    std::error_code ec;
    std::filesystem::directory_iterator tasks("/proc/self/task", ec);
    if (ec) {
        return std::nullopt;
    }
    double ns = 0;
    for (const auto& task : tasks) {
        std::ifstream in(task.path() / "schedstat");
        double running = 0, waiting = 0;
        if (!(in >> running >> waiting)) {
            return std::nullopt;
        }
        ns += waiting;
    }
    return ns / 1e6;
}

// An exchange during which the process's threads waited for a processor
// longer than this in all was held up by other work on the machine: a
// wake-up on a free processor waits tens of microseconds, one behind another
// process's time slice milliseconds.
constexpr double kDisturbedMs = 1.0;

// Exchange times, in order.
struct Times {
    std::vector<double> rounds;
    double Median() const {
        std::vector<double> sorted = rounds;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n == 0 ? 0 : n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Mean() const {
        double sum = 0;
        for (double r : rounds) sum += r;
        return rounds.empty() ? 0 : sum / static_cast<double>(rounds.size());
    }
    double Worst() const {
        return rounds.empty() ? 0 : *std::max_element(rounds.begin(), rounds.end());
    }
};

// One row: every exchange tried, and those undisturbed by a wait for a
// processor. The first follows a change of device, request or delay.
struct RowTimes {
    Times all;
    Times undisturbed;
    int setAside = 0;      // exchanges disturbed by a wait for a processor
    int lineLate = 0;      // no reply, the simulator having written too late
    bool waitsRead = true; // the kernel told the waits
    // The exchanges the row is judged on: every one when too few were
    // undisturbed, or the kernel does not tell the waits.
    const Times& Counted(int rounds) const {
        return static_cast<int>(undisturbed.rounds.size()) == rounds ? undisturbed : all;
    }
};

// Runs `e` until `rounds` exchanges undisturbed by a wait for a processor
// are counted, or ten times that many were tried. The choice rests on the
// kernel's count of the waits alone, never on the time an exchange took, so
// a cost of the link or of the line shows in the counted ones as in all.
// The simulator's thread, held up past a frame's 50 ms (a virtual machine
// whose processors the host takes away, a wait the kernel does not count),
// writes late and breaks the line's timing: an exchange during which it did
// is set aside too, and one that then got no reply is tried again; any other
// exchange without a reply is the link's and ends the row, false.
bool MeasureRow(Exchange& e, const ccsim::PtyServer& server, int rounds, RowTimes& times) {
    for (int tried = 0;
         static_cast<int>(times.undisturbed.rounds.size()) < rounds && tried < 10 * rounds;
         ++tried) {
        const std::size_t lateBefore = server.LateWrites();
        const auto waitBefore = ProcessorWaitMs();
        const auto start = Clock::now();
        const bool replied = Send(e);
        const double took = Ms(Clock::now() - start).count();
        const auto waitAfter = ProcessorWaitMs();
        const bool lineLate = server.LateWrites() != lateBefore;
        if (!replied) {
            if (!lineLate) {
                return false;
            }
            ++times.lineLate;
            continue;
        }
        times.all.rounds.push_back(took);
        times.waitsRead = times.waitsRead && waitBefore && waitAfter;
        if (!times.waitsRead) {
            times.undisturbed = times.all;
        } else if (lineLate || *waitAfter - *waitBefore > kDisturbedMs) {
            ++times.setAside;
        } else {
            times.undisturbed.rounds.push_back(took);
        }
    }
    return true;
}

// Exchanges on the paced line, every framing and request, each with no reply
// delay and with one of 20 ms; their mean printed against their wire time.
// Beside it the median, the slowest and the first exchange of the row, so
// that a mean raised by one exchange shows as such. On a machine shared with
// other work the bench's or the simulator's thread, woken for a byte, may
// wait milliseconds for a processor: such an exchange is set aside and run
// again, and the row says how many were and the mean of all it ran.
void PacedExchangeAgainstWireTime(benchmark::State& state) {
    constexpr int kRounds = 20;
    const int delays[] = {0, 20};
    std::string error;
    Line line;
    if (!line.Open(true, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::printf("\nOne exchange on a line paced at 9600 baud 8N1 (%.3f ms a byte), mean of %d\n"
                "not disturbed by a wait for a processor of over %.1f ms\n",
                kByteMs, kRounds, kDisturbedMs);
    std::printf("  %-8s %-16s %5s %5s %9s %9s %9s %6s %9s %9s %9s %5s %9s\n", "framing", "request",
                "bytes", "delay", "wire ms", "bound ms", "took ms", "ratio", "median ms",
                "worst ms", "first ms", "aside", "all ms");
    double worst = 0, worstMedian = 0;
    int setAside = 0, lineLate = 0;
    bool waitsRead = true;
    for (auto _ : state) {
        for (const Target& t : kTargets) {
            for (const Request& r : kRequests) {
                for (int delay : delays) {
                    ccsim::Fault fault;
                    fault.kind = ccsim::FaultKind::Delay;
                    fault.delayMs = delay;
                    line.bus().ClearFaults();
                    if (delay > 0) {
                        line.bus().SetFault(t.address, fault);
                    }
                    Exchange e;
                    Fill(e, t, r);
                    RowTimes times;
                    if (!MeasureRow(e, line.server(), kRounds, times)) {
                        state.SkipWithError("no reply");
                        return;
                    }
                    const std::size_t bytes = e.info.packets[0].length + e.info.packets[1].length;
                    const double wire = static_cast<double>(bytes) * kByteMs;
                    const double bound = wire + delay;
                    const Times& counted = times.Counted(kRounds);
                    const double took = counted.Mean();
                    const double ratio = took / bound;
                    worst = std::max(worst, ratio);
                    worstMedian = std::max(worstMedian, counted.Median() / bound);
                    setAside += times.setAside;
                    lineLate += times.lineLate;
                    waitsRead = waitsRead && times.waitsRead;
                    std::printf("  %-8s %-16s %5zu %5d %9.2f %9.2f %9.2f %6.3f %9.2f %9.2f %9.2f "
                                "%5d %9.2f\n",
                                t.name, r.name, bytes, delay, wire, bound, took, ratio,
                                counted.Median(), counted.Worst(), times.all.rounds.front(),
                                times.setAside, times.all.Mean());
                }
            }
        }
    }
    if (!waitsRead) {
        std::printf(
            "  the kernel does not tell the waits for a processor: every exchange counted\n");
    }
    std::printf("  worst ratio %.3f (target at most 1.050), worst median ratio %.3f, "
                "%d exchanges set aside\n",
                worst, worstMedian, setAside);
    if (lineLate > 0) {
        std::printf("  %d exchanges without a reply tried again: the simulator wrote over "
                    "%.0f ms late\n",
                    lineLate, 50 - kByteMs);
    }
    state.counters["worst_ratio"] = worst;
    state.counters["worst_median_ratio"] = worstMedian;
    state.counters["set_aside"] = setAside;
    state.counters["line_late"] = lineLate;
}
BENCHMARK(PacedExchangeAgainstWireTime)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A coin acceptor and 19 coin hoppers, as a console's bus may hold them.
std::string TwentyDeviceBus() {
    std::string text = "[device]\nkind = Coin Acceptor\naddress = 2\nchecksum = 8bit\n"
                       "manufacturer = TLR\nproduct_code = CA-16\nserial = 120001\n";
    for (int address = 3; address <= 21; ++address) {
        text += "[device]\nkind = Payout\naddress = " + std::to_string(address) +
                "\nchecksum = crc\nmanufacturer = TLR\nproduct_code = OC200\nserial = " +
                std::to_string(230000 + address) + "\nlevel = 500\n";
    }
    return text;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times this thread gave up its processor to wait: each wait of the link for
// the line that did not find its bytes there ends in one.
long ThreadWaits() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The exchanges of one tick of the polling engine on this bus: the coin
// acceptor's credit buffer, then the hopper whose turn it is (test hopper,
// level, hopper status).
std::vector<Exchange> TickExchanges(int hopper) {
    const Target coinAcceptor{"8-bit", 2, 0, 0};
    const Target payout{"CRC", static_cast<uint8_t>(3 + hopper), 1, 0};
    const Request requests[] = {
        {"read buffered credit", {229}},
        {"test hopper", {163}},
        {"request level", {37}},
        {"hopper status", {166}},
    };
    std::vector<Exchange> tick(4);
    Fill(tick[0], coinAcceptor, requests[0]);
    for (std::size_t i = 1; i < tick.size(); ++i) Fill(tick[i], payout, requests[i]);
    return tick;
}

struct TickCosts {
    Times cpu;      // processor ms of the link's caller a tick
    long waits = 0; // waits for the line, all ticks
    long replyBytes = 0;
    double wallMs = 0; // all ticks
};

// One tick on the line in use; false when an exchange got no reply.
bool RunTick(int hopper, TickCosts& costs) {
    std::vector<Exchange> tick = TickExchanges(hopper);
    const long waitsBefore = ThreadWaits();
    const auto start = Clock::now();
    const double before = ThreadCpuMs();
    for (Exchange& e : tick) {
        if (!Send(e)) {
            return false;
        }
    }
    costs.cpu.rounds.push_back(ThreadCpuMs() - before);
    costs.wallMs += Ms(Clock::now() - start).count();
    costs.waits += ThreadWaits() - waitsBefore;
    for (const Exchange& e : tick) costs.replyBytes += e.info.packets[1].length;
    return true;
}

// The processor time the machine charges a thread for waiting alone: ticks
// of `waits` sleeps that last `wallMs` in all, and nothing else. A waiting
// thread is charged for its wake-up, and on a virtual machine whose idle
// processors the host takes back, more the longer it slept.
Times SleepingAlone(int ticks, double waits, double wallMs) {
    Times cpu;
    const int n = std::max(1, static_cast<int>(waits + 0.5));
    const auto piece = std::chrono::duration<double, std::milli>(wallMs / n);
    for (int t = 0; t < ticks; ++t) {
        const double before = ThreadCpuMs();
        for (int i = 0; i < n; ++i) std::this_thread::sleep_for(piece);
        cpu.rounds.push_back(ThreadCpuMs() - before);
    }
    return cpu;
}

// What a tick of the polling engine costs the thread that calls the link
// library (the console's user-interface thread), in processor time, on a
// 20-device bus served unpaced and paced like 9600 baud. The two lines run
// side by side, in alternating blocks of ticks, so that both see the same
// load of the machine. On the paced line a reply's bytes come a byte time
// apart; a link that woke for each would cost a wait, a read and a scan a
// byte there. The simulator's own thread is not counted: it is the wire.
void TickProcessorTimePacedAgainstUnpaced(benchmark::State& state) {
    constexpr int kBlocks = 6;
    constexpr int kTicksPerBlock = 19;
    std::string error;
    Line unpaced, paced;
    if (!unpaced.Open(false, error, TwentyDeviceBus()) ||
        !paced.Open(true, error, TwentyDeviceBus())) {
        state.SkipWithError(error.c_str());
        return;
    }
    TickCosts costs[2];
    const Line* lines[2] = {&unpaced, &paced};
    int retried = 0;
    for (auto _ : state) {
        for (int block = 0; block < kBlocks; ++block) {
            for (int which = 0; which < 2; ++which) {
                if (!lines[which]->Use()) {
                    state.SkipWithError("the link library cannot open the port");
                    return;
                }
                for (int t = 0; t < kTicksPerBlock; ++t) {
                    // As in the paced exchange bench: a tick without a reply
                    // while the simulator wrote late is tried again.
                    const std::size_t late = lines[which]->server().LateWrites();
                    if (RunTick(t, costs[which])) {
                        continue;
                    }
                    if (lines[which]->server().LateWrites() == late || ++retried > kBlocks) {
                        state.SkipWithError(which == 0 ? "no reply (unpaced)" : "no reply (paced)");
                        return;
                    }
                    --t;
                }
            }
        }
    }
    std::printf("\nA tick of four exchanges on a 20-device bus: processor time of the caller\n");
    std::printf("  %-8s %6s %9s %9s %9s %12s %16s\n", "line", "ticks", "mean ms", "median ms",
                "worst ms", "reply bytes", "waits/reply byte");
    const char* names[2] = {"unpaced", "paced"};
    for (int which = 0; which < 2; ++which) {
        const TickCosts& c = costs[which];
        std::printf("  %-8s %6zu %9.3f %9.3f %9.3f %12.1f %16.3f\n", names[which],
                    c.cpu.rounds.size(), c.cpu.Mean(), c.cpu.Median(), c.cpu.Worst(),
                    static_cast<double>(c.replyBytes) / static_cast<double>(c.cpu.rounds.size()),
                    static_cast<double>(c.waits) / static_cast<double>(c.replyBytes));
    }
    // The paced tick's waits, slept alone: what of its cost is the waiting's.
    const double ticks = static_cast<double>(costs[1].cpu.rounds.size());
    const Times asleep = SleepingAlone(kTicksPerBlock, static_cast<double>(costs[1].waits) / ticks,
                                       costs[1].wallMs / ticks);
    // The least a link can wait on a paced line: once an exchange.
    const Times once = SleepingAlone(kTicksPerBlock, static_cast<double>(TickExchanges(0).size()),
                                     costs[1].wallMs / ticks);
    std::printf("  %-8s %6zu %9.3f %9.3f %9.3f   (the paced tick's waits as sleeps alone)\n",
                "asleep", asleep.rounds.size(), asleep.Mean(), asleep.Median(), asleep.Worst());
    std::printf("  %-8s %6zu %9.3f %9.3f %9.3f   (as long asleep, once an exchange)\n", "floor",
                once.rounds.size(), once.Mean(), once.Median(), once.Worst());
    const double ratio = costs[1].cpu.Mean() / costs[0].cpu.Mean();
    const double medianRatio = costs[1].cpu.Median() / costs[0].cpu.Median();
    std::printf("  paced against unpaced: mean %.2f, median %.2f (target at most 1.50)\n", ratio,
                medianRatio);
    state.counters["paced_ms"] = costs[1].cpu.Mean();
    state.counters["unpaced_ms"] = costs[0].cpu.Mean();
    state.counters["ratio"] = ratio;
    state.counters["median_ratio"] = medianRatio;
    state.counters["asleep_ms"] = asleep.Mean();
    state.counters["floor_ms"] = once.Mean();
}
BENCHMARK(TickProcessorTimePacedAgainstUnpaced)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
