// What the line gives back after a packet was sent: first, on a single-wire
// bus, the sent bytes themselves (the local echo), then the reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace braxel {

class Incoming {
public:
    explicit Incoming(std::span<const uint8_t> sent) : sent_(sent) {}

    void Add(std::span<const uint8_t> bytes);

    // Ends the wait for an echo that never completed: what came is reply.
    void GiveUpEcho();

    // Bytes after the echo, or all bytes when the line does not echo.
    std::span<const uint8_t> Reply() const;

    // The echo has started and is not complete yet.
    bool EchoArriving() const { return !echoDecided_ && !bytes_.empty(); }

    // While the echo is arriving: how many of its bytes are still to come.
    std::size_t EchoBytesDue() const {
        return EchoArriving() && sent_.size() > bytes_.size() ? sent_.size() - bytes_.size() : 0;
    }

    // Every byte that came, the echo's too.
    std::size_t Received() const { return bytes_.size(); }

private:
    std::span<const uint8_t> sent_;
    std::vector<uint8_t> bytes_;
    bool echoDecided_ = false;
    std::size_t echoLength_ = 0;
};

} // namespace braxel
