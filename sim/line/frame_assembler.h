// Cuts the byte stream from the host into whole packets, as a device on the
// bus does: the length byte (plain even under BNV encryption) gives each
// packet's size, and a pause longer than a packet may hold abandons the
// packet begun.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace ccsim {

class FrameAssembler {
public:
    using Clock = std::chrono::steady_clock;

    // Longest pause between two bytes of one packet.
    static constexpr std::chrono::milliseconds kMaxGap{50};

    // The packets completed by `bytes`, which arrived at `now`.
    std::vector<std::vector<uint8_t>> Push(std::span<const uint8_t> bytes, Clock::time_point now);

private:
    std::vector<uint8_t> pending_;
    Clock::time_point lastByte_{};
};

} // namespace ccsim
