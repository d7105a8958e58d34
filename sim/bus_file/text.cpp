/*
 * Splits and trims bus-file text, and turns words into bounded decimal numbers, bytes and
 * hexadecimal digit values. Each parser returns nothing rather than a partial result when any part
 * fails. ParseBytes builds on Words and ParseByte, ParseByte on ParseNumber, and ParseHexDigits on
 * HexDigit. The returned string_views point into the caller's text, so that text must outlive
 * them.
 */
#include "text.h"

#include <charconv>

namespace ccsim {

namespace {

// Only space, tab, carriage return and newline count as blanks, so other control characters stay
// inside a word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        // Trailing blanks leave start equal to i, and this check keeps that empty word out: "  1
        // 4 " gives "1" and "4".
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

std::optional<long> ParseNumber(std::string_view text, long lo, long hi) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars takes a leading minus but no plus sign or blank, so "+5" and " 5" fail; ptr !=
    // end rejects trailing text such as "12x", and ec catches values too big for long.
    if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint8_t> ParseByte(std::string_view text) {
    const auto value = ParseNumber(text, 0, 255);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(*value);
}

std::optional<std::vector<uint8_t>> ParseBytes(std::string_view text, std::size_t count) {
    const auto words = Words(text);
    if (words.size() != count) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (std::string_view word : words) {
        const auto byte = ParseByte(word);
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(*byte);
    }
    return bytes;
}

// "a,,b" gives "a", "", "b"; a trailing separator adds a final empty part, and empty text gives
// one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint8_t>(c - '0');
    }
    // Setting bit 0x20 folds 'A'..'F' to lower case: 'C' (0x43) becomes 'c' (0x63), value 12.
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'f') {
        return static_cast<uint8_t>(lower - 'a' + 10);
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> ParseHexDigits(std::string_view text, std::size_t count) {
    if (text.size() != count) {
        return std::nullopt;
    }
    std::vector<uint8_t> digits;
    for (char c : text) {
        const auto digit = HexDigit(c);
        if (!digit) {
            return std::nullopt;
        }
        digits.push_back(*digit);
    }
    return digits;
}

} // namespace ccsim
