#include "exchange.h"

#include "incoming.h"

#include <algorithm>

namespace braxel {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

enum class Outcome { Reply, NoReply, PortFailed };

// Reads until the first frame after the echo is complete.
Outcome ReadFrame(SerialPort& port, Incoming& in, Clock::time_point deadline,
                  Clock::time_point& lastByte) {
    std::vector<uint8_t> chunk;
    while (in.Frame().empty()) {
        const auto until =
            in.InProgress() ? std::min(deadline, lastByte + kInterByteGap) : deadline;
        chunk.clear();
        switch (port.Read(chunk, until)) {
        case ReadStatus::Failed: return Outcome::PortFailed;
        case ReadStatus::Timeout:
            return Outcome::NoReply; // the time-out, or a frame that stopped short
        case ReadStatus::Data:
            lastByte = Clock::now();
            in.Add(chunk);
            break;
        }
    }
    return Outcome::Reply;
}

// After a rejected frame: let the rest of whatever the line sends pass, so
// that it does not meet the next attempt.
Outcome Drain(SerialPort& port, Clock::time_point deadline) {
    std::vector<uint8_t> chunk;
    for (;;) {
        chunk.clear();
        const auto status = port.Read(chunk, std::min(deadline, Clock::now() + kInterByteGap));
        if (status != ReadStatus::Data) {
            return status == ReadStatus::Failed ? Outcome::PortFailed : Outcome::NoReply;
        }
    }
}

Outcome Attempt(SerialPort& port, std::span<const uint8_t> wire, const ReplyRule& rule,
                milliseconds timeout, ExchangeResult& result) {
    if (!port.DiscardInput() || !port.Write(wire, WriteDeadline(wire.size()))) {
        return Outcome::PortFailed;
    }
    const auto sent = Clock::now();
    const auto deadline = sent + timeout;
    auto lastByte = sent;
    Incoming in(wire);
    Outcome outcome = ReadFrame(port, in, deadline, lastByte);
    if (outcome == Outcome::Reply) {
        if (auto reply = AcceptReply(in.Frame(), rule)) {
            result.replied = true;
            result.reply = std::move(*reply);
            result.wire.assign(in.Frame().begin(), in.Frame().end());
            result.time = duration_cast<milliseconds>(lastByte - sent);
            return outcome;
        }
        outcome = Drain(port, deadline);
    }
    result.time = duration_cast<milliseconds>(Clock::now() - sent);
    return outcome;
}

} // namespace

std::optional<Packet> AcceptReply(std::span<const uint8_t> frame, const ReplyRule& rule) {
    std::vector<uint8_t> plain(frame.begin(), frame.end());
    if (rule.bnvKey != nullptr) {
        BnvDecrypt(plain, rule.bnvKey);
    }
    Packet packet;
    std::size_t consumed = 0;
    if (ParsePacket(plain, rule.mode, packet, consumed) != ParseStatus::Complete ||
        packet.dest != kHostAddress ||
        (rule.mode == ChecksumMode::Simple && packet.source != rule.device) ||
        (packet.header != kHeaderReply && packet.header != kHeaderNak)) {
        return std::nullopt;
    }
    return packet;
}

ExchangeResult Exchange(SerialPort& port, std::span<const uint8_t> wire, const ReplyRule& rule,
                        int attempts, milliseconds timeout) {
    ExchangeResult result;
    for (int i = 0; i < std::max(attempts, 1); ++i) {
        if (Attempt(port, wire, rule, timeout, result) != Outcome::NoReply) {
            break;
        }
    }
    return result;
}

} // namespace braxel
