// One discovery of the six-device demo bus, the simulator pacing the line
// like 9600 baud, measured against what the line itself costs: the wire time
// of every answered exchange's bytes (ten bits a byte, 8N1), the address
// poll's window and the reply time-outs of the probes nobody answers.
#include "sim/bus_file/bus_file.h"
#include "sim/line/port_file.h"
#include "sim/line/pty_server.h"

#include "bench/quiet_console.h"
#include "cctalk/state.h"
#include "console/discovery.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/serial_port_registry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tellaro;
using namespace tellaro::bench;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Ten bits a byte at 9600 baud: 10 × 1000 / 9600 ≈ 1.042 ms on the wire for each byte, so a
// 12-byte request and its 20-byte reply cost about 33.3 ms.
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;

// One call of CCTSendPacket as TimedLink saw it. The summary splits these three ways: poll
// exchanges count only by elapsed time, answered ones by their bytes, and unanswered ones by their
// time-outs.
struct Exchange {
    bool poll = false;
    bool replied = false;
    int attempts = 0; // sent this often when unanswered
    int timeoutMs = 0;
    std::size_t sent = 0; // bytes of one attempt
    std::size_t received = 0;
    Ms elapsed{0};
};

// The real link library, each exchange's bytes (from the packet copies) and
// time recorded.
class TimedLink : public LinkLibrary {
public:
    explicit TimedLink(LinkLibrary& real) : real_(real) {}
    int16_t OpenCCTComPort(int32_t n) override { return real_.OpenCCTComPort(n); }
    void CloseCCTComPort() override { real_.CloseCCTComPort(); }
    // Reads the command's status and the packet lengths only after the real call returns, when the
    // link library has filled them in. An answered exchange counts as one attempt; an unanswered
    // one counts as `cmd.retries` attempts, each of which waited out a whole time-out.
    int32_t CCTSendPacket(CctCommand& cmd, CctCommandInfoText& info) override {
        const auto start = Clock::now();
        const int32_t status = real_.CCTSendPacket(cmd, info);
        Exchange e;
        e.elapsed = Clock::now() - start;
        e.poll = cmd.broadcastPoll == 1;
        e.replied = cmd.responseStatus == kReplyReceived;
        e.attempts = e.replied ? 1 : cmd.retries;
        e.timeoutMs = cmd.replyTimeoutMs;
        e.sent = info.packets[kPacketSent].length;
        e.received = info.packets[kPacketReceived].length;
        exchanges.push_back(e);
        return status;
    }
    // Appended in call order. It is read only after the benchmark loop, so it spans every
    // iteration.
    std::vector<Exchange> exchanges;

private:
    // Held by reference: the wrapped library must outlive this object, as `realLink` does by being
    // declared before `link`.
    LinkLibrary& real_;
};

void DiscoveryOfTheDemoBus(benchmark::State& state) {
    std::string error;
    const auto config = ccsim::LoadBusFile(SIM_BUS_FILE, error);
    if (!config) {
        state.SkipWithError(error.c_str());
        return;
    }
    ccsim::Bus bus(*config);
    ccsim::PtyServer server(bus, ccsim::ServerOptions{true});
    // mkdtemp replaces the trailing XXXXXX of this writable array in place, so `dir` then names
    // the created folder.
    char dir[] = "/tmp/bench-discovery-XXXXXX";
    if (mkdtemp(dir) == nullptr || !server.Open(error)) {
        state.SkipWithError("cannot set up the pseudo-terminal");
        return;
    }
    const std::string table = std::string(dir) + "/serialcomm";
    if (!ccsim::WritePortFile(table, "COM1", server.SlavePath(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Set before any port is opened, so that the link library finds COM1 in this table and not the
    // system's.
    setenv("TELLARO_SERIALCOMM", table.c_str(), 1);
    server.Start();

    std::string loadFailure;
    const auto fail = [&](const std::string& m) { loadFailure = m; };
    // A failed load only records its message through `fail`. It is reported after the teardown
    // below, so the pseudo-terminal and the temporary folder are still removed.
    BoundLinkLibrary realLink(TELLARO_BRAXEL_PATH, fail);
    BoundDesLibrary des(TELLARO_ZINDEL_PATH, fail);
    TimedLink link(realLink);
    SystemSerialPorts ports;
    EmptySettings settings;
    QuietOperator op;
    Host host;
    Cct cct;
    // The empty slots are left unset because discovery alone needs only the link, DES, operator,
    // settings and port services.
    cct.env = {&link, nullptr, &des, &op, &settings, nullptr, nullptr, nullptr, &ports};
    cct.Defaults = {"123456", "0123456789ABCDEF", "00000000"};

    bool found = false;
    Ms measured{0};
    // The benchmark is registered with Iterations(1), so this body runs once, and `found` and
    // `measured` describe that one discovery.
    for (auto _ : state) {
        const auto start = Clock::now();
        found = SystemStart(cct, host);
        measured = Clock::now() - start;
    }
    // The port is closed before the server stops, so the link library does not hold a line whose
    // other end is gone.
    link.CloseCCTComPort();
    server.Stop();
    std::remove(table.c_str());
    rmdir(dir);
    if (!loadFailure.empty()) {
        state.SkipWithError(loadFailure.c_str());
        return;
    }
    // Any operator message, a failed start or a device count unlike the bus file's voids the
    // figures; what the host reported is printed first.
    if (!found || !op.messages.empty() || cct.DeviceCount != config->devices.size()) {
        std::printf("%s\n", host.status.text().c_str());
        for (const std::string& m : op.messages) {
            std::printf("message: %s\n", m.c_str());
        }
        state.SkipWithError("the discovery did not identify every device");
        return;
    }

    std::size_t sent = 0, received = 0, unansweredSent = 0, answered = 0, unanswered = 0;
    double pollMs = 0, waitMs = 0;
    for (const Exchange& e : link.exchanges) {
        if (e.poll) {
            pollMs += e.elapsed.count();
            continue;
        }
        if (e.replied) {
            ++answered;
            sent += e.sent;
            received += e.received;
        } else {
            ++unanswered;
            // A probe tried 3 times with a 100 ms time-out adds 3 × its request bytes here and 300
            // ms to `waitMs`.
            unansweredSent += e.sent * static_cast<std::size_t>(e.attempts);
            waitMs += e.attempts * e.timeoutMs;
        }
    }
    const double wireMs = static_cast<double>(sent + received) * kByteMs;
    // A pseudo-terminal takes the host's bytes at once, so an unanswered
    // request's wire time runs inside its time-out; on a real line, where
    // the time-out starts once the bytes are out, it comes on top.
    const double unansweredWireMs = static_cast<double>(unansweredSent) * kByteMs;
    // Bytes of unanswered probes stay out of the sum, because on the pseudo-terminal their wire
    // time lies inside their time-outs.
    const double sumMs = pollMs + waitMs + wireMs;
    // Whatever the line does not explain: the link library's, the host's and the simulator's own
    // time.
    const double restMs = measured.count() - sumMs;
    state.counters["measured_ms"] = measured.count();
    state.counters["poll_window_ms"] = pollMs;
    state.counters["timeouts_ms"] = waitMs;
    state.counters["wire_ms"] = wireMs;
    state.counters["rest_ms"] = restMs;

    std::printf("\nDiscovery of %s: %u devices, the line paced at 9600 baud 8N1 (%.3f ms a byte)\n",
                SIM_BUS_FILE, unsigned{cct.DeviceCount}, kByteMs);
    std::printf("  measured                                 %8.1f ms\n", measured.count());
    std::printf("  address poll window                      %8.1f ms\n", pollMs);
    std::printf("  reply time-outs, %2zu unanswered probes    %8.1f ms\n", unanswered, waitMs);
    std::printf("  wire time of %4zu bytes, %3zu exchanges   %8.1f ms\n", sent + received, answered,
                wireMs);
    std::printf("  sum                                      %8.1f ms\n", sumMs);
    std::printf(
        "  measured - sum                           %8.1f ms (%.2f ms an answered exchange)\n",
        restMs, restMs / static_cast<double>(answered));
    std::printf("  on a real line, the unanswered requests' %8.1f ms more\n", unansweredWireMs);
}

// A single run timed by wall clock, since the cost is mostly waiting on the line and not processor
// time.
BENCHMARK(DiscoveryOfTheDemoBus)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
