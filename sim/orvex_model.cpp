// An Orvex hopper or payout: data storage, the PIN, the denomination setup
// in its single- and multi-currency forms, the route, level and minimum
// payout of each denomination or currency, and the requests of its own
// kind (the hopper's payout options, the payout's header 153).
//
// The single-currency requests see the currency of the first denomination
// and the denominations in it; the multi-currency ones see every
// denomination. A denomination or currency the device does not have, and
// every request the bus file marks "nak", get a NAK.
#include "device.h"
#include "kind_models.h"

#include <algorithm>

namespace ccsim {

namespace {

constexpr uint8_t kDataStorage = 216;
constexpr uint8_t kEnterPin = 218;
constexpr uint8_t kSetup = 28;
constexpr uint8_t kSetupMC = 46;
constexpr uint8_t kRoute = 21;
constexpr uint8_t kRouteMC = 38;
constexpr uint8_t kLevel = 26;
constexpr uint8_t kLevelMC = 42;
constexpr uint8_t kMinPayout = 25;
constexpr uint8_t kMinPayoutMC = 41;
constexpr uint8_t kPayoutOptions = 31;
constexpr uint8_t kPayoutMode = 153;
constexpr uint8_t kPayoutModeQuery = 255;

constexpr std::size_t kValueBytes = 4;
constexpr std::size_t kCurrencyBytes = 3;

void AppendValue(std::vector<uint8_t>& out, uint32_t value)
{
    for (std::size_t k = 0; k < kValueBytes; ++k) {
        out.push_back(static_cast<uint8_t>(value >> (8 * k) & 0xFF));
    }
}

// Three letters; a shorter code is padded with zero bytes.
void AppendCurrency(std::vector<uint8_t>& out, const std::string& currency)
{
    for (std::size_t k = 0; k < kCurrencyBytes; ++k) {
        out.push_back(k < currency.size() ? static_cast<uint8_t>(currency[k]) : uint8_t{0});
    }
}

uint32_t ValueAt(std::span<const uint8_t> data)
{
    uint32_t value = 0;
    for (std::size_t k = 0; k < kValueBytes; ++k) {
        value |= uint32_t{data[k]} << (8 * k);
    }
    return value;
}

std::string CurrencyAt(std::span<const uint8_t> data, std::size_t at)
{
    return std::string(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + kCurrencyBytes));
}

class OrvexModel : public KindModel {
public:
    OrvexModel(OrvexData data, bool hopper) : data_(std::move(data)), hopper_(hopper) {}

    void AddCommands(CommandTable& table) override
    {
        using Data = std::span<const uint8_t>;
        // No data storage: memory type 0, no blocks to read or write.
        table.Add(kDataStorage, Sized(0, [](Device&, Data) { return DataReply({0, 0, 0, 0, 0}); }));
        table.Add(kEnterPin, Sized(4, [this](Device&, Data d) { return EnterPin(d); }));
        table.Add(kSetup, Sized(0, [this](Device&, Data) { return Setup(); }));
        table.Add(kSetupMC, Sized(0, [this](Device&, Data) { return SetupMC(); }));
        table.Add(kRoute, Sized(kValueBytes, [this](Device&, Data d) {
                      return RouteOf(Find(ValueAt(d), FirstCurrency()));
                  }));
        table.Add(kRouteMC, Sized(kValueBytes + kCurrencyBytes, [this](Device&, Data d) {
                      return RouteOf(Find(ValueAt(d), CurrencyAt(d, kValueBytes)));
                  }));
        table.Add(kLevel, Sized(kValueBytes, [this](Device&, Data d) {
                      return LevelOf(Find(ValueAt(d), FirstCurrency()));
                  }));
        table.Add(kLevelMC, Sized(kValueBytes + kCurrencyBytes, [this](Device&, Data d) {
                      return LevelOf(Find(ValueAt(d), CurrencyAt(d, kValueBytes)));
                  }));
        table.Add(kMinPayout,
                  Sized(0, [this](Device&, Data) { return MinPayoutOf(FirstCurrency()); }));
        table.Add(kMinPayoutMC, Sized(kCurrencyBytes, [this](Device&, Data d) {
                      return MinPayoutOf(CurrencyAt(d, 0));
                  }));
        if (hopper_) {
            table.Add(kPayoutOptions, Sized(0, [this](Device&, Data) {
                          return DataReply({data_.payoutOptions[0], data_.payoutOptions[1]});
                      }));
        } else {
            table.Add(kPayoutMode, Sized(1, [](Device&, Data d) -> std::optional<Reply> {
                          if (d[0] != kPayoutModeQuery) {
                              return std::nullopt;
                          }
                          return Ack();
                      }));
        }
    }

private:
    std::string FirstCurrency() const
    {
        return data_.denominations.empty() ? std::string() : data_.denominations[0].currency;
    }

    const Denomination* Find(uint32_t value, const std::string& currency) const
    {
        const auto& all = data_.denominations;
        const auto found = std::find_if(all.begin(), all.end(), [&](const Denomination& d) {
            return d.value == value && d.currency == currency;
        });
        return found == all.end() ? nullptr : &*found;
    }

    // A wrong PIN is refused with a NAK; a device without a PIN takes any.
    std::optional<Reply> EnterPin(std::span<const uint8_t> pin) const
    {
        if (data_.pin && !std::equal(pin.begin(), pin.end(), data_.pin->begin())) {
            return Nak();
        }
        return Ack();
    }

    // The currency, the count, then each value.
    std::optional<Reply> Setup() const
    {
        const std::string currency = FirstCurrency();
        std::vector<uint8_t> out;
        AppendCurrency(out, currency);
        out.push_back(0);
        for (const Denomination& d : data_.denominations) {
            if (d.currency == currency) {
                AppendValue(out, d.value);
                ++out[kCurrencyBytes];
            }
        }
        return DataReply(std::move(out));
    }

    // The count, then each value and its currency.
    std::optional<Reply> SetupMC() const
    {
        std::vector<uint8_t> out{static_cast<uint8_t>(data_.denominations.size())};
        for (const Denomination& d : data_.denominations) {
            AppendValue(out, d.value);
            AppendCurrency(out, d.currency);
        }
        return DataReply(std::move(out));
    }

    static std::optional<Reply> RouteOf(const Denomination* d)
    {
        if (d == nullptr || !d->route) {
            return Nak();
        }
        return DataReply({*d->route});
    }

    // The level, least significant byte first.
    static std::optional<Reply> LevelOf(const Denomination* d)
    {
        if (d == nullptr || !d->level) {
            return Nak();
        }
        return DataReply({static_cast<uint8_t>(*d->level & 0xFF),
                          static_cast<uint8_t>(*d->level >> 8)});
    }

    // Four bytes, least significant first.
    std::optional<Reply> MinPayoutOf(const std::string& currency) const
    {
        const auto& all = data_.minPayouts;
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const MinPayout& m) { return m.currency == currency; });
        if (found == all.end() || !found->value) {
            return Nak();
        }
        std::vector<uint8_t> out;
        AppendValue(out, *found->value);
        return DataReply(std::move(out));
    }

    OrvexData data_;
    bool hopper_;
};

} // namespace

std::unique_ptr<KindModel> MakeOrvexModel(const DeviceConfig& config)
{
    return std::make_unique<OrvexModel>(config.orvex, config.kind == kinds::OrvexHopper);
}

} // namespace ccsim
