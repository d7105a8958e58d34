// One ccTalk exchange on an open port: send, strip the echo, take the reply.
#pragma once

#include "framing.h"
#include "port.h"
#include "reply.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace braxel {

// Bytes of one frame follow each other within this gap; a longer silence
// ends the frame.
inline constexpr std::chrono::milliseconds kInterByteGap{50};

struct ExchangeResult {
    bool replied = false;
    Packet reply;                      // plain, after decryption
    std::vector<uint8_t> wire;         // the reply as it came over the line
    std::chrono::milliseconds time{0}; // from the end of sending to the reply
                                       // (or to giving up)
};

// Sends `wire` up to `attempts` times, each time waiting `timeout` for the
// first byte of a reply; a reply that began in time is read to its end while
// its bytes come no more than the inter-byte gap apart, however long that
// takes. Stray bytes before the reply are skipped. A BUSY answer, or a
// silence after a whole frame that is not the reply, ends the attempt
// without a reply; a failing port ends the exchange.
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
