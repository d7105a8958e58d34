// Finding a device's reply among the bytes the line gives back after the
// echo. Pure functions on byte spans, standard library only.
#pragma once

#include "framing.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace braxel {

inline constexpr uint8_t kHeaderReply = 0;
inline constexpr uint8_t kHeaderNak = 5;
inline constexpr uint8_t kHeaderBusy = 6;

// What a reply must be to count.
struct ReplyRule {
    ChecksumMode mode = ChecksumMode::Simple;
    uint8_t device = 0;              // in 8-bit mode the reply's source
    const uint8_t* bnvKey = nullptr; // set when replies come encrypted
    // Told of each frame to the host that is skipped, and why (for the link
    // trace); null when nobody listens.
    void (*skipped)(std::span<const uint8_t> frame, std::string_view why) = nullptr;
};

struct ReplyScan {
    enum class Found {
        None,  // no reply (yet)
        Reply, // `packet` is the reply: an ACK, a reply with data or a NAK
        Busy   // the device answered BUSY: it has not replied
    };
    Found found = Found::None;
    Packet packet;          // plain, after decryption
    std::size_t start = 0;  // where the frame found starts
    std::size_t length = 0; // and its length
    // Where a scan after more bytes goes on: the first frame to the host that
    // is still arriving, or the end of the bytes.
    std::size_t resume = 0;
    // A whole frame to the host was judged and is not the reply (corrupt,
    // another device's, not a reply header).
    bool rejected = false;
};

// Looks for the device's frame to the host, from `from` on. Stray bytes
// before it (noise, a byte equal to the host's address, a frame cut short,
// another device's frame, a corrupt one) are skipped: every place that holds
// the host's address is tried in turn, earliest first. A frame still short
// of its announced length waits for its bytes, so that nothing inside it is
// taken for the reply, unless `ended`: the line went quiet past the
// inter-byte gap, no more of it comes, and it is skipped too. Scanning again
// from `resume` after more bytes came judges nothing twice.
ReplyScan FindReply(std::span<const uint8_t> bytes, const ReplyRule& rule, bool ended,
                    std::size_t from = 0);

} // namespace braxel
