/*
 * Implements the end-to-end rig. RecordingLink forwards each link call to the bound library and
 * stores the exchange once the call has returned. Console owns the bound libraries, the recorders
 * and the Cct state, wires them into cct.env, and reports library load failures when it is
 * destroyed. Small helpers read back status lines, message texts and the exchanges with one
 * address.
 */
#include "console_rig.h"

#include <gtest/gtest.h>

namespace tellaro::e2e {

namespace {

std::vector<uint8_t> CopyBytes(const PacketCopy& copy) {
    return std::vector<uint8_t>(copy.bytes, copy.bytes + copy.length);
}

} // namespace

int16_t RecordingLink::OpenCCTComPort(int32_t portNumber) {
    opened.push_back(portNumber);
    return real_.OpenCCTComPort(portNumber);
}

// The real call runs first, because responseStatus, nakReceived and the packet copies are read
// from command and info only after it has filled them in.
int32_t RecordingLink::CCTSendPacket(CctCommand& command, CctCommandInfoText& info) {
    const int32_t result = real_.CCTSendPacket(command, info);
    Exchange e;
    e.dest = command.destAddress;
    e.tx.assign(command.txData, command.txData + command.txLength);
    // A null command name is stored as an empty label.
    e.label = info.commandName != nullptr ? info.commandName : "";
    e.checksumType = command.checksumType;
    e.bnvEncryption = command.bnvEncryption;
    e.status = command.responseStatus;
    e.nak = command.nakReceived != 0;
    e.wireSent = CopyBytes(info.packets[kPacketSent]);
    e.wireReceived = CopyBytes(info.packets[kPacketReceived]);
    exchanges.push_back(std::move(e));
    return result;
}

// loadFailures is declared before realLink and des, so it already exists when their load callbacks
// push into it.
Console::Console()
    : realLink(TELLARO_BRAXEL_PATH, [this](const std::string& m) { loadFailures.push_back(m); }),
      des(TELLARO_ZINDEL_PATH, [this](const std::string& m) { loadFailures.push_back(m); }) {
    cct.env.link = &link;
    cct.env.des = &des;
    cct.env.serialPorts = &ports;
    cct.env.settings = &settings;
    cct.env.op = &op;
    cct.env.packetLog = &log;
    cct.env.clock = &clock;
    cct.Defaults = {"123456", "0123456789ABCDEF", "00000000"};
}

// Load failures are turned into test failures only here, after the test's own checks have run.
Console::~Console() {
    link.CloseCCTComPort();
    for (const std::string& failure : loadFailures) {
        ADD_FAILURE() << failure;
    }
}

std::vector<std::string> Console::StatusLines() const {
    std::vector<std::string> lines;
    std::string text = host.status.text();
    // Splits on CRLF. The text after the last CRLF is always added, so empty text yields one empty
    // line.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) {
        lines.push_back(text.substr(0, at));
        text.erase(0, at + 2);
    }
    lines.push_back(text);
    return lines;
}

std::string Console::Messages() const {
    std::string texts;
    for (const test::Message& m : op.messages) {
        texts += m.text + "\n";
    }
    return texts;
}

std::vector<Exchange> Console::ExchangesWith(uint8_t address) const {
    std::vector<Exchange> with;
    for (const Exchange& e : link.exchanges) {
        if (e.dest == address) {
            with.push_back(e);
        }
    }
    return with;
}

// Goes through realLink directly, so this poll is not added to link.exchanges. It returns true
// only when the result is kReplyReceived.
bool Console::Answers(uint8_t address) {
    CctCommand cmd{};
    CctCommandInfoText info{};
    cmd.baudRate = 9600;
    cmd.replyTimeoutMs = 500;
    cmd.destAddress = address;
    cmd.retries = 1;
    cmd.txLength = 1;
    cmd.txData[0] = 254;
    info.commandName = "cc_SIMPLE_POLL";
    return realLink.CCTSendPacket(cmd, info) == kReplyReceived;
}

std::string PortTable(const std::string& com1Path, const std::string& com3Path) {
    return "\\Device\\Serial0 COM1 " + com1Path + "\n\\Device\\VCP0 COM3 " + com3Path + "\n";
}

} // namespace tellaro::e2e
