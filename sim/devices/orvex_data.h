// What an Orvex device starts with beyond its denominations: status codes to
// report, a barcode ticket in escrow, its configuration blocks and the
// interfaces it offers. The bus file fills it (orvex_keys.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ccsim::orvex {

// An amount in a status entry: a value in hundredths, the value that was
// asked for (part amounts only) and the currency; an empty currency is the
// device's first.
struct Amount {
    uint32_t value = 0;
    uint32_t requested = 0;
    std::string currency;
    friend bool operator==(const Amount&, const Amount&) = default;
};

// One status code and its data: amounts for the codes that carry values,
// a byte for the codes that carry one (orvex_status.h says which).
struct StatusEntry {
    uint8_t code = 0;
    std::vector<Amount> amounts;
    uint8_t byte = 0;
    friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
};

// Which configuration block the configuration read answers with.
enum class ConfigLayout : uint8_t { Options, Channels, Kavel };

// One channel of an Orvex hopper's channel table.
struct HopperChannel {
    std::string id; // two characters
    uint32_t value = 0;
    uint8_t state = 0; // 0 a virtual hopper, else to the cashbox
    uint8_t address = 0;
    uint8_t options = 0;
};

// The options a Kavel unit stores; until stored, a read shows none.
struct KavelOptions {
    bool stored = false;
    uint8_t noteStored = 0;
    uint16_t value = 0;
    uint8_t address = 0;
    uint8_t options = 0;
};

inline constexpr std::size_t kOptionsBlockSize = 64;
using OptionsBlock = std::array<uint8_t, kOptionsBlockSize>;

struct Setup {
    std::vector<StatusEntry> status;          // reported once each, from the first status request
    std::optional<std::string> ticket;        // a barcode ticket in escrow at start
    std::optional<uint8_t> payoutFault;       // every payout refused with this reason
    uint16_t lowLevel = 5;                    // fewer pieces left of a denomination paid: LOW
    uint8_t trustedMode = 0;                  // not 0: the encryption support shows the keys
    std::vector<std::string> interfaces;      // offered; empty: the current one alone
    std::optional<ConfigLayout> configLayout; // none: Kavel for KV1 or CC1, else Options
    std::vector<HopperChannel> channels;
    KavelOptions kavel;
};

} // namespace ccsim::orvex
