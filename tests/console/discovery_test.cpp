/*
 * Drives SystemStart, the console's search for a ccTalk bus, against fakes. A registry, or a
 * port-table file, lists the serial ports. A BusLink answers the address poll on chosen ports and
 * answers each address according to its kind, while a FakeHost records the status window text.
 * Each test sets buses, kinds and ports, runs SystemStart once or more on the same Bench, then
 * checks the status lines, the device records in b.cct, the packets sent and which port is left
 * open. Link variants refuse an open, report other processes holding the port, or refuse to reopen
 * the system port.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "cctalk/constants.h"
#include "console/discovery.h"
#include "platform/system/serial_port_registry.h"
#include "tests/cctalk/fakes.h"
#include "tests/support/temp_dir.h"

namespace tellaro::test {
namespace {

// Keeps the last text set, so a host's status window can be read back whole; colour changes are
// dropped.
class RecordingLabel : public LabelRef {
public:
    std::string value;
    void setText(std::string_view t) override { value = t; }
    std::string text() const override { return value; }
    void setForeColor(Color) override {}
};

// Counts how often discovery shows the status window, restores the arrow pointer and keeps the
// window, and remembers the last hopper-options setting; every window shown is the same recorded
// label.
class FakeHost : public DiscoveryHost {
public:
    RecordingLabel status;
    int shown = 0, arrows = 0;
    // Empty until discovery calls EnableHopperOptions, so a test can tell "never set" from "set to
    // false".
    std::optional<bool> hopperOptions;
    LabelRef& ShowStatusWindow() override {
        ++shown;
        return status;
    }
    void SetArrowPointer() override { ++arrows; }
    void EnableHopperOptions(bool enabled) override { hopperOptions = enabled; }
    int kept = 0;
    void KeepStatusWindow() override { ++kept; }
};

// Hands discovery the ports set in values and reports every read as successful.
class FakeRegistry : public SerialPortRegistry {
public:
    std::vector<RegistryValue> values;
    bool ReadSerialComm(std::vector<RegistryValue>& out) override {
        out = values;
        return true;
    }
};

// A bus behind some of the ports: devices by address, each with its kind;
// a device with an empty kind answers only the address poll.
class BusLink : public FakeLink {
public:
    // The port of the last open, set back to 0 on close; Answer treats 0 as no open port.
    int32_t openPort = 0;
    // One entry per address poll, holding the port that was open when it went out, so tests can
    // see which ports were searched and in what order.
    std::vector<int32_t> polledPorts;
    std::map<int32_t, std::vector<uint8_t>> buses; // port -> addresses in reply order
    std::map<uint8_t, std::string> kinds;
    // That device still answers header 254, so discovery finds it but gets no reply to the
    // requests that follow.
    std::optional<uint8_t> silentAfterProbe; // identification fails here
    // Devices that answer only BNV-encrypted packets under their own code.
    std::map<uint8_t, std::array<uint8_t, 6>> bnvOnly;
    // When set, the system port can be opened for its poll but not opened again afterwards; see
    // OpenCCTComPort.
    bool refuseReopen = false;

    BusLink() {
        responder = [this](const SentPacket& p) { return Answer(p); };
    }
    // The base open runs first, so every attempt is recorded even when this one reports failure
    // (0). The refusal needs more opens than polls: after one open and one poll each for ports 1
    // and 3, opening 3 again leaves opened holding three ports against two polls, with 3 the last
    // polled, so it returns 0.
    int16_t OpenCCTComPort(int32_t port) override {
        FakeLink::OpenCCTComPort(port);
        openPort = port;
        return refuseReopen && polledPorts.size() > 0 && port == polledPorts.back() &&
                       opened.size() > polledPorts.size()
                   ? int16_t{0}
                   : int16_t{1};
    }
    void CloseCCTComPort() override {
        FakeLink::CloseCCTComPort();
        openPort = 0;
    }

private:
    // Builds the fake bus's reply to one packet; nullopt is silence, which discovery sees as no
    // answer.
    std::optional<ScriptedReply> Answer(const SentPacket& p) {
        // Header 253 is the address poll: it is logged with the open port and answered with that
        // port's addresses in their stored order, so the test controls reply order.
        if (p.tx[0] == 253) {
            polledPorts.push_back(openPort);
            auto it = buses.find(openPort);
            if (it == buses.end() || openPort == 0) return std::nullopt;
            return ScriptedReply{kReplyReceived, 0, it->second};
        }
        auto k = kinds.find(p.destAddress);
        // Addresses with no entry in kinds, or with an empty kind, stay silent to everything but
        // the poll.
        if (k == kinds.end() || k->second.empty()) return std::nullopt;
        // Header 254 still gets through here, so the device passes the probe and fails only at
        // later requests.
        if (silentAfterProbe == p.destAddress && p.tx[0] != 254) return std::nullopt;
        // An address listed in bnvOnly answers only packets sent with encryption on and its exact
        // six-byte key; anything else gets silence.
        if (auto c = bnvOnly.find(p.destAddress);
            c != bnvOnly.end() && (p.bnvEncryption == 0 || p.bnvKey != c->second))
            return std::nullopt;
        const std::string& kind = k->second;
        // Header 245 answers with the kind text, which the status shows as "<kind> found at
        // address n"; 184 answers with a single 255 byte, and 255 answers with "CCT".
        switch (p.tx[0]) {
        case 245: return ScriptedReply{kReplyReceived, 0, {kind.begin(), kind.end()}};
        case 184: return ScriptedReply{kReplyReceived, 0, {255}};
        case 255: return ScriptedReply{kReplyReceived, 0, {'C', 'C', 'T'}};
        default: return ScriptedReply{};
        }
    }
};

// Each test gets a fresh Bench wired to this link and registry. The registry lists COM1 on a plain
// serial device and COM3 and COM4 on VCP devices; the status shows them as (System) and (PX5).
struct DiscoveryTest : ::testing::Test {
    Bench b;
    BusLink link;
    FakeRegistry registry;
    FakeHost host;
    void SetUp() override {
        b.cct.env.link = &link;
        b.cct.env.serialPorts = &registry;
        registry.values = {
            {"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM3"}, {"\\Device\\VCP1", "COM4"}};
    }
    // Splits the recorded text at each \r\n. The piece after the last separator is always added,
    // so a pair of separators yields an empty line: "a\r\n\r\nb" gives "a", "", "b".
    std::vector<std::string> StatusLines() {
        std::vector<std::string> lines;
        std::string t = host.status.value;
        std::size_t pos;
        while ((pos = t.find("\r\n")) != std::string::npos) {
            lines.push_back(t.substr(0, pos));
            t.erase(0, pos + 2);
        }
        lines.push_back(t);
        return lines;
    }
};

// The status window's last line at each yield to the message loop.
class YieldWatcher : public RecordingOperator {
public:
    explicit YieldWatcher(const RecordingLabel& status) : status_(status) {}
    std::vector<std::string> lastLines;
    void yield() override {
        RecordingOperator::yield();
        // With no separator yet, the whole text is the last line.
        const std::size_t cut = status_.value.rfind("\r\n");
        lastLines.push_back(cut == std::string::npos ? status_.value
                                                     : status_.value.substr(cut + 2));
    }

private:
    const RecordingLabel& status_;
};

// COM1 has no bus and stays silent. COM3 answers first, so its addresses 3 and 7 become the
// devices, and COM4, whose bus holds address 9, is never searched.
TEST_F(DiscoveryTest, FindsTheBusOnTheFirstAnsweringPort) {
    link.buses[3] = {3, 7};
    link.buses[4] = {9};
    link.kinds = {{3, "Widget"}, {7, "Gadget"}, {9, "Never"}};
    YieldWatcher op(host.status);
    b.cct.env.op = &op;
    ASSERT_TRUE(SystemStart(b.cct, host));
    EXPECT_EQ(StatusLines(), (std::vector<std::string>{
                                 "Checking system for payout devices...",
                                 "Checking port COM1 (System)",
                                 "No ccTalk coms found on port COM1 (System)",
                                 "Checking port COM3 (PX5)",
                                 "ccTalk coms found on port COM3 (PX5)",
                                 " Device address 3",
                                 " Device address 7",
                                 "Getting system device data...",
                                 "Widget found at address 3",
                                 "Gadget found at address 7",
                             }));
    EXPECT_EQ(b.cct.DeviceCount, 2);
    EXPECT_EQ(b.cct.Devices[0].address, 3);
    EXPECT_EQ(b.cct.Devices[1].address, 7);
    EXPECT_EQ(b.cct.SystemPort, 3);
    EXPECT_EQ(link.openPort, 3) << "the system port is open at the end";
    EXPECT_EQ(link.polledPorts, (std::vector<int32_t>{1, 3})) << "COM4 is never polled";
    EXPECT_EQ(std::count(link.opened.begin(), link.opened.end(), 4), 0);
    EXPECT_EQ(host.arrows, 1);
    EXPECT_EQ(host.hopperOptions, false);
    EXPECT_TRUE(op.messages.empty());
    // The status window is drawn after each line but the one that the
    // device addresses follow at once; identification yields once a device.
    EXPECT_EQ(op.lastLines, (std::vector<std::string>{
                                "Checking system for payout devices...",
                                "Checking port COM1 (System)",
                                "No ccTalk coms found on port COM1 (System)",
                                "Checking port COM3 (PX5)",
                                " Device address 3",
                                " Device address 7",
                                "Getting system device data...",
                                "Getting system device data...", // identifying 3
                                "Widget found at address 3",
                                "Widget found at address 3", // identifying 7
                                "Gadget found at address 7",
                            }));
    // The address poll goes out as a broadcast, never logged.
    EXPECT_EQ(link.sent[0].tx, (std::vector<uint8_t>{253}));
    EXPECT_EQ(link.sent[0].destAddress, 0);
    EXPECT_EQ(link.sent[0].commandName, "cc_ADDRESS_POLL");
}

// Builds the failure a link reports for one refused open. The remaining members are
// brace-initialised to zero, so copying at most size minus one characters of path and group leaves
// both zero-terminated, and longer text is cut.
PortOpenFailure Refusal(PortOpenReason reason, const std::string& path, int osError = 0,
                        const std::string& group = "", int32_t groupId = -1) {
    PortOpenFailure f{reason, osError, groupId, {}, {}, 0, {}};
    path.copy(f.path, sizeof f.path - 1);
    group.copy(f.group, sizeof f.group - 1);
    return f;
}

// COM1 cannot be opened, for the reason the link keeps.
class RefusingLink : public BusLink {
public:
    PortOpenFailure failure{};
    // Port 1 always reports failure, though the base open still records it; other ports keep
    // BusLink's result.
    int16_t OpenCCTComPort(int32_t port) override {
        const int16_t result = BusLink::OpenCCTComPort(port);
        return port == 1 ? int16_t{0} : result;
    }
    PortOpenFailure LastOpenFailure() override { return failure; }
};

// The line after "Cannot open port" says why, and what to do; a link that
// keeps no reason adds none.
TEST_F(DiscoveryTest, APortThatCannotBeOpenedSaysWhy) {
    const std::string usb = "/dev/ttyUSB0";
    const struct {
        const char* name;
        PortOpenFailure failure;
        std::string line; // empty: no line
    } rows[] = {
        {"permission", Refusal(PortOpenReason::Permission, usb, EACCES, "dialout", 20),
         " No permission to open /dev/ttyUSB0: it belongs to the group dialout; the user must be "
         "in that group (sudo usermod -aG dialout $USER, then log in again)"},
        {"permission, group without a name",
         Refusal(PortOpenReason::Permission, usb, EACCES, "", 977),
         " No permission to open /dev/ttyUSB0: it belongs to the group 977; the user must be in "
         "that group (sudo usermod -aG 977 $USER, then log in again)"},
        {"busy", Refusal(PortOpenReason::Busy, usb, EBUSY),
         " /dev/ttyUSB0 is busy: another program holds it open and locked; close that program "
         "first"},
        {"missing", Refusal(PortOpenReason::Missing, usb, ENOENT),
         " /dev/ttyUSB0 is gone: the device node does not exist (is the adapter plugged in?)"},
        {"not serial", Refusal(PortOpenReason::NotSerial, "/dev/null", ENOTTY),
         " /dev/null is not a serial port"},
        {"not in the table", Refusal(PortOpenReason::NotInTable, ""),
         " The port table has no device for this port"},
        {"other", Refusal(PortOpenReason::OtherFailure, usb, EIO),
         " /dev/ttyUSB0 cannot be opened: Input/output error"},
        {"no reason kept", Refusal(PortOpenReason::None, ""), ""},
    };
    for (const auto& row : rows) {
        // Each row gets its own bench, link and host, so no status text or open state carries
        // over; only the fixture's registry is reused, narrowed to COM1.
        Bench bench;
        RefusingLink refusing;
        refusing.failure = row.failure;
        FakeHost shown;
        bench.cct.env.link = &refusing;
        bench.cct.env.serialPorts = &registry;
        registry.values = {{"\\Device\\Serial0", "COM1"}};
        EXPECT_FALSE(SystemStart(bench.cct, shown)) << row.name;
        std::vector<std::string> expected = {"Checking system for payout devices...",
                                             "Checking port COM1 (System)",
                                             "Cannot open port COM1 (System) for cctalk coms"};
        // An empty line means the row expects no explanation between the refusal and the not-found
        // line.
        if (!row.line.empty()) expected.push_back(row.line);
        expected.push_back("No ccTalk coms found on port COM1 (System)");
        // StatusLines reads the fixture's host, so the row's text is copied there first.
        host.status.value = shown.status.value;
        EXPECT_EQ(StatusLines(), expected) << row.name;
    }
}

PortHolder Holder(int32_t processId, const std::string& name) {
    PortHolder h{processId, {}};
    name.copy(h.name, sizeof h.name - 1);
    return h;
}

// Other processes hold COM3 open: a modem manager from the first open, and
// one more by the time the system port is opened again.
class SharedLineLink : public BusLink {
public:
    // Reports holders only while port 3 is open, and never a reason. The first open of 3 shows one
    // holder; from the second open on there are two, so the test checks that each holder is named
    // once even as the list grows.
    PortOpenFailure LastOpenFailure() override {
        PortOpenFailure f{PortOpenReason::None, 0, -1, {}, {}, 0, {}};
        if (openPort != 3) return f;
        f.holders[f.holderCount++] = Holder(1234, "ModemManager");
        if (std::count(opened.begin(), opened.end(), 3) > 1)
            f.holders[f.holderCount++] = Holder(4321, "cat");
        return f;
    }
};

// Its own kept hides FakeHost's, and the override counts into it, so the test reads the count
// through a KeepingHost.
class KeepingHost : public FakeHost {
public:
    int kept = 0;
    void KeepStatusWindow() override { ++kept; }
};

// Another process that has the port open takes bytes from the line: each is
// named once, in a line that stays to be read.
TEST_F(DiscoveryTest, OtherProcessesHoldingThePortOpenAreNamed) {
    SharedLineLink shared;
    shared.buses[3] = {3};
    shared.kinds = {{3, "Widget"}};
    b.cct.env.link = &shared;
    KeepingHost shown;
    ASSERT_TRUE(SystemStart(b.cct, shown));
    host.status.value = shown.status.value;
    const std::string mm = " COM3 (PX5) is also open in process 1234 (ModemManager): it may take "
                           "bytes from the line";
    EXPECT_EQ(StatusLines(),
              (std::vector<std::string>{
                  "Checking system for payout devices...", "Checking port COM1 (System)",
                  "No ccTalk coms found on port COM1 (System)", "Checking port COM3 (PX5)", mm,
                  "ccTalk coms found on port COM3 (PX5)", " Device address 3",
                  "Getting system device data...", "Widget found at address 3",
                  " COM3 (PX5) is also open in process 4321 (cat): it may take bytes from the "
                  "line"}));
    // Two calls to keep the window, as many as there are holder lines.
    EXPECT_EQ(shown.kept, 2);
}

// Address 40 answers only under key 1..6 while a code is stored under BNV0, so discovery must fall
// back to the key that answered and say so on the last status line.
TEST_F(DiscoveryTest, AValidatorSilentUnderItsStoredBnvCodeKeepsTheCodeItAnswered) {
    link.buses[1] = {40};
    link.kinds = {{40, "Bill Validator"}};
    link.bnvOnly[40] = {1, 2, 3, 4, 5, 6}; // the default BKEY's code
    b.settings.Set("BNV0", "ABCDEF");      // stored for its (empty) first value
    ASSERT_TRUE(SystemStart(b.cct, host));
    const std::vector<std::string> lines = StatusLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Bill Validator found at address 40");
    EXPECT_EQ(lines.back(), " No answer under its stored BNV code: it keeps the code it answered");
    const DeviceRecord& dev = b.cct.Devices[0];
    EXPECT_EQ(std::vector<uint8_t>(std::begin(dev.cmd.bnvKey), std::end(dev.cmd.bnvKey)),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(link.sent.back().tx, std::vector<uint8_t>{254}) << "the check was the last";
    EXPECT_TRUE(b.op.messages.empty()) << "the check shows no message";
}

// The reply order 5, 3, 40 is kept rather than sorted, and each record's command gets the port,
// 9600 baud, a 500 ms timeout and 3 retries.
TEST_F(DiscoveryTest, AddressesKeepTheirReplyOrderAndDevicesTheirPacketFields) {
    link.buses[1] = {5, 3, 40};
    link.kinds = {{5, "Widget"}, {3, "Widget"}, {40, "Widget"}};
    ASSERT_TRUE(SystemStart(b.cct, host));
    ASSERT_EQ(b.cct.DeviceCount, 3);
    const uint8_t expected[] = {5, 3, 40};
    for (std::size_t k = 0; k < 3; ++k) {
        const CctCommand& c = b.cct.Devices[k].cmd;
        EXPECT_EQ(b.cct.Devices[k].address, expected[k]);
        EXPECT_EQ(c.destAddress, expected[k]);
        EXPECT_EQ(c.portNumber, 1);
        EXPECT_EQ(c.baudRate, 9600);
        EXPECT_EQ(c.replyTimeoutMs, 500);
        EXPECT_EQ(c.retries, 3) << "the probe found it";
    }
}

// The index points into Devices, not at a bus address: the only coin acceptor, address 2, sits
// third, at index 2.
TEST_F(DiscoveryTest, CoinAcceptorIndexIsTheLastCoinAcceptor) {
    link.buses[1] = {3, 9, 2, 4};
    link.kinds = {{3, "Widget"}, {9, "Widget"}, {2, "Coin Acceptor"}, {4, "Widget"}};
    ASSERT_TRUE(SystemStart(b.cct, host));
    EXPECT_EQ(b.cct.CoinAcceptorIndex, 2);

    // A second run on the same bench recomputes the index: coin acceptors at indexes 0 and 1 give
    // 1, the later one.
    link.buses[1] = {2, 6, 3};
    link.kinds = {{2, "Coin Acceptor"}, {6, "Coin Acceptor"}, {3, "Widget"}};
    ASSERT_TRUE(SystemStart(b.cct, host));
    EXPECT_EQ(b.cct.CoinAcceptorIndex, 1);
}

// An empty kind makes address 8 answer the poll but nothing else, yet its record keeps index 1,
// not present and with no kind.
TEST_F(DiscoveryTest, DeviceWithoutAWorkingChecksumKeepsItsSlot) {
    link.buses[1] = {3, 8};
    link.kinds = {{3, "Widget"}, {8, ""}};
    ASSERT_TRUE(SystemStart(b.cct, host));
    EXPECT_FALSE(b.cct.Devices[1].present);
    EXPECT_TRUE(b.cct.Devices[1].kind.empty());
    EXPECT_EQ(StatusLines().back(), " found at address 8");
}

// Address 7 answers the probe but not identification, which aborts the whole start.
TEST_F(DiscoveryTest, FailedIdentificationStopsAtOnceWithThePortOpen) {
    link.buses[1] = {3, 7, 9};
    link.kinds = {{3, "Widget"}, {7, "Widget"}, {9, "Widget"}};
    link.silentAfterProbe = 7;
    EXPECT_FALSE(SystemStart(b.cct, host));
    ASSERT_EQ(b.op.messages.size(), 1u);
    EXPECT_EQ(b.op.messages[0].text, "No response to cc_REQUEST_EQUIP_CAT_ID");
    // Port 1 stays open and the pointer is not restored; address 9 never receives a packet.
    EXPECT_EQ(link.openPort, 1);
    EXPECT_EQ(host.arrows, 0);
    for (const SentPacket& p : link.sent) EXPECT_NE(p.destAddress, 9) << "later devices untouched";
    EXPECT_EQ(StatusLines().back(), "Widget found at address 3");
}

// The system pay window has twelve rows; a row device after them is named.
TEST_F(DiscoveryTest, RowDevicesBeyondTheTwelveRowsAreNamedAsHavingNone) {
    // Twelve coin acceptors at addresses 2 to 13 fill the rows; address 20 is not a row device,
    // and 14 and 15 come after the rows are full.
    std::vector<uint8_t>& bus = link.buses[1];
    for (uint8_t a = 2; a <= 13; ++a) bus.push_back(a);
    bus.insert(bus.end(), {20, 14, 15});
    for (uint8_t a : bus) link.kinds[a] = "Coin Acceptor";
    link.kinds[20] = "Widget"; // no row of its own
    ASSERT_TRUE(SystemStart(b.cct, host));
    // All fourteen coin acceptors are counted, although only twelve rows exist.
    EXPECT_EQ(b.cct.PayRowCount, 14);
    const std::vector<std::string> lines = StatusLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
              (std::vector<std::string>{
                  "Coin Acceptor found at address 13",
                  "Widget found at address 20",
                  "Coin Acceptor found at address 14",
                  " No system pay row for Coin Acceptor at address 14",
                  "Coin Acceptor found at address 15",
                  " No system pay row for Coin Acceptor at address 15",
              }));
}

// The lists hold 21 devices: a 22nd hopper or Orvex device is identified
// and named as having no row or window.
TEST_F(DiscoveryTest, DevicesBeyondTheListsAreNamed) {
    // Both kinds run on the same bench: the bus is cleared and refilled each time, and the kinds
    // for addresses 2 to 23 are overwritten.
    for (const char* kind : {"Payout", "ORVEX_HOPPER"}) {
        SCOPED_TRACE(kind);
        std::vector<uint8_t>& bus = link.buses[1];
        bus.clear();
        for (uint8_t a = 2; a <= 23; ++a) {
            bus.push_back(a);
            link.kinds[a] = kind;
        }
        ASSERT_TRUE(SystemStart(b.cct, host));
        const std::vector<std::string> lines = StatusLines();
        const std::string none =
            std::string(kind) == "Payout" ? " No system pay row for " : " No device window for ";
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.end()[-2], std::string(kind) + " found at address 23");
        EXPECT_EQ(lines.back(), none + kind + " at address 23");
        // There are 22 devices. With twelve pay rows, 10 Payout devices are named; with lists of
        // 21, only the 22nd Orvex hopper is named.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.starts_with(none); }),
                  std::string(kind) == "Payout" ? 10 : 1);
    }
}

// A registry holding only COM2 on a Serial1 device leaves no port to try: the status ends with the
// no-ports message after a blank line, and no packet is sent.
TEST_F(DiscoveryTest, NoSerialPortsAtAll) {
    registry.values = {{"\\Device\\Serial1", "COM2"}};
    EXPECT_FALSE(SystemStart(b.cct, host));
    EXPECT_EQ(
        host.status.value,
        "Checking system for payout devices...\r\n\r\nNo serial com ports found on this system!");
    EXPECT_EQ(host.arrows, 1);
    EXPECT_TRUE(link.sent.empty());
}

// The port table file named by TELLARO_SERIALCOMM, read by the system's own
// table: why it was not read, or which lines were skipped, stays in the status
// window above what discovery found.
struct PortTableFileTest : DiscoveryTest {
    // The system's own table replaces the fake registry. SetUp saves the variable's old value and
    // TearDown restores or removes it, so later tests see the environment unchanged.
    SystemSerialPorts system;
    TempDir dir;
    std::optional<std::string> saved;
    void SetUp() override {
        DiscoveryTest::SetUp();
        b.cct.env.serialPorts = &system;
        if (const char* old = std::getenv("TELLARO_SERIALCOMM")) saved = old;
    }
    void TearDown() override {
        if (saved)
            setenv("TELLARO_SERIALCOMM", saved->c_str(), 1);
        else
            unsetenv("TELLARO_SERIALCOMM");
    }
    void Point(const std::filesystem::path& file) { setenv("TELLARO_SERIALCOMM", file.c_str(), 1); }
};

// Nothing is written at that path, so the table reports the file missing above the no-ports
// message.
TEST_F(PortTableFileTest, AMissingFileIsNamedBeforeNoPortsFound) {
    const auto file = dir.path() / "serialcomm";
    Point(file);
    EXPECT_FALSE(SystemStart(b.cct, host));
    EXPECT_EQ(host.status.value, "Checking system for payout devices...\r\nThe port table file " +
                                     file.string() +
                                     " (TELLARO_SERIALCOMM) is missing\r\n\r\nNo serial com "
                                     "ports found on this system!");
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(PortTableFileTest, ASkippedLineIsNamedAndTheOthersAreUsed) {
    const auto file = dir.path() / "serialcomm";
    // The first line has two fields and is skipped; the second names COM4 with a device path, so
    // port 4 is searched and its bus is found.
    std::ofstream(file) << "\\Device\\VCP0 COM3\n\\Device\\VCP1 COM4 /dev/pts/4\n";
    Point(file);
    link.buses[4] = {3};
    link.kinds = {{3, "Payout"}};
    EXPECT_TRUE(SystemStart(b.cct, host));
    const auto lines = StatusLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Port table line 1 skipped: it has 2 fields of the 3 a port needs: device "
                        "name, port name and device path");
    EXPECT_EQ(lines[2], "Checking port COM4 (PX5)");
    EXPECT_GE(host.kept, 1) << "the status window stays to be read";
}

// With no bus anywhere, the start fails with one message and leaves no port open.
TEST_F(DiscoveryTest, NoAnsweringPortOnAFirstStartAndAfterASuccess) {
    EXPECT_FALSE(SystemStart(b.cct, host));
    ASSERT_EQ(b.op.messages.size(), 1u);
    EXPECT_EQ(b.op.messages[0].text, "No system com port for ccTalk found");
    EXPECT_EQ(link.openPort, 0);

    link.buses[3] = {3};
    link.kinds = {{3, "Widget"}};
    ASSERT_TRUE(SystemStart(b.cct, host));
    // Clearing the buses silences every address poll, so the third start can succeed only by
    // reopening port 3 from the earlier success.
    link.buses.clear();
    b.op.messages.clear();
    EXPECT_TRUE(SystemStart(b.cct, host)) << "the old system port is reopened";
    EXPECT_TRUE(b.op.messages.empty());
    EXPECT_EQ(b.cct.DeviceCount, 1);
    EXPECT_EQ(b.cct.Devices[0].address, 3);
    EXPECT_EQ(b.cct.SystemPort, 3);
    EXPECT_EQ(link.openPort, 3);
    // A Widget takes no pay row, so the count stays 0.
    EXPECT_EQ(b.cct.PayRowCount, 0);
}

// A flag set on a record in the first run must not survive into the second, whose one device lands
// in slot 0.
TEST_F(DiscoveryTest, ASecondDiscoveryWithFewerDevicesLeavesNoStaleRecords) {
    link.buses[1] = {3, 7};
    link.kinds = {{3, "Widget"}, {7, "Gadget"}};
    ASSERT_TRUE(SystemStart(b.cct, host));
    b.cct.Devices[0].payoutRequest = true;
    link.buses[1] = {7};
    ASSERT_TRUE(SystemStart(b.cct, host));
    ASSERT_EQ(b.cct.DeviceCount, 1);
    // Devices shrinks to the new count instead of keeping a stale second record.
    ASSERT_EQ(b.cct.Devices.size(), 1u);
    EXPECT_EQ(b.cct.Devices[0].kind, "Gadget");
    EXPECT_FALSE(b.cct.Devices[0].payoutRequest);
}

// COM3 answers its poll, but the later open of port 3 is refused; the address already found still
// counts.
TEST_F(DiscoveryTest, SystemPortThatCannotBeReopened) {
    link.buses[3] = {3};
    link.kinds = {{3, "Widget"}};
    link.refuseReopen = true;
    EXPECT_FALSE(SystemStart(b.cct, host));
    ASSERT_EQ(b.op.messages.size(), 1u);
    EXPECT_EQ(b.op.messages[0].text, "Cannot open system port 3 for cctalk coms");
    EXPECT_EQ(b.cct.DeviceCount, 1);
}

} // namespace
} // namespace tellaro::test
