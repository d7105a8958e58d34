#include "command.h"

#include "exchange.h"
#include "framing.h"
#include "holders.h"
#include "trace.h"
#include "wire/masked_packets.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace braxel {

namespace {

using std::chrono::milliseconds;

int16_t ClampMs(milliseconds time) {
    return static_cast<int16_t>(
        std::clamp<milliseconds::rep>(time.count(), 0, std::numeric_limits<int16_t>::max()));
}

void Copy(tellaro::PacketCopy& copy, std::span<const uint8_t> bytes) {
    const std::size_t n = std::min(bytes.size(), sizeof copy.bytes);
    copy.length = static_cast<uint8_t>(n);
    std::fill(std::begin(copy.bytes), std::end(copy.bytes), uint8_t{0});
    std::copy_n(bytes.begin(), n, copy.bytes);
}

ExchangeResult Run(SerialPort& port, const tellaro::CctCommand& command,
                   std::span<const uint8_t> wire, ChecksumMode mode) {
    const milliseconds timeout(std::max<int32_t>(command.replyTimeoutMs, 0));
    if (command.broadcastPoll == 1) {
        return AddressPoll(port, wire, timeout);
    }
    const ReplyRule rule{mode, command.destAddress,
                         command.bnvEncryption == 1 ? command.bnvKey : nullptr};
    return Exchange(port, wire, rule, command.retries, timeout);
}

// The trace masks what the packet log masks: the bytes of a PIN or a key
// both ways (the line echoes them), or the reply that carries keys.
trace::Secrets SecretsOf(const tellaro::CctCommand& command,
                         const tellaro::CctCommandInfoText* info) {
    const uint8_t header = command.txLength > 0 ? command.txData[0] : 0;
    const std::string_view name =
        info != nullptr && info->commandName != nullptr ? info->commandName : "";
    return trace::Secrets(tellaro::masked::MasksSentData(header),
                          tellaro::masked::MasksReply(header, name));
}

// Bytes another reader took during the exchange are told, and what they
// may have cost.
void TraceTakenBytes(std::size_t takenReads, bool replied) {
    std::string line = std::to_string(takenReads) + (takenReads == 1 ? " read" : " reads") +
                       " of this exchange lost bytes to another process reading the line";
    if (!replied) line += ": the reply may have come only in part";
    trace::Line(line);
}

// A reader that takes bytes from the line mostly goes unseen: the bytes are
// just gone. After an exchange without a reply, the other processes that
// hold the line open are named as what may have taken it, and what did come
// of the last attempt after the echo is told as a reply in part.
void TraceOtherReaders(const SerialPort& port, std::span<const uint8_t> wire) {
    const std::vector<Holder> holders = OtherHolders(port.Path());
    if (holders.empty()) return;
    auto came = port.ReceivedThisAttempt();
    const auto echo = std::mismatch(came.begin(), came.end(), wire.begin(), wire.end()).first;
    const auto after = static_cast<std::size_t>(came.end() - echo);
    if (after > 0) {
        trace::Line(std::to_string(after) + (after == 1 ? " byte" : " bytes") +
                    " came but no whole reply: " + Named(holders) +
                    " has this line open and may have taken the rest");
    } else {
        trace::Line("no reply while " + Named(holders) +
                    " has this line open: it may have taken the reply");
    }
}

} // namespace

void ClearReply(tellaro::CctCommand& command) {
    command.responseStatus = tellaro::kNoReply;
    command.rxLength = 0;
    std::memset(command.rxData, 0, sizeof command.rxData);
    command.nakReceived = 0;
}

void SendCommandRecord(SerialPort& port, tellaro::CctCommand& command,
                       tellaro::CctCommandInfoText* info) {
    ClearReply(command);
    if (info != nullptr) {
        for (auto& copy : info->packets) {
            copy.timeMs = 0;
            Copy(copy, {});
        }
    }
    const std::span<const uint8_t> plain(command.txData, command.txLength);
    const ChecksumMode mode =
        command.checksumType == 1 ? ChecksumMode::Crc16 : ChecksumMode::Simple;
    std::vector<uint8_t> wire = BuildPacket(command.destAddress, kHostAddress, plain, mode);
    if (wire.empty()) {
        return;
    }
    if (command.bnvEncryption == 1) {
        BnvEncrypt(wire, command.bnvKey);
    }
    if (info != nullptr) {
        Copy(info->packets[tellaro::kPacketPlainTx], plain);
        Copy(info->packets[tellaro::kPacketSent], wire);
    }
    const int32_t baudRate = command.baudRate == 0 ? kDefaultBaudRate : command.baudRate;
    if (!port.IsOpen() || !port.SetBaudRate(baudRate)) {
        return;
    }

    const std::size_t takenBefore = port.TakenReads();
    const ExchangeResult result = [&] {
        const trace::Secrets secrets = SecretsOf(command, info);
        return Run(port, command, wire, mode);
    }();
    if (trace::On() && port.TakenReads() > takenBefore) {
        TraceTakenBytes(port.TakenReads() - takenBefore, result.replied);
    }
    if (trace::On() && !result.replied) {
        TraceOtherReaders(port, wire);
    }
    if (info != nullptr) {
        info->packets[tellaro::kPacketReceived].timeMs = ClampMs(result.time);
    }
    if (!result.replied) {
        return;
    }
    const auto& data = result.reply.data;
    command.responseStatus = tellaro::kReplyReceived;
    command.rxLength = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), command.rxData);
    command.nakReceived = result.reply.header == kHeaderNak ? 1 : 0;
    if (info != nullptr) {
        Copy(info->packets[tellaro::kPacketReceived], result.wire);
        Copy(info->packets[tellaro::kPacketPlainRx], data);
    }
}

} // namespace braxel
