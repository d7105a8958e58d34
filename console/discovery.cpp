#include "discovery.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cctalk/command_codes.h"
#include "cctalk/constants.h"
#include "cctalk/exchange.h"
#include "cctalk/identify.h"
#include "cctalk/polling.h"
#include "cctalk/ports.h"
#include "port_failure.h"

namespace tellaro {
namespace {

// The status label: the first line replaces its text, later lines follow a
// line break.
class StatusLines {
public:
    StatusLines(DiscoveryHost& host, Operator& op)
        : host_(host), label_(host.ShowStatusWindow()), op_(op) {}
    void first(const std::string& line) {
        label_.setText(line);
        op_.yield();
    }
    void add(const std::string& line, bool yield = true) {
        label_.setText(label_.text() + "\r\n" + line);
        if (yield) op_.yield();
    }
    // A line that stays to be read after discovery.
    void notice(const std::string& line) {
        add(line);
        host_.KeepStatusWindow();
    }

private:
    DiscoveryHost& host_;
    LabelRef& label_;
    Operator& op_;
};

void PrepareDevice(DeviceRecord& dev, uint8_t address, int16_t port) {
    dev.address = address;
    dev.cmd.destAddress = address;
    dev.cmd.portNumber = static_cast<uint8_t>(port);
    dev.cmd.replyTimeoutMs = 500;
    dev.cmd.baudRate = 9600;
    dev.cmd.retries = 5;
    dev.cmd.broadcastPoll = 0;
    dev.cmd.desEnabled = 0;
    dev.present = true;
}

// How often the address poll heard `address`: more than once when two
// devices are set to it (the table still keeps one record per address).
int TimesHeard(const CctCommandInfo& pollInfo, uint8_t address) {
    const PacketCopy& heard = pollInfo.packets[kPacketReceived];
    return static_cast<int>(std::count(heard.bytes, heard.bytes + heard.length, address));
}

bool Recycling(const DeviceRecord& d) {
    return d.interfaceCode == iface::CC4 || d.interfaceCode == iface::CC6;
}

// The kinds identification gives a system pay row.
bool RowKind(const DeviceRecord& d) {
    return IsHopper(d.kind) || IsCoinAcceptor(d.kind) || (IsBillValidator(d.kind) && !Recycling(d));
}

std::string Named(const DeviceRecord& d) {
    return d.kind + " at address " + std::to_string(d.address);
}

// What identification gave a device, to tell the ones it gave no window.
struct Shown {
    int16_t rows = 0;
    int16_t windows = 0;
    const DeviceRecord* noteDevice = nullptr; // the one the note payout window shows
};

// Names a device that gets no system pay row, device window or note payout
// window of those its kind has: beyond the twelve rows or the lists of 21, or
// a recycler before the last (the one window serves the last).
void NameTheUnshown(const Cct& cct, StatusLines& status, const DeviceRecord& dev, Shown& was) {
    const bool row = cct.PayRowCount > was.rows && cct.PayRowCount <= kSystemPayRows;
    const bool window = cct.OrvexDeviceCount > was.windows;
    was.rows = cct.PayRowCount;
    was.windows = cct.OrvexDeviceCount;
    if (RowKind(dev) && !row) status.notice(" No system pay row for " + Named(dev));
    if (IsOrvexDevice(dev.kind) && !window) status.notice(" No device window for " + Named(dev));
    if (Recycling(dev)) {
        if (was.noteDevice)
            status.notice(" No note payout window for " + Named(*was.noteDevice) +
                          ": it shows the one at address " + std::to_string(dev.address));
        was.noteDevice = &dev;
    }
}

// Names each other process the link found holding the port open, once: it
// may take bytes from the line, and the exchanges then fail for no reason
// the operator could see.
void NameHolders(StatusLines& status, const std::string& portName, const PortOpenFailure& found,
                 std::vector<std::string>& named) {
    for (const std::string& line : PortHolderLines(portName, found)) {
        if (std::find(named.begin(), named.end(), line) != named.end()) continue;
        named.push_back(line);
        status.notice(line);
    }
}

// The system port as the port list names it.
std::string PortName(const PortList& ports, int16_t port) {
    const std::size_t n = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<int16_t>(ports.count, 0)), ports.portNumbers.size());
    for (std::size_t i = 0; i < n; ++i)
        if (ports.portNumbers[i] == port) return ports.names[i];
    return "COM" + std::to_string(port);
}

// Probes and identifies every device of the fresh table; false when an
// identification fails (the later devices are left alone).
bool IdentifyAll(Cct& cct, StatusLines& status, int16_t port) {
    Shown shown;
    for (std::size_t k = 0; k < cct.Devices.size(); ++k) {
        DeviceRecord& dev = cct.Devices[k];
        cct.SystemPort = port;
        PrepareDevice(dev, dev.address, port);
        if (!DetectChecksumMode(cct, dev)) dev.present = false;
        if (dev.present && !IdentifyDevice(cct, dev, static_cast<int16_t>(k))) return false;
        if (IsCoinAcceptor(dev.kind)) cct.CoinAcceptorIndex = static_cast<int16_t>(k);
        status.add(dev.kind + " found at address " + std::to_string(dev.address));
        if (dev.storedBnvCodeRefused)
            status.notice(" No answer under its stored BNV code: it keeps the code it answered");
        if (dev.pinRefused) status.notice(" PIN refused: the stored PIN is not the device's");
        NameTheUnshown(cct, status, dev, shown);
    }
    return true;
}

} // namespace

bool SystemStart(Cct& cct, DiscoveryHost& host) {
    LinkLibrary& link = *cct.env.link;
    StatusLines status(host, *cct.env.op);
    status.first("Checking system for payout devices...");

    link.CloseCCTComPort();
    EnumerateComPorts(cct, cct.ComPorts);
    // A port table file that was not read, or lines of it that were skipped.
    if (cct.env.serialPorts)
        for (const std::string& note : cct.env.serialPorts->TableNotes()) status.notice(note);

    cct.OrvexDeviceCount = 0;
    cct.PayRowCount = 0;
    cct.KavelAddress = 0;
    cct.BillValidatorAddress = 0;
    cct.ConfigAddress = 0;
    cct.OrvexAddress = 0;
    CctCommand poll{};
    CctCommandInfo pollInfo{};
    std::vector<std::string> named; // the lines of the port holders told
    poll.retries = 1;
    poll.replyTimeoutMs = 2000;

    if (cct.ComPorts.count == 0) {
        status.add("\r\nNo serial com ports found on this system!", false);
        host.SetArrowPointer();
        return false;
    }

    for (std::size_t i = 0; i < static_cast<std::size_t>(cct.ComPorts.count); ++i) {
        const std::string& name = cct.ComPorts.names[i];
        const int16_t port = cct.ComPorts.portNumbers[i];
        status.add("Checking port " + name);
        // A port that cannot be opened (no such device, not a serial port, no
        // permission) is named as such, with the reason and what to do; its
        // poll then finds nothing.
        const bool opened = link.OpenCCTComPort(port) == 1;
        const PortOpenFailure found = link.LastOpenFailure();
        if (!opened) {
            status.add("Cannot open port " + name + " for cctalk coms");
            const std::string why = PortOpenFailureLine(found);
            if (!why.empty()) status.add(why);
        }
        NameHolders(status, name, found, named);
        poll.destAddress = 0;
        poll.broadcastPoll = 1;
        poll.txLength = 1;
        poll.txData[0] = cc::AddressPoll.header;
        pollInfo.commandName = cc::AddressPoll.label;
        SendCommand(cct, poll, pollInfo, {.logged = false, .reportsMissingReply = false});
        if (poll.rxLength == 0) {
            status.add("No ccTalk coms found on port " + name);
            link.CloseCCTComPort();
            continue;
        }

        status.add("ccTalk coms found on port " + name, false);
        for (std::size_t k = 0; k < poll.rxLength; ++k) {
            const std::string address = std::to_string(poll.rxData[k]);
            status.add(" Device address " + address);
            if (TimesHeard(pollInfo, poll.rxData[k]) > 1)
                status.notice(" Device address " + address +
                              " answered the address poll more than once: two devices may be "
                              "set to it, and only one is used");
        }
        status.add("Getting system device data...");

        cct.DeviceCount = poll.rxLength;
        cct.Devices.assign(poll.rxLength, DeviceRecord{});
        for (std::size_t k = 0; k < poll.rxLength; ++k) cct.Devices[k].address = poll.rxData[k];
        cct.ConfigurableDevicePresent = false;
        cct.CoinAcceptorIndex = kNoCoinAcceptor;
        if (!IdentifyAll(cct, status, port)) return false;
        LayOutRatesChart(cct); // the hoppers keep these rows until the next start-up
        link.CloseCCTComPort();
        break;
    }

    host.SetArrowPointer();
    host.EnableHopperOptions(cct.ConfigurableDevicePresent);
    if (cct.SystemPort > 0) {
        if (link.OpenCCTComPort(cct.SystemPort) == 1) {
            NameHolders(status, PortName(cct.ComPorts, cct.SystemPort), link.LastOpenFailure(),
                        named);
            return true;
        }
        cct.env.op->showMessage("Cannot open system port " + std::to_string(cct.SystemPort) +
                                    " for cctalk coms",
                                MessageIcon::Exclamation);
        return false;
    }
    cct.env.op->showMessage("No system com port for ccTalk found", MessageIcon::Exclamation);
    return false;
}

} // namespace tellaro
