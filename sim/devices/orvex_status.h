// The status list an Orvex device answers the status request with: codes
// 0..53, each followed by the data of its layout, in the single-currency form
// (header 29) or the multi-currency form (header 47).
#pragma once

#include "orvex_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ccsim::orvex {

// The codes the device produces itself.
namespace code {
inline constexpr uint8_t Idle = 0;
inline constexpr uint8_t Dispensing = 1;
inline constexpr uint8_t Dispensed = 2;
inline constexpr uint8_t Low = 3;
inline constexpr uint8_t Empty = 4;
inline constexpr uint8_t Halted = 6;
inline constexpr uint8_t Floating = 7;
inline constexpr uint8_t Floated = 8;
inline constexpr uint8_t IncompletePayout = 10;
inline constexpr uint8_t IncompleteFloat = 11;
inline constexpr uint8_t Emptying = 14;
inline constexpr uint8_t Emptied = 15;
inline constexpr uint8_t Disabled = 17;
inline constexpr uint8_t DeviceReset = 19;
inline constexpr uint8_t BarcodeEscrow = 52;
inline constexpr uint8_t BarcodeStacked = 53;
inline constexpr uint8_t Last = 53;
} // namespace code

// The data after a code. Single currency: Value and Amounts are 4 bytes
// (the value), PartAmounts 8 (paid, requested). Multi-currency: Value adds
// the 3 currency letters; Amounts and PartAmounts are a count n, then n
// entries of (value, currency) or (paid, requested, currency).
enum class Layout : uint8_t { None, Value, Amounts, PartAmounts, Byte };

// Codes above 53 carry no data.
Layout LayoutOf(uint8_t code);

// Appends the entry in the layout of its code. The single-currency form has
// room for one amount: the first (0 when there is none). An empty currency
// is written as `defaultCurrency`.
void AppendStatus(std::vector<uint8_t>& out, const StatusEntry& entry, bool multiCurrency,
                  const std::string& defaultCurrency);

std::vector<uint8_t> StatusList(std::span<const StatusEntry> entries, bool multiCurrency,
                                const std::string& defaultCurrency);

} // namespace ccsim::orvex
