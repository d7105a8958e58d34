// Conversions the command procedures share.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "state.h"

namespace tellaro {

// Stores the single-byte code of each character of `text` at bytes[start + i].
// Characters that would fall outside `bytes` are not written; a character
// without a single-byte code is stored as '?'.
void CopyStringToBytes(std::string_view text, std::span<uint8_t> bytes, int16_t start);

// A reply text holds one character a reply byte (written as UTF-8, so a byte
// of 128 or more takes two bytes of the text): ids are counted and cut by
// character. CharSlice gives at most `count` characters from character
// `start` (from 0).
std::size_t CharCount(std::string_view text);
std::string CharSlice(std::string_view text, std::size_t start,
                      std::size_t count = std::string_view::npos);

// The leading decimal number of a text: blanks skipped, an optional sign,
// digits with a point as decimal separator, an optional exponent; reading
// stops at the first other character; 0 when the text has no number.
double LeadingNumber(std::string_view text);

// The nearest whole number, halves going to the even neighbour.
double WholeNumber(double value);

// A value in lo .. lo + hi - 1, drawn from the unpredictable random source;
// lo when hi is 0 or less.
int32_t RandomInRange(Cct& cct, int32_t lo, int32_t hi);

// left: value x 2^bits; the bit pattern of the product is kept as a signed
// 32-bit number, so a byte of 128 or more shifted by 24 gives its two's
// complement value (bits of 32 or more give 0). Not left: value / 2^bits with
// the fraction dropped towards zero. Negative bits shift the other way.
int32_t Shift(int32_t value, int32_t bits, bool left);
inline int32_t LShift(int32_t value, int32_t bits) { return Shift(value, bits, true); }
inline int32_t RShift(int32_t value, int32_t bits) { return Shift(value, bits, false); }

} // namespace tellaro
