// The console's command layer bound to the real link and DES libraries and
// the real serial port table, speaking over pseudo-terminals to simulated
// buses served on threads of the test.
#pragma once

#include "cctalk/state.h"
#include "console/discovery.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/serial_port_registry.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/served_bus.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tellaro::e2e {

// One call of the link library as it went.
struct Exchange {
    uint8_t dest = 0;
    std::vector<uint8_t> tx; // header and data
    std::string label;
    uint8_t checksumType = 0;
    uint8_t bnvEncryption = 0;
    uint8_t status = 0;
    bool nak = false;
    std::vector<uint8_t> wireSent;
    std::vector<uint8_t> wireReceived;
};

// The real link library, every exchange recorded.
class RecordingLink : public LinkLibrary {
public:
    explicit RecordingLink(LinkLibrary& real) : real_(real) {}
    int16_t OpenCCTComPort(int32_t portNumber) override;
    void CloseCCTComPort() override { real_.CloseCCTComPort(); }
    int32_t CCTSendPacket(CctCommand& command, CctCommandInfoText& info) override;
    PortOpenFailure LastOpenFailure() override { return real_.LastOpenFailure(); }

    std::vector<Exchange> exchanges;
    std::vector<int32_t> opened;

private:
    LinkLibrary& real_;
};

// The status window's label.
class StatusLabel : public LabelRef {
public:
    void setText(std::string_view t) override { text_ = t; }
    std::string text() const override { return text_; }
    void setForeColor(Color) override {}

private:
    std::string text_;
};

class RecordingHost : public DiscoveryHost {
public:
    StatusLabel status;
    int arrows = 0;
    std::optional<bool> hopperOptions;
    LabelRef& ShowStatusWindow() override { return status; }
    void SetArrowPointer() override { ++arrows; }
    void EnableHopperOptions(bool enabled) override { hopperOptions = enabled; }
};

// The console's state with the real libraries behind it and recorders for
// the rest; the installation defaults of the shipped configuration.
class Console {
public:
    Console();
    ~Console();

    bool Start() { return SystemStart(cct, host); }
    // The status window's lines of the last discovery.
    std::vector<std::string> StatusLines() const;
    // The texts of the message boxes shown, one a line.
    std::string Messages() const;
    // The exchanges with one address, in order.
    std::vector<Exchange> ExchangesWith(uint8_t address) const;
    // A simple poll to `address` in 8-bit form over whatever port is open.
    bool Answers(uint8_t address);

    std::vector<std::string> loadFailures;
    BoundLinkLibrary realLink;
    RecordingLink link{realLink};
    BoundDesLibrary des;
    SystemSerialPorts ports;
    test::MemorySettings settings;
    test::RecordingOperator op;
    test::RecordingLogHost log;
    test::FixedClock clock;
    RecordingHost host;
    Cct cct;
};

// The two lines of a serial port table: the system port COM1 and the USB
// port COM3.
std::string PortTable(const std::string& com1Path, const std::string& com3Path);

} // namespace tellaro::e2e
