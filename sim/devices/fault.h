// Faults a simulated device can be told to show instead of a clean reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ccsim {

enum class FaultKind : uint8_t {
    Silence,         // no reply at all
    Nak,             // a NAK (header 5) instead of the reply
    Busy,            // a BUSY (header 6) instead of the reply
    Delay,           // the reply, `delayMs` late
    CorruptChecksum, // the reply with its last byte (checksum or CRC high) spoiled
    WrongSource,     // 8-bit mode: the reply names another device as its source
    Partial,         // only the first bytes of the reply
    Garbage,         // stray bytes on the line, then the reply
    CorruptData,     // the reply framed intact around a spoiled first data byte
    Paced,           // the reply a byte at a time, `delayMs` between two bytes
};

struct Fault {
    FaultKind kind = FaultKind::Silence;
    int delayMs = 0;              // Delay: how late; Paced: the time between bytes
    std::size_t keepBytes = 0;    // Partial: bytes sent; 0 = all but the last
    std::vector<uint8_t> garbage; // Garbage: the stray bytes
    int times = 0;                // 0 = every time; N = the next N replies only
};

// Reads the text form used by bus files: a fault name, its arguments and an
// optional "for N", e.g. "busy for 2", "delay 300", "partial 3",
// "garbage 0 255 85", "paced 20". On failure returns nothing and says why in `error`.
std::optional<Fault> ParseFault(std::string_view text, std::string& error);

} // namespace ccsim
