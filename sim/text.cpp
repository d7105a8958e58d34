/*
 * Text helpers that split and parse the simulator's text input. Trim and Words treat space, tab,
 * carriage return and line feed as blanks. ParseNumber accepts only a whole decimal string inside
 * a range, and ParseByte is its 0 to 255 case.
 */
#include "text.h"

#include <charconv>

namespace ccsim {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Words(std::string_view text)
{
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
        // A trailing run of blanks leaves i equal to start, so no empty word is added.
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

std::optional<long> ParseNumber(std::string_view text, long lo, long hi)
{
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12x" stops from_chars at x and " 5" fails outright.
    // Either gives nullopt, as does a value outside lo..hi.
    if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint8_t> ParseByte(std::string_view text)
{
    const auto value = ParseNumber(text, 0, 255);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(*value);
}

} // namespace ccsim
