/*
 * Reads the keys that fill config.orvex for the two Orvex kinds, each through a setter in the
 * kOrvexKeys table, which OrvexKindKeys hands to kind_keys.cpp to walk after its own table.
 * ParseChannels, ParseKavelOptions and ParseStatusEntry are declared in the header as well. The
 * status parser checks each entry's data against the layout orvex::LayoutOf gives for its code,
 * reading numbers and currencies with ReadAmounts.
 */
#include "orvex_keys.h"

#include "sim/devices/orvex_config.h"
#include "sim/devices/orvex_status.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace ccsim {

namespace {

constexpr long kMaxValue = 2147483647; // what the console's 32-bit values hold
constexpr std::size_t kMaxText = 255;
// The most interface codes the interfaces key takes.
constexpr std::size_t kMaxInterfaces = 8;

// Most keys here apply to both Orvex kinds; only channels is limited to the Orvex hopper.
constexpr std::string_view kOrvexKinds[] = {kinds::OrvexHopper, kinds::OrvexPayout};
constexpr std::string_view kOrvexHopperKinds[] = {kinds::OrvexHopper};

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

template <typename T, std::size_t N>
std::optional<T> Named(const std::pair<std::string_view, T> (&names)[N], std::string_view word) {
    for (const auto& [name, value] : names) {
        if (word == name) {
            return value;
        }
    }
    return std::nullopt;
}

bool IsCurrency(std::string_view text) {
    // A currency here must be three letters, because ReadAmounts uses this test to tell currency
    // fields from number fields: "EUR" is a currency, "100" is not.
    return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isalpha(static_cast<unsigned char>(c)) != 0;
           });
}

// Writes only the Orvex device's security. The hopper's setter for the same key name writes
// config.hopper.security, and SetKindKey runs both.
bool SetSecurity(DeviceConfig& config, std::string_view value, std::string& error) {
    static constexpr std::pair<std::string_view, PayoutSecurity> kLevels[] = {
        {"none", PayoutSecurity::None},   {"level1", PayoutSecurity::Level1},
        {"ztr11", PayoutSecurity::Ztr11}, {"ztr12", PayoutSecurity::Ztr12},
        {"des", PayoutSecurity::Des},
    };
    const auto level = Named(kLevels, value);
    if (!level) {
        return Fail(error, "needs none, level1, ztr11, ztr12 or des");
    }
    config.orvex.security = *level;
    return true;
}

// The key text as the console's settings hold it: its last pair is key byte 0.
bool SetDesKey(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto digits = ParseHexDigits(value, 16);
    if (!digits) {
        return Fail(error, "needs sixteen hexadecimal digits");
    }
    auto& key = config.orvex.desKey;
    // Same digit order as the hopper and bill validator key, but only config.orvex.desKey is
    // filled: "0123456789ABCDEF" gives byte 0 = 0xEF and byte 1 = 0xCD.
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>((*digits)[14 - 2 * i] << 4 | (*digits)[15 - 2 * i]);
    }
    return true;
}

bool SetInterfaces(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto words = Words(value);
    auto& list = config.orvex.setup.interfaces;
    // The word count is checked first. Words are then added to the list left by earlier lines of
    // the key, and duplicates are looked for among those too.
    if (words.empty() || words.size() > kMaxInterfaces) {
        return Fail(error, "needs one to eight interface codes of three letters, e.g. CCT CC2");
    }
    for (std::string_view word : words) {
        if (word.size() != 3) {
            return Fail(error, "needs one to eight interface codes of three letters, e.g. CCT CC2");
        }
        if (std::find(list.begin(), list.end(), word) != list.end()) {
            return Fail(error, "gives " + std::string(word) + " twice");
        }
        list.emplace_back(word);
    }
    return true;
}

bool SetStatus(DeviceConfig& config, std::string_view value, std::string& error) {
    for (std::string_view word : Words(value)) {
        // ParseStatusEntry writes its own message into error, so a failure passes straight on.
        // Entries keep the order they were written in.
        auto entry = ParseStatusEntry(word, error);
        if (!entry) {
            return false;
        }
        config.orvex.setup.status.push_back(std::move(*entry));
    }
    return true;
}

bool SetBarcode(DeviceConfig& config, std::string_view value, std::string& error) {
    // The value is stored as it comes as the ticket text; it must hold 1 to kMaxText characters.
    if (value.empty() || value.size() > kMaxText) {
        return Fail(error, "needs the ticket's text, 1 to 255 characters");
    }
    config.orvex.setup.ticket = std::string(value);
    return true;
}

bool SetPayoutFault(DeviceConfig& config, std::string_view value, std::string& error) {
    static constexpr std::pair<std::string_view, uint8_t> kFaults[] = {
        {"lid_open", 5}, {"jammed", 6}, {"calibration_error", 7}};
    // Only these names are accepted, each mapped to its byte; any other word, numbers included, is
    // refused.
    const auto fault = Named(kFaults, value);
    if (!fault) {
        return Fail(error, "needs lid_open, jammed or calibration_error");
    }
    config.orvex.setup.payoutFault = *fault;
    return true;
}

bool SetLowLevel(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto level = ParseNumber(value, 0, 65535);
    if (!level) {
        return Fail(error, "needs a number from 0 to 65535");
    }
    config.orvex.setup.lowLevel = static_cast<uint16_t>(*level);
    return true;
}

// "on" is trusted mode 1; a number gives the mode byte itself.
bool SetTrustedMode(DeviceConfig& config, std::string_view value, std::string& error) {
    // "on" stores 1, "off" stores 0 and "5" stores 5; "256" fails the byte range.
    const auto mode = value == "on"    ? std::optional<uint8_t>(1)
                      : value == "off" ? std::optional<uint8_t>(0)
                                       : ParseByte(value);
    if (!mode) {
        return Fail(error, "needs on, off or a number from 0 to 255");
    }
    config.orvex.setup.trustedMode = *mode;
    return true;
}

bool SetConfigBlock(DeviceConfig& config, std::string_view value, std::string& error) {
    static constexpr std::pair<std::string_view, orvex::ConfigLayout> kLayouts[] = {
        {"options", orvex::ConfigLayout::Options},
        {"channels", orvex::ConfigLayout::Channels},
        {"kavel", orvex::ConfigLayout::Kavel},
    };
    const auto layout = Named(kLayouts, value);
    if (!layout) {
        return Fail(error, "needs options, channels or kavel");
    }
    config.orvex.setup.configLayout = *layout;
    return true;
}

} // namespace

bool ParseChannels(std::string_view value, std::vector<orvex::HopperChannel>& all,
                   std::string& error) {
    // Each word gives one channel: "EU:100:0:3:64" adds id EU, value 100, state 0, address 3 and
    // options 64. The id must be two characters, and the numbers are read only when there are five
    // fields.
    for (std::string_view word : Words(value)) {
        const auto f = Split(word, ':');
        const bool five = f.size() == 5;
        const auto amount = five ? ParseNumber(f[1], 0, kMaxValue) : std::nullopt;
        const auto state = five ? ParseByte(f[2]) : std::nullopt;
        const auto address = five ? ParseByte(f[3]) : std::nullopt;
        const auto options = five ? ParseByte(f[4]) : std::nullopt;
        if (!amount || !state || !address || !options || f[0].size() != 2) {
            return Fail(error, "needs entries id:value:state:address:options, e.g. "
                               "EU:100:0:3:64, not '" +
                                   std::string(word) + "'");
        }
        all.push_back(
            {std::string(f[0]), static_cast<uint32_t>(*amount), *state, *address, *options});
    }
    // Counted after appending, so channels already in `all` from an earlier line count toward
    // orvex::kMaxChannels.
    if (all.size() > orvex::kMaxChannels) {
        return Fail(error, "holds at most 16 channels");
    }
    return true;
}

bool ParseKavelOptions(std::string_view value, orvex::KavelOptions& kavel, std::string& error) {
    const auto f = Split(value, ':');
    const bool four = f.size() == 4;
    // Note 0 to 16, value 0 to 65535, address and options one byte each: "3:500:7:68" gives note
    // 3, value 500, address 7 and options 68. The first member of the result is set to true.
    const auto note = four ? ParseNumber(f[0], 0, 16) : std::nullopt;
    const auto amount = four ? ParseNumber(f[1], 0, 65535) : std::nullopt;
    const auto address = four ? ParseByte(f[2]) : std::nullopt;
    const auto options = four ? ParseByte(f[3]) : std::nullopt;
    if (!note || !amount || !address || !options) {
        return Fail(error, "needs note:value:address:options, e.g. 3:500:7:68");
    }
    kavel = {true, static_cast<uint8_t>(*note), static_cast<uint16_t>(*amount), *address, *options};
    return true;
}

namespace {

bool SetChannels(DeviceConfig& config, std::string_view value, std::string& error) {
    return ParseChannels(value, config.orvex.setup.channels, error);
}

bool SetKavelOptions(DeviceConfig& config, std::string_view value, std::string& error) {
    return ParseKavelOptions(value, config.orvex.setup.kavel, error);
}

// Names here may repeat names from kind_keys.cpp. SetKindKey runs every entry of a name, so each
// kind gets its own copy of the value.
constexpr KindKey kOrvexKeys[] = {
    {"security", kOrvexKinds, SetSecurity},
    {"des_key", kOrvexKinds, SetDesKey},
    {"interfaces", kOrvexKinds, SetInterfaces},
    {"status", kOrvexKinds, SetStatus},
    {"barcode", kOrvexKinds, SetBarcode},
    {"payout_fault", kOrvexKinds, SetPayoutFault},
    {"low_level", kOrvexKinds, SetLowLevel},
    {"trusted_mode", kOrvexKinds, SetTrustedMode},
    {"config_block", kOrvexKinds, SetConfigBlock},
    {"channels", kOrvexHopperKinds, SetChannels},
    {"kavel_options", kOrvexKinds, SetKavelOptions},
};

// Numbers make amounts (two numbers each for part amounts); a currency
// names the currency of the amount before it.
bool ReadAmounts(std::span<const std::string_view> fields, bool parts,
                 std::vector<orvex::Amount>& out) {
    // True while the last amount still waits for its requested part.
    bool requestedNext = false;
    for (std::string_view f : fields) {
        if (IsCurrency(f)) {
            // A currency must follow a complete amount that has none yet. So "EUR:100",
            // "100:EUR:GBP" and, with parts, "100:EUR:250" all fail.
            if (out.empty() || requestedNext || !out.back().currency.empty()) {
                return false;
            }
            out.back().currency = std::string(f);
            continue;
        }
        const auto n = ParseNumber(f, 0, kMaxValue);
        if (!n) {
            return false;
        }
        if (requestedNext) {
            out.back().requested = static_cast<uint32_t>(*n);
        } else {
            out.push_back({static_cast<uint32_t>(*n), 0, {}});
        }
        // With parts, numbers alternate: "100:250" makes one amount 100 with requested 250, and
        // the flag turns back to false. Without parts the flag stays false, and every number
        // starts a new amount.
        requestedNext = parts && !requestedNext;
    }
    // A part amount missing its second number, as "100" with parts, fails. An empty field list
    // succeeds with no amounts.
    return !requestedNext;
}

} // namespace

std::span<const KindKey> OrvexKindKeys() { return kOrvexKeys; }

std::optional<orvex::StatusEntry> ParseStatusEntry(std::string_view word, std::string& error) {
    const auto fields = Split(word, ':');
    // The code is read before its layout is known, so a code outside 0..255 fails first.
    const auto c = ParseByte(fields[0]);
    if (!c) {
        Fail(error, "needs entries code[:data], codes 0 to 255, not '" + std::string(word) + "'");
        return std::nullopt;
    }
    orvex::StatusEntry entry{*c, {}, 0};
    const std::span<const std::string_view> data(fields.begin() + 1, fields.end());
    bool fits = false;
    // The layout decides the data. None takes nothing. Byte takes exactly one byte, and Value
    // exactly one amount with an optional currency. Amounts takes any number of amounts, none
    // included, and PartAmounts takes number pairs. If code 2's layout is Amounts,
    // "2:100:EUR:50:GBP" gives 100 EUR and 50 GBP.
    switch (orvex::LayoutOf(*c)) {
    case orvex::Layout::None: fits = data.empty(); break;
    case orvex::Layout::Byte: {
        const auto b = data.size() == 1 ? ParseByte(data[0]) : std::nullopt;
        // byte stays 0 when no valid byte is given; the entry is then refused below anyway.
        entry.byte = b.value_or(0);
        fits = b.has_value();
        break;
    }
    case orvex::Layout::Value:
        fits = ReadAmounts(data, false, entry.amounts) && entry.amounts.size() == 1;
        break;
    case orvex::Layout::Amounts: fits = ReadAmounts(data, false, entry.amounts); break;
    case orvex::Layout::PartAmounts: fits = ReadAmounts(data, true, entry.amounts); break;
    }
    if (!fits) {
        Fail(error, "code " + std::to_string(*c) + " does not take the data of '" +
                        std::string(word) + "'");
        return std::nullopt;
    }
    return entry;
}

} // namespace ccsim
