// Small text helpers for the bus file and the fault texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ccsim {

std::string_view Trim(std::string_view text);

// The blank-separated words of `text`.
std::vector<std::string_view> Words(std::string_view text);

// A decimal whole number in [lo, hi], or nothing.
std::optional<long> ParseNumber(std::string_view text, long lo, long hi);

// A byte in decimal, or nothing.
std::optional<uint8_t> ParseByte(std::string_view text);

// Exactly `count` bytes in decimal, separated by blanks (e.g. "1 4 6"), or
// nothing: the one reader of every key whose value is a few bytes.
std::optional<std::vector<uint8_t>> ParseBytes(std::string_view text, std::size_t count);

// The parts of `text` between the separators, empty ones included.
std::vector<std::string_view> Split(std::string_view text, char separator);

// The value of one hexadecimal digit, or nothing.
std::optional<uint8_t> HexDigit(char c);

// Exactly `count` hexadecimal digits, one value a digit, or nothing.
std::optional<std::vector<uint8_t>> ParseHexDigits(std::string_view text, std::size_t count);

} // namespace ccsim
