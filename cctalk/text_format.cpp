/*
 * Formats dates, times and amounts as fixed-width text, and converts between single-byte ISO
 * 8859-1 codes and UTF-8. AppendSingleByteChar and BytesToText turn bytes into UTF-8, and
 * Latin1FromUtf8 turns UTF-8 back into bytes. Text that passes through BytesToText and then
 * Latin1FromUtf8 comes back unchanged.
 */
#include "text_format.h"

#include <algorithm>
#include <cstdio>

namespace tellaro {

std::string GeneralDateTime(const LocalDateTime& t) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::string TimeOfDay(const LocalDateTime& t) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

std::string FormatAmount(double units) {
    char buf[64];
    // Always gives two decimals, so 5 becomes "5.00".
    std::snprintf(buf, sizeof buf, "%.2f", units);
    return buf;
}

void AppendSingleByteChar(std::string& out, uint8_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
        return;
    }
    // Codes 0x80 to 0xFF take two bytes. The lead byte 0xC2 or 0xC3 comes from the top two bits
    // and the second byte from the low six bits, so 0xE9 gives 0xC3 0xA9.
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

std::string BytesToText(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (uint8_t b : bytes) AppendSingleByteChar(text, b);
    return text;
}

std::string Latin1FromUtf8(std::string_view text) {
    // Most lines are plain ASCII, which is the same in both.
    const auto plain = std::find_if(text.begin(), text.end(),
                                    [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
    // Copies the plain ASCII prefix in one step, so the loop starts at the first byte of 0x80 or
    // above.
    std::string out(text.begin(), plain);
    out.reserve(text.size());
    for (auto i = static_cast<std::size_t>(plain - text.begin()); i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        // Two bytes hold U+0080 to U+07FF: of these, U+00FF at most fits.
        const bool pair = (b == 0xC2 || b == 0xC3) && i + 1 < text.size() &&
                          (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80;
        if (pair) {
            // Worked example: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9, while a 0xC2 lead gives
            // values from 0x80 to 0xBF.
            out.push_back(
                static_cast<char>(((b & 0x03) << 6) | (static_cast<uint8_t>(text[i + 1]) & 0x3F)));
            ++i;
            continue;
        }
        // Each of these gives one "?": a stray continuation byte, a lead byte of 0xC4 or above, or
        // a 0xC2/0xC3 with no continuation after it.
        out.push_back('?');
        // The rest of a longer character is skipped with its lead byte.
        while (i + 1 < text.size() && (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return out;
}

} // namespace tellaro
