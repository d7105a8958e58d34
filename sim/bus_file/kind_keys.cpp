/*
 * Reads the kind-specific keys of a [device] section into a DeviceConfig. Each key is a KindKey
 * entry pairing a name, the kinds it applies to and a setter. ForEachKindKey walks this file's
 * table, then the Orvex table, then the channel table. SetKindKey runs every entry with the given
 * name whatever the section's kind, so one key may fill several kinds' data. The kind is checked
 * only once the whole section is read, by MisplacedKindKey, because keys may come in any order.
 * Setters parse with the helpers of text.h and report through Fail; SetKindKey puts the key name
 * before the message.
 */
#include "kind_keys.h"

#include "channel_keys.h"
#include "orvex_keys.h"
#include "state_keys.h"
#include "text.h"

#include <algorithm>
#include <span>
#include <utility>

namespace ccsim {

namespace {

constexpr std::size_t kMaxText = 255;         // a reply holds at most 255 data bytes
constexpr long kMaxValue = 2147483647;        // what the console's 32-bit values hold
constexpr std::size_t kMaxDenominations = 36; // 1 + 7 x 36 bytes: the largest setup reply
constexpr std::size_t kMonetaryIdLength = 9;

using Setter = bool (*)(DeviceConfig& config, std::string_view value, std::string& error);

// "a:b:c" with exactly `count` fields.
std::optional<std::vector<std::string_view>> Fields(std::string_view word, std::size_t count) {
    // A wrong count returns nothing, so callers test the result before indexing: "EU:100" asked
    // for three fields fails instead of reading a field that is not there.
    auto fields = Split(word, ':');
    if (fields.size() != count) {
        return std::nullopt;
    }
    return fields;
}

std::optional<uint8_t> Position(std::string_view text) {
    // The number comes back only when it lies in 1..kPositions, so the cast to a byte cannot
    // truncate; 0 or a number past kPositions gives nothing.
    const auto n = ParseNumber(text, 1, kPositions);
    return n ? std::optional<uint8_t>(static_cast<uint8_t>(*n)) : std::nullopt;
}

// Three characters (an entry of a list has no blanks).
bool IsCurrency(std::string_view text) { return text.size() == 3; }

// Stores the message and returns false, so each setter can report and fail in one return
// statement.
bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// Entries "position:id", positions 1 to 16, each at most once.
bool SetPositionIds(PositionIds& ids, std::string_view value, std::string& error) {
    // Positions already in ids from an earlier line of the same key count too, so a duplicate is
    // caught across lines. An entry like "3:" with an empty id is refused. Example: "1:EU100A
    // 3:EU200A" sets positions 1 and 3.
    for (std::string_view word : Words(value)) {
        const auto f = Fields(word, 2);
        const auto position = f ? Position((*f)[0]) : std::nullopt;
        if (!position || (*f)[1].empty()) {
            return Fail(error, "needs entries position:id with positions 1 to 16, not '" +
                                   std::string(word) + "'");
        }
        // emplace does not overwrite: for a position already held it reports false, and the old id
        // stays.
        if (!ids.emplace(*position, std::string((*f)[1])).second) {
            return Fail(error, "gives position " + std::to_string(*position) + " twice");
        }
    }
    return true;
}

bool SetCoin(DeviceConfig& config, std::string_view value, std::string& error) {
    // Exactly one word of 1 to kMaxText characters: "EU100A EU200A" fails as two words.
    if (value.empty() || Words(value).size() != 1 || value.size() > kMaxText) {
        return Fail(error, "needs one coin id, e.g. EU100A");
    }
    config.hopper.coin = std::string(value);
    return true;
}

bool SetRate(DeviceConfig& config, std::string_view value, std::string& error) {
    // The rate is stored in 16 bits, so the range is checked before the cast.
    const auto rate = ParseNumber(value, 0, 65535);
    if (!rate) {
        return Fail(error, "needs a number from 0 to 65535");
    }
    config.hopper.detectionRate = static_cast<uint16_t>(*rate);
    return true;
}

bool SetCoins(DeviceConfig& config, std::string_view value, std::string& error) {
    return SetPositionIds(config.coinAcceptor.coins, value, error);
}

bool SetBills(DeviceConfig& config, std::string_view value, std::string& error) {
    return SetPositionIds(config.billValidator.bills, value, error);
}

bool SetScaling(DeviceConfig& config, std::string_view value, std::string& error) {
    // The numbers are read only when there are three fields. Country must be two characters,
    // factor must fit 16 bits, and decimals must fit one byte. EU:100:2 gives country EU, factor
    // 100 and 2 decimals.
    const auto f = Fields(value, 3);
    const auto factor = f ? ParseNumber((*f)[1], 0, 65535) : std::nullopt;
    const auto decimals = f ? ParseByte((*f)[2]) : std::nullopt;
    if (!factor || !decimals || (*f)[0].size() != 2) {
        return Fail(error, "needs country:factor:decimals, e.g. EU:100:2");
    }
    config.billValidator.scaling =
        CountryScaling{std::string((*f)[0]), static_cast<uint16_t>(*factor), *decimals};
    return true;
}

bool SetEncryptionLevel(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto level = ParseByte(value);
    if (!level) {
        return Fail(error, "needs a byte, e.g. 101 for DES");
    }
    config.billValidator.encryptionLevel = *level;
    return true;
}

// The key text as the console's settings hold it: its last pair is key byte 0.
// Hoppers and bill validators both keep one; the device reads its own kind's.
bool SetDesKey(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto digits = ParseHexDigits(value, 16);
    if (!digits) {
        return Fail(error, "needs sixteen hexadecimal digits");
    }
    auto& key = config.billValidator.desKey;
    // Each digit is taken as its value, and byte i joins digits 14-2i and 15-2i. So
    // "0123456789ABCDEF" gives byte 0 = 0xEF and byte 1 = 0xCD.
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>((*digits)[14 - 2 * i] << 4 | (*digits)[15 - 2 * i]);
    }
    config.hopper.desKey = key;
    return true;
}

bool SetMonetaryIds(DeviceConfig& config, std::string_view value, std::string& error) {
    auto& ids = config.billValidator.monetaryIds;
    // Each entry is position:id:power. "3:ABCDEFGHI:2" gives position 3, that nine-character id
    // and power 2. Positions from earlier lines of the key count for duplicates.
    for (std::string_view word : Words(value)) {
        const auto f = Fields(word, 3);
        const auto position = f ? Position((*f)[0]) : std::nullopt;
        const auto power = f ? ParseNumber((*f)[2], 0, 9) : std::nullopt;
        if (!position || !power || (*f)[1].size() != kMonetaryIdLength) {
            return Fail(error, "needs entries position:id:power with positions 1 to 16, "
                               "ids of nine characters and powers 0 to 9, not '" +
                                   std::string(word) + "'");
        }
        const MonetaryId id{std::string((*f)[1]), static_cast<uint8_t>(*power)};
        if (!ids.emplace(*position, id).second) {
            return Fail(error, "gives position " + std::to_string(*position) + " twice");
        }
    }
    return true;
}

bool SetRecyclerVersion(DeviceConfig& config, std::string_view value, std::string& error) {
    // Any length up to kMaxText is accepted, the empty value included.
    if (value.size() > kMaxText) {
        return Fail(error, "longer than 255 characters");
    }
    config.billValidator.recyclerVersion = std::string(value);
    return true;
}

// A number in [0, hi], or "nak" for a request the device refuses.
struct NumberOrNak {
    // True for the word "nak"; value then stays 0 and is not used.
    bool nak = false;
    long value = 0;
};

// Nothing for text that is neither "nak" nor a number in 0..hi. On nak, callers leave the matching
// optional field unset.
std::optional<NumberOrNak> ReadNumberOrNak(std::string_view text, long hi) {
    if (text == "nak") {
        return NumberOrNak{true, 0};
    }
    const auto n = ParseNumber(text, 0, hi);
    return n ? std::optional<NumberOrNak>(NumberOrNak{false, *n}) : std::nullopt;
}

std::optional<Denomination> ReadDenomination(std::string_view word) {
    // The route names map to route bytes 0 and 1. The word "nak" is accepted separately below and
    // leaves the route unset.
    static constexpr std::pair<std::string_view, uint8_t> kRoutes[] = {{"payout", 0},
                                                                       {"cashbox", 1}};
    const auto f = Fields(word, 4);
    // Here a currency is checked only for having three characters, not for being letters.
    if (!f || !IsCurrency((*f)[1])) {
        return std::nullopt;
    }
    const auto value = ParseNumber((*f)[0], 1, kMaxValue);
    const auto level = ReadNumberOrNak((*f)[3], 65535);
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [&](const auto& r) { return r.first == (*f)[2]; });
    // "500:EUR:payout:20" gives value 500, currency EUR, route 0 and level 20. "500:EUR:nak:nak"
    // leaves route and level empty. A value of 0, or a route other than payout, cashbox or nak,
    // fails.
    if (!value || !level || (route == std::end(kRoutes) && (*f)[2] != "nak")) {
        return std::nullopt;
    }
    Denomination d{static_cast<uint32_t>(*value), std::string((*f)[1]), std::nullopt, std::nullopt};
    if (route != std::end(kRoutes)) {
        d.route = route->second;
    }
    if (!level->nak) {
        d.level = static_cast<uint16_t>(level->value);
    }
    return d;
}

bool SetDenominations(DeviceConfig& config, std::string_view value, std::string& error) {
    auto& all = config.orvex.denominations;
    // Entries are added to those of earlier lines of the key. Duplicates are judged by value and
    // currency together, so 500:EUR and 500:GBP may both appear.
    for (std::string_view word : Words(value)) {
        const auto d = ReadDenomination(word);
        if (!d) {
            return Fail(error, "needs entries value:currency:route:level, e.g. 500:EUR:payout:20 "
                               "(route payout, cashbox or nak; level 0 to 65535 or nak), not '" +
                                   std::string(word) + "'");
        }
        const bool twice = std::any_of(all.begin(), all.end(), [&](const Denomination& o) {
            return o.value == d->value && o.currency == d->currency;
        });
        if (twice) {
            return Fail(error, "gives " + std::to_string(d->value) + " " + d->currency + " twice");
        }
        all.push_back(*d);
    }
    // Tested once, after every word is appended, so the count includes this line's entries and
    // earlier ones.
    if (all.size() > kMaxDenominations) {
        return Fail(error, "holds at most 36 entries (a setup reply holds 255 bytes)");
    }
    return true;
}

bool SetMinPayouts(DeviceConfig& config, std::string_view value, std::string& error) {
    auto& all = config.orvex.minPayouts;
    // Each currency may appear once across all lines of the key. EUR:500 stores 500; EUR:nak
    // stores the currency with no value.
    for (std::string_view word : Words(value)) {
        const auto f = Fields(word, 2);
        const auto amount =
            f && IsCurrency((*f)[0]) ? ReadNumberOrNak((*f)[1], kMaxValue) : std::nullopt;
        if (!amount) {
            return Fail(error, "needs entries currency:value or currency:nak, e.g. EUR:500, "
                               "not '" +
                                   std::string(word) + "'");
        }
        const std::string currency((*f)[0]);
        if (std::any_of(all.begin(), all.end(),
                        [&](const MinPayout& m) { return m.currency == currency; })) {
            return Fail(error, "gives " + currency + " twice");
        }
        MinPayout entry{currency, std::nullopt};
        if (!amount->nak) {
            entry.value = static_cast<uint32_t>(amount->value);
        }
        all.push_back(entry);
    }
    return true;
}

// The PIN text as the console's settings hold it; the host sends its last
// pair first.
bool SetPin(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto digits = ParseHexDigits(value, 8);
    if (!digits) {
        return Fail(error, "needs eight hexadecimal digits");
    }
    std::array<uint8_t, 4> pin{};
    // Byte k joins digits 6-2k and 7-2k, so "12345678" gives pin bytes 0x78, 0x56, 0x34 and 0x12
    // in that order.
    for (std::size_t k = 0; k < pin.size(); ++k) {
        pin[k] = static_cast<uint8_t>((*digits)[6 - 2 * k] << 4 | (*digits)[7 - 2 * k]);
    }
    config.orvex.pin = pin;
    return true;
}

bool SetPayoutOptions(DeviceConfig& config, std::string_view value, std::string& error) {
    auto& options = config.orvex.payoutOptions;
    // Reads options.size() bytes, and the copy fills the whole array: "3 0" stores 3 then 0.
    const auto bytes = ParseBytes(value, options.size());
    if (!bytes) {
        return Fail(error, "needs two bytes, e.g. 3 0");
    }
    std::copy(bytes->begin(), bytes->end(), options.begin());
    return true;
}

// Kind lists for the tables below. Kavel modules take the hopper keys as well.
constexpr std::string_view kHopperKinds[] = {kinds::Hopper, kinds::Kavel};
constexpr std::string_view kCoinAcceptorKinds[] = {kinds::CoinAcceptor};
constexpr std::string_view kBillValidatorKinds[] = {kinds::BillValidator};
constexpr std::string_view kDesKeyKinds[] = {kinds::Hopper, kinds::Kavel, kinds::BillValidator};
// The two kinds that keep an event buffer.
constexpr std::string_view kBufferKinds[] = {kinds::CoinAcceptor, kinds::BillValidator};
constexpr std::string_view kOrvexKinds[] = {kinds::OrvexHopper, kinds::OrvexPayout};
constexpr std::string_view kOrvexHopperKinds[] = {kinds::OrvexHopper};

// A name may also appear in the Orvex table (security, des_key and interfaces do), each entry
// writing a different kind's data. SetKindKey runs all of them.
constexpr KindKey kKindKeys[] = {
    {"coin", kHopperKinds, SetCoin},
    {"rate", kHopperKinds, SetRate},
    {"security", kHopperKinds, SetSecurity},
    {"level", kHopperKinds, SetLevel},
    {"coins", kCoinAcceptorKinds, SetCoins},
    {"coin_events", kCoinAcceptorKinds, SetCoinEvents},
    {"coin_schedule", kCoinAcceptorKinds, SetCoinSchedule},
    {"bill_events", kBillValidatorKinds, SetBillEvents},
    {"event_counter", kBufferKinds, SetEventCounter},
    {"bills", kBillValidatorKinds, SetBills},
    {"scaling", kBillValidatorKinds, SetScaling},
    {"encryption_level", kBillValidatorKinds, SetEncryptionLevel},
    {"des_key", kDesKeyKinds, SetDesKey},
    {"monetary_ids", kBillValidatorKinds, SetMonetaryIds},
    {"recycler_version", kBillValidatorKinds, SetRecyclerVersion},
    {"recycler_notes", kBillValidatorKinds, SetRecyclerNotes},
    {"stored_channel", kBillValidatorKinds, SetStoredChannel},
    {"interfaces", kBillValidatorKinds, SetInterfaces},
    {"denominations", kOrvexKinds, SetDenominations},
    {"min_payouts", kOrvexKinds, SetMinPayouts},
    {"pin", kOrvexKinds, SetPin},
    {"payout_options", kOrvexHopperKinds, SetPayoutOptions},
};

// Every kind key: this file's, the Orvex devices' own (orvex_keys.cpp) and
// those of channel tables and Kavel modules (channel_keys.cpp).
template <typename Act>
void ForEachKindKey(Act act) {
    // This order decides which setter runs first under SetKindKey.
    for (const KindKey& entry : kKindKeys) {
        act(entry);
    }
    for (const KindKey& entry : OrvexKindKeys()) {
        act(entry);
    }
    for (const KindKey& entry : ChannelKindKeys()) {
        act(entry);
    }
}

bool KeyFits(std::string_view key, const std::string& kind) {
    bool fits = false;
    // True if any entry of that name lists the kind. des_key fits a bill validator through this
    // file's entry, though the Orvex entry does not list it.
    ForEachKindKey([&](const KindKey& entry) {
        fits = fits || (entry.key == key && std::find(entry.kinds.begin(), entry.kinds.end(),
                                                      kind) != entry.kinds.end());
    });
    return fits;
}

} // namespace

KeyResult SetKindKey(DeviceConfig& config, std::string_view key, std::string_view value,
                     std::string& error) {
    KeyResult result = KeyResult::Unknown;
    // Every entry with the name runs, whatever the section's kind, because the kind is checked
    // only at the end of the section. After a BadValue the remaining entries are skipped, so that
    // error stays. error is rewritten on each run as the key followed by the setter's reason,
    // which is empty on success. Unknown means no table holds the name.
    ForEachKindKey([&](const KindKey& entry) {
        if (entry.key != key || result == KeyResult::BadValue) {
            return;
        }
        std::string why;
        const bool set = entry.set(config, value, why);
        error = std::string(key) + " " + why;
        // With two entries of one name, the first succeeding and the second failing, the result is
        // BadValue.
        result = set ? KeyResult::Set : KeyResult::BadValue;
    });
    return result;
}

std::optional<std::pair<int, std::string>> MisplacedKindKey(const DeviceDraft& draft) {
    std::optional<std::pair<int, std::string>> first;
    ForEachKindKey([&](const KindKey& entry) {
        const auto given = draft.keys.find(entry.key);
        if (given == draft.keys.end() || KeyFits(entry.key, draft.config.kind) ||
            (first && first->first < given->second)) {
            return;
        }
        first = std::pair(given->second, "'" + std::string(entry.key) +
                                             "' does not apply to kind " + draft.config.kind);
    });
    return first;
}

} // namespace ccsim
