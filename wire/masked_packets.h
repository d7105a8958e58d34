// The commands whose bytes are never written in the clear, in the packet log
// or in the link trace: those whose data is a PIN or a key, and those whose
// reply carries the device's keys. Both the command layer and the link
// library include this from here, so that the two cannot differ.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tellaro::masked {

// The sent data is a PIN or a key: PIN entry (218), a new PIN (219), the DES
// key switch (110) and the BNV code switch (137).
inline constexpr std::array<uint8_t, 4> kSentDataHeaders{218, 219, 110, 137};

// The reply carries keys: encryption support (111, in trusted mode the
// device's BNV code and DES key) and the cipher key request (160).
inline constexpr std::array<uint8_t, 2> kReplyHeaders{111, 160};

// The note recycler's cipher request shares its header with the float
// command, so it is known by its label.
inline constexpr std::string_view kReplyCommand = "cc_CC4_REQUEST_CIPHER";

constexpr bool MasksSentData(uint8_t header) {
    return std::ranges::find(kSentDataHeaders, header) != kSentDataHeaders.end();
}

constexpr bool MasksReply(uint8_t header, std::string_view commandName) {
    return std::ranges::find(kReplyHeaders, header) != kReplyHeaders.end() ||
           commandName == kReplyCommand;
}

} // namespace tellaro::masked
