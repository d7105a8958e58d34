/*
 * Implements the soak rig's recorders and its console wiring. CountingLink passes each exchange to
 * the real link library and tallies sends, unlogged requests, unanswered requests and NAKs.
 * CountingList, CountingOperator and CountingBox count what the console writes to them. Console
 * points the command layer's environment at these recorders when constructed, Start brings the
 * system up and binds the display sinks, and the destructor turns library load failures into test
 * failures. ResidentKiB reads the process's resident memory for the soak measurement.
 */
#include "soak_rig.h"

#include "cctalk/constants.h"
#include "cctalk/polling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>

namespace tellaro::soak {

int32_t CountingLink::CCTSendPacket(CctCommand& command, CctCommandInfoText& info) {
    // The real call runs first, so the responseStatus and nakReceived read below are those of this
    // exchange.
    const int32_t result = real_.CCTSendPacket(command, info);
    const uint8_t header = command.txData[0];
    ++sends;
    const bool addressPoll = header == 253 && command.broadcastPoll != 0;
    const bool levelRequest = header == 37 && command.txLength == 1;
    if (addressPoll || levelRequest) {
        ++unlogged;
    }
    // The address poll gathers single bytes and never has a reply status.
    if (!addressPoll && command.responseStatus != kReplyReceived) {
        ++unanswered;
    }
    if (command.nakReceived != 0) {
        ++naks;
    }
    if (onExchange) {
        onExchange(command);
    }
    return result;
}

void CountingList::clear() {
    ++clears;
    lines_.clear();
}

void CountingList::addLine(std::string_view line) {
    ++added;
    lines_.emplace_back(line);
    mostLines = std::max(mostLines, lines_.size());
    constexpr std::string_view kFirst = "Packet# ";
    if (line.substr(0, kFirst.size()) != kFirst) {
        return;
    }
    const std::string_view digits = line.substr(kFirst.size());
    long number = 0;
    // from_chars stops at the first non-digit, so 'Packet# 42 ...' gives 42, and with no digits
    // the number stays 0. With lastPacket 41, a 42 is no break, while a 44 counts one and becomes
    // the new lastPacket.
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (number != lastPacket + 1) {
        ++numberBreaks;
    }
    lastPacket = number;
}

void CountingOperator::showMessage(std::string_view text, MessageIcon) {
    ++messages;
    if (firstMessages.size() < 8) {
        firstMessages.emplace_back(text);
    }
}

Answer CountingOperator::askYesNoCancel(std::string_view text, MessageIcon icon) {
    showMessage(text, icon);
    return Answer::Yes;
}

void CountingBox::appendText(std::string_view text) {
    ++blocks;
    last = text;
}

// Each bound library reports load problems into loadFailures, which is declared before the
// libraries and so already exists when they call back.
Console::Console()
    : realLink(TELLARO_BRAXEL_PATH, [this](const std::string& m) { loadFailures.push_back(m); }),
      ciphers(TELLARO_FENNICK_PATH, [this](const std::string& m) { loadFailures.push_back(m); }),
      des(TELLARO_ZINDEL_PATH, [this](const std::string& m) { loadFailures.push_back(m); }) {
    // The environment gets the counting link rather than realLink, so every exchange is tallied.
    cct.env.link = &link;
    cct.env.ciphers = &ciphers;
    cct.env.des = &des;
    cct.env.serialPorts = &ports;
    cct.env.settings = &settings;
    cct.env.op = &op;
    cct.env.packetLog = &log;
    cct.env.clock = &clock;
    cct.env.random = &random;
    cct.Defaults = {"123456", "0123456789ABCDEF", "00000000"};
}

// Load failures are reported here so that a test fails even if it never checks them.
Console::~Console() {
    link.CloseCCTComPort();
    for (const std::string& failure : loadFailures) {
        ADD_FAILURE() << failure;
    }
}

bool Console::Start() {
    if (!SystemStart(cct, host_)) {
        return false;
    }
    BindSinks();
    // The system pay window's load reads its rows once before any Run: the
    // first read of a buffer only takes the device's counter.
    for (int16_t r = 0; r < cct.PayRowCount; ++r)
        if (DeviceRecord* d = DeviceAt(cct, cct.PayRowDevice[static_cast<std::size_t>(r)]))
            PollDevice(cct, *d);
    return true;
}

void Console::BindSinks() {
    auto label = [] { return std::make_shared<test::RecordingLabel>(); };
    // boxes is rebuilt in the order of cct.Devices, keeping boxes[i] on device i.
    boxes.clear();
    for (DeviceRecord& dev : cct.Devices) {
        dev.statusLabel = label();
        dev.eventLabel = label();
        dev.levelLabel = label();
        dev.payEventLabel = label();
        for (LabelPtr& counter : dev.counterLabels) {
            counter = label();
        }
        boxes.push_back(std::make_shared<CountingBox>());
        dev.eventBox = boxes.back();
    }
    cct.CreditLabel = label();
    cct.ValuePaidLabel = label();
    cct.CreditTimeLabel = label();
}

std::string Console::Messages() const {
    std::string texts;
    for (const std::string& m : op.firstMessages) {
        texts += m + "\n";
    }
    return texts;
}

// Reads a token at a time; after a key that does not match, the rest of its line is skipped.
// Returns 0 if the file is missing or has no VmRSS line.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

} // namespace tellaro::soak
