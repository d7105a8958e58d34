// The console's command layer on the real link, cipher and DES libraries,
// speaking over a pseudo-terminal to a simulated bus served on a thread of
// the test, with recorders that count instead of keeping: a long run must
// not grow the test's own memory, or the measurement means nothing.
#pragma once

#include "cctalk/state.h"
#include "console/discovery.h"
#include "console/polling_engine.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/os_random.h"
#include "platform/system/serial_port_registry.h"
#include "platform/system/system_clock.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/served_bus.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tellaro::soak {

// The real link library; every call counted. Two requests go to the link
// without the packet log: discovery's address poll (a broadcast of header
// 253) and the hopper level request (header 37 without data; with data, 37
// is a multi-currency level setting, which is logged).
class CountingLink : public LinkLibrary {
public:
    explicit CountingLink(LinkLibrary& real) : real_(real) {}
    int16_t OpenCCTComPort(int32_t portNumber) override { return real_.OpenCCTComPort(portNumber); }
    void CloseCCTComPort() override { real_.CloseCCTComPort(); }
    int32_t CCTSendPacket(CctCommand& command, CctCommandInfoText& info) override;
    PortOpenFailure LastOpenFailure() override { return real_.LastOpenFailure(); }

    std::size_t sends = 0;
    std::size_t unlogged = 0;
    std::size_t unanswered = 0;
    std::size_t naks = 0;
    // Called after each exchange, for the tallies of one test.
    std::function<void(const CctCommand&)> onExchange;

private:
    LinkLibrary& real_;
};

// The packet log list: holds its lines as a list box does (the exchange
// routine keeps it bounded) and checks that the packet numbers of the
// first lines follow each other.
class CountingList : public LogList {
public:
    std::size_t count() const override { return lines_.size(); }
    void clear() override;
    void addLine(std::string_view line) override;
    void selectLast() override {}

    std::size_t added = 0;
    std::size_t clears = 0;
    std::size_t mostLines = 0;
    long lastPacket = 0;
    std::size_t numberBreaks = 0; // a first line whose number is not the last + 1

private:
    std::vector<std::string> lines_;
};

class CountingLogHost : public PacketLogHost {
public:
    CountingList list;
    LogList& packetLogList() override { return list; }
};

// Message boxes counted; the first few kept to explain a failure.
class CountingOperator : public Operator {
public:
    std::size_t messages = 0;
    std::vector<std::string> firstMessages;
    void showMessage(std::string_view text, MessageIcon icon) override;
    Answer askYesNoCancel(std::string_view text, MessageIcon icon) override;
    void setBusy(bool) override {}
    void yield() override {}
    void endProgram() override { endRequested = true; }
    bool endRequested = false;
};

// An event box that counts its blocks and keeps the last one.
class CountingBox : public EventBoxRef {
public:
    std::size_t blocks = 0;
    std::string last;
    void appendText(std::string_view text) override;
    void showEnd() override {}
};

// The main window's side of a tick: whether the tick re-armed the timer.
class TimerHost : public EngineHost {
public:
    bool armed = false;
    std::string stopLabel;
    void SetTimerEnabled(bool enabled) override { armed = enabled; }
    void SetControlEnableState(ControlEnableState) override {}
    void SetStopLabel(std::string_view text) override { stopLabel = text; }
    void PollingStopped(std::string_view why) override { stopped = why; }
    void ShowNoResponse(std::string_view text) override { noResponse = text; }
    std::string stopped;
    std::string noResponse;
};

// The console with the real libraries behind it, the system's clock and
// random source, and counting recorders for the rest. Every device gets
// labels and an event box, as the windows bind them.
class Console {
public:
    Console();
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool Start();
    // The texts of the first message boxes, one a line.
    std::string Messages() const;

    std::vector<std::string> loadFailures;
    BoundLinkLibrary realLink;
    CountingLink link{realLink};
    BoundCipherLibrary ciphers;
    BoundDesLibrary des;
    SystemSerialPorts ports;
    test::MemorySettings settings;
    CountingOperator op;
    CountingLogHost log;
    SystemClock clock;
    OsRandom random;
    Cct cct;
    std::vector<std::shared_ptr<CountingBox>> boxes; // by device index

private:
    class Host : public DiscoveryHost {
    public:
        test::RecordingLabel status;
        LabelRef& ShowStatusWindow() override { return status; }
        void SetArrowPointer() override {}
        void EnableHopperOptions(bool) override {}
    } host_;
    void BindSinks();
};

// The resident set of this process in KiB (VmRSS), 0 when unreadable.
long ResidentKiB();

} // namespace tellaro::soak
