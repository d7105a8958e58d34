#include "command.h"

#include "exchange.h"
#include "framing.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

    const ExchangeResult result = Run(port, command, wire, mode);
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
