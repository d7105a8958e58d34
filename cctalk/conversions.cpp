/*
 * Text and number helpers for the command procedures. CopyStringToBytes, CharCount and CharSlice
 * step through text one UTF-8 character at a time with NextChar. LeadingNumber parses entry-box
 * text, RandomInRange draws without modulo bias from cct.env.random, and Shift gives defined
 * results for any shift count or sign.
 */
#include "conversions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tellaro {
namespace {

// Decodes one UTF-8 character at text[i], advancing i; malformed input gives
// one U+FFFD per byte.
char32_t NextChar(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<uint8_t>(text[i++]);
    if (b0 < 0x80) return b0;
    // Lead bytes from 0xC0 take one continuation byte, from 0xE0 two, from 0xF0 three; a stray
    // continuation byte (0x80 to 0xBF) gets -1.
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) > text.size()) return U'\uFFFD';
    // The mask keeps the lead byte's payload bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = b0 & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        const auto b = static_cast<uint8_t>(text[i]);
        if ((b & 0xC0) != 0x80) return U'\uFFFD';
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

} // namespace

void CopyStringToBytes(std::string_view text, std::span<uint8_t> bytes, int16_t start) {
    if (start < 0) return;
    std::size_t pos = static_cast<std::size_t>(start);
    // pos advances once per character, not per byte, so two-byte "é" fills one output byte, 0xE9.
    for (std::size_t i = 0; i < text.size(); ++pos) {
        const char32_t c = NextChar(text, i);
        if (pos >= bytes.size()) break;
        bytes[pos] = c <= 0xFF ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?');
    }
}

std::size_t CharCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) NextChar(text, i);
    return n;
}

std::string CharSlice(std::string_view text, std::size_t start, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < start && i < text.size(); ++k) NextChar(text, i);
    const std::size_t from = i;
    for (std::size_t k = 0; k < count && i < text.size(); ++k) NextChar(text, i);
    // Returns the original UTF-8 bytes between the two character positions; a start past the end
    // gives an empty text.
    return std::string(text.substr(from, i - from));
}

double LeadingNumber(std::string_view text) {
    // Blanks are skipped anywhere inside the number, as the entry boxes do.
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\t') clean.push_back(c);
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < clean.size() && clean[i] >= '0' && clean[i] <= '9') ++i;
        return i - start;
    };
    if (i < clean.size() && (clean[i] == '+' || clean[i] == '-')) ++i;
    // The digits before and after the point are counted together, so "-.5" is read as -0.5, while
    // "." alone gives n = 0 and returns 0.
    std::size_t n = digits();
    if (i < clean.size() && clean[i] == '.') {
        ++i;
        n += digits();
    }
    if (n == 0) return 0;
    std::size_t end = i;
    if (i < clean.size() && (clean[i] == 'e' || clean[i] == 'E')) {
        ++i;
        if (i < clean.size() && (clean[i] == '+' || clean[i] == '-')) ++i;
        // An exponent counts only with digits: "12.5e" stops before the e and gives 12.5.
        if (digits() > 0) end = i;
    }
    // from_chars does not follow the locale: the point is always the separator.
    const char* first = clean.data();
    // from_chars rejects a leading '+', so it is stepped over.
    if (*first == '+') ++first;
    double v = 0;
    const auto r = std::from_chars(first, clean.data() + end, v);
    // Out-of-range input such as "1e999" fails in from_chars or gives infinity, and both give 0.
    return r.ec == std::errc() && std::isfinite(v) ? v : 0;
}

double WholeNumber(double value) { return std::nearbyint(value); }

int32_t RandomInRange(Cct& cct, int32_t lo, int32_t hi) {
    if (hi <= 0) return lo;
    const auto range = static_cast<uint32_t>(hi);
    // Reject the top values that would bias the remainder.
    const uint32_t limit =
        std::numeric_limits<uint32_t>::max() - std::numeric_limits<uint32_t>::max() % range;
    uint32_t r;
    do {
        std::array<uint8_t, 4> b{};
        cct.env.random->fill(b);
        r = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
    } while (r >= limit);
    return static_cast<int32_t>(static_cast<int64_t>(lo) + r % range);
}

int32_t Shift(int32_t value, int32_t bits, bool left) {
    if (bits < 0) {
        // The most negative count cannot be negated, so it is answered here instead of recursing.
        if (bits == std::numeric_limits<int32_t>::min()) return left ? value : 0;
        return Shift(value, -bits, !left);
    }
    if (left) {
        if (bits >= 32) return 0;
        // Going through uint32 keeps the shift defined: 200 << 24 is 0xC8000000, which reads back
        // as -939524096.
        return static_cast<int32_t>(static_cast<uint32_t>(value) << bits);
    }
    if (bits >= 32) return 0;
    // Division truncates towards zero: -5 shifted right 1 gives -2, not the -3 of an arithmetic
    // shift.
    return static_cast<int32_t>(static_cast<int64_t>(value) / (int64_t{1} << bits));
}

} // namespace tellaro
