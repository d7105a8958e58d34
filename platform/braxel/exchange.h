// One ccTalk exchange on an open port: send, strip the echo, take the reply.
#pragma once

#include "framing.h"
#include "port.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace braxel {

inline constexpr uint8_t kHeaderReply = 0;
inline constexpr uint8_t kHeaderNak = 5;
inline constexpr uint8_t kHeaderBusy = 6;

// Bytes of one frame follow each other within this gap; a longer silence
// ends the frame.
inline constexpr std::chrono::milliseconds kInterByteGap{50};

// What a reply must be to count.
struct ReplyRule {
    ChecksumMode mode = ChecksumMode::Simple;
    uint8_t device = 0;              // in 8-bit mode the reply's source
    const uint8_t* bnvKey = nullptr; // set when replies come encrypted
};

struct ExchangeResult {
    bool replied = false;
    Packet reply;                      // plain, after decryption
    std::vector<uint8_t> wire;         // the reply as it came over the line
    std::chrono::milliseconds time{0}; // from the end of sending to the reply
                                       // (or to giving up)
};

// The plain reply in `frame` when it is one: for the host, from the device,
// checksum or CRC right after decryption, an ACK or a NAK. A BUSY device
// has not replied yet.
std::optional<Packet> AcceptReply(std::span<const uint8_t> frame, const ReplyRule& rule);

// Sends `wire` up to `attempts` times, each time waiting `timeout` for a
// reply. The first frame after the echo decides an attempt: a foreign,
// corrupt, partial or BUSY frame ends it without a reply. A failing port
// ends the exchange at once.
ExchangeResult Exchange(SerialPort& port, std::span<const uint8_t> wire, const ReplyRule& rule,
                        int attempts, std::chrono::milliseconds timeout);

// The broadcast address poll: every byte that arrives after the echo is the
// address of a device, in arrival order; `reply.data` and `wire` hold them.
ExchangeResult AddressPoll(SerialPort& port, std::span<const uint8_t> wire,
                           std::chrono::milliseconds timeout);

// Time allowed for writing n bytes: even at 1200 baud a byte takes < 10 ms.
inline Clock::time_point WriteDeadline(std::size_t n) {
    return Clock::now() + std::chrono::seconds(1) + std::chrono::milliseconds(10) * n;
}

} // namespace braxel
