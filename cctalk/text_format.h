// Small text conversions shared by the logs and the command procedures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "interfaces.h"

namespace tellaro {

// "2026-12-15 15:12:25": the date and time of the packet log.
std::string GeneralDateTime(const LocalDateTime& t);
// "15:12:25": the time of day of an event block.
std::string TimeOfDay(const LocalDateTime& t);

// An amount in currency units with exactly two decimals, a point and no
// grouping ("####0.00", "#####0.00").
std::string FormatAmount(double units);

// Appends the character whose single-byte (ISO 8859-1) code is `code`,
// encoded as UTF-8.
void AppendSingleByteChar(std::string& out, uint8_t code);
// Each byte as its single-byte character.
std::string BytesToText(std::span<const uint8_t> bytes);
// UTF-8 text as ISO 8859-1, one byte a character; a character beyond that set,
// or a run of bytes that is no UTF-8, becomes one "?".
std::string Latin1FromUtf8(std::string_view text);

} // namespace tellaro
