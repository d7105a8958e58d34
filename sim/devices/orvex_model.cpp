// An Orvex hopper or payout: data storage, the PIN (entered and replaced),
// the denomination setup in its single- and multi-currency forms, the route,
// level and minimum payout of each denomination or currency, the requests of
// its own kind (the hopper's payout options, written and read back, the
// payout's header 153), and what it does while it runs: payouts and floats
// over a few status requests, empty, reset, stop, recalibration, enable and
// inhibit, barcode tickets, the status list and the encrypted status, key
// changes, configuration blocks (an options block taking effect at the next
// reset) and interfaces.
//
// The single-currency requests see the currency of the first denomination
// and the denominations in it; the multi-currency ones see every
// denomination. A denomination or currency the device does not have, and
// every request the bus file marks "nak", get a NAK.
//
// The state is touched only under the bus's lock (Bus::Receive, Bus::WithModel).
#include "device.h"
#include "headers.h"
#include "kind_models.h"
#include "orvex_config.h"
#include "orvex_control.h"
#include "orvex_payout.h"
#include "orvex_security.h"
#include "orvex_status.h"
#include "orvex_stock.h"
#include "sim/bus.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace ccsim {

namespace {

using namespace orvex;
using Data = std::span<const uint8_t>;

constexpr uint8_t kPayoutModeQuery = 255;
// Pay and float, by value and by denomination, single- and multi-currency.
constexpr std::array<uint8_t, 8> kPayoutHeaders{
    hdr::orvex::kPayValue,     hdr::orvex::kPayValueMC,   hdr::orvex::kFloatValue,
    hdr::orvex::kFloatValueMC, hdr::orvex::kPayCounts,    hdr::orvex::kPayCountsMC,
    hdr::orvex::kFloatCounts,  hdr::orvex::kFloatCountsMC};

constexpr std::size_t kValueBytes = 4;
constexpr std::size_t kCurrencyBytes = 3;
constexpr std::size_t kMaxReply = 255;
// Pieces that leave the device between two status requests.
constexpr uint32_t kPiecesPerPoll = 10;

// Route bill codes; a unit on interface CC1 stacks with 2.
constexpr uint8_t kReturnTicket = 0;
constexpr uint8_t kStackTicket = 1;
constexpr uint8_t kStackTicketCC1 = 2;
constexpr uint8_t kExtendEscrow = 255;

// The pattern the encryption support request carries.
constexpr std::array<uint8_t, 6> kSupportPattern{170, 85, 0, 0, 85, 170};
constexpr std::size_t kPumpBytes = 8;

// Option byte bits of the options block.
constexpr uint8_t kOptionBnv = 0x04;
constexpr uint8_t kOptionCrc = 0x40;
constexpr std::size_t kBlockAddress = 16;
constexpr std::size_t kBlockOptions = 56;

void AppendValue(std::vector<uint8_t>& out, uint32_t value) {
    for (std::size_t k = 0; k < kValueBytes; ++k) {
        out.push_back(static_cast<uint8_t>(value >> (8 * k) & 0xFF));
    }
}

// Three letters; a shorter code is padded with zero bytes.
void AppendCurrency(std::vector<uint8_t>& out, const std::string& currency) {
    for (std::size_t k = 0; k < kCurrencyBytes; ++k) {
        out.push_back(k < currency.size() ? static_cast<uint8_t>(currency[k]) : uint8_t{0});
    }
}

uint32_t ValueAt(Data data, std::size_t at = 0) {
    uint32_t value = 0;
    for (std::size_t k = 0; k < kValueBytes; ++k) {
        value |= uint32_t{data[at + k]} << (8 * k);
    }
    return value;
}

std::string CurrencyAt(Data data, std::size_t at) {
    return std::string(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + kCurrencyBytes));
}

Reply Refused(Refusal why) { return Reply{kNakHeader, {static_cast<uint8_t>(why)}}; }

uint8_t NextEventNumber(uint8_t n) { return n == 255 ? uint8_t{1} : static_cast<uint8_t>(n + 1); }

// The level an option byte names: of the level bits the device knows, the
// last in the order Level 1, ZTR 1-1, ZTR 1-2, DES. It has no ZTR 1-3 or
// ZTR 2-1 form, and takes those bits as none.
PayoutSecurity LevelOfBits(uint8_t options) {
    static constexpr std::pair<uint8_t, PayoutSecurity> kOrder[] = {
        {0x01, PayoutSecurity::Level1},
        {0x02, PayoutSecurity::Ztr11},
        {0x10, PayoutSecurity::Ztr12},
        {0x08, PayoutSecurity::Des},
    };
    PayoutSecurity level = PayoutSecurity::None;
    for (const auto& [bit, named] : kOrder) {
        if ((options & bit) != 0) {
            level = named;
        }
    }
    return level;
}

// BNV encryption goes with the CRC, whether its bit is set or not.
Framing FramingOfBits(uint8_t options) {
    if ((options & kOptionBnv) != 0) {
        return Framing::CrcBnv;
    }
    return (options & kOptionCrc) != 0 ? Framing::Crc : Framing::Simple;
}

uint8_t LevelBits(PayoutSecurity level) {
    switch (level) {
    case PayoutSecurity::None: return 0;
    case PayoutSecurity::Level1: return 0x01;
    case PayoutSecurity::Ztr11: return 0x02;
    case PayoutSecurity::Ztr12: return 0x10;
    case PayoutSecurity::Des: return 0x08;
    }
    return 0;
}

// The codes a move shows while it runs and when it is done.
uint8_t RunningCode(Move::Kind kind) {
    switch (kind) {
    case Move::Kind::Payout: return code::Dispensing;
    case Move::Kind::Float: return code::Floating;
    case Move::Kind::Empty: break;
    }
    return code::Emptying;
}

StatusEntry DoneEntry(const Move& move) {
    switch (move.kind()) {
    case Move::Kind::Payout: return {code::Dispensed, move.Moved(), 0};
    case Move::Kind::Float: return {code::Floated, move.Moved(), 0};
    case Move::Kind::Empty: break;
    }
    return {code::Emptied, {}, 0};
}

ConfigBlocks InitialBlocks(const DeviceConfig& config) {
    const Setup& s = config.orvex.setup;
    ConfigBlocks blocks;
    const bool kavel = config.productCode == "KV1" || config.interfaceCode == "CC1";
    blocks.read = s.configLayout.value_or(kavel ? ConfigLayout::Kavel : ConfigLayout::Options);
    blocks.channels = s.channels;
    blocks.kavel = s.kavel;
    blocks.options[kBlockAddress] = config.address;
    blocks.options[kBlockOptions] = static_cast<uint8_t>(
        LevelBits(config.orvex.security) | (config.framing == Framing::CrcBnv ? kOptionBnv : 0) |
        (config.framing != Framing::Simple ? kOptionCrc : 0));
    return blocks;
}

class OrvexModel : public KindModel, public OrvexControl {
public:
    explicit OrvexModel(const DeviceConfig& config)
        : data_(config.orvex), stock_(config.orvex.denominations),
          hopper_(config.kind == kinds::OrvexHopper), pin_(config.orvex.pin),
          payoutOptions_(config.orvex.payoutOptions), security_(config.orvex.security),
          serial_{static_cast<uint8_t>(config.serialNumber & 0xFF),
                  static_cast<uint8_t>((config.serialNumber >> 8) & 0xFF),
                  static_cast<uint8_t>((config.serialNumber >> 16) & 0xFF)},
          desKey_(config.orvex.desKey), interface_(config.interfaceCode),
          events_(config.orvex.setup.status.begin(), config.orvex.setup.status.end()),
          ticket_(config.orvex.setup.ticket), lastTicket_(config.orvex.setup.ticket),
          payoutFault_(config.orvex.setup.payoutFault), blocks_(InitialBlocks(config)) {}

    void AddCommands(CommandTable& table) override {
        AddIdentification(table);
        AddStock(table);
        AddPayouts(table);
        AddRunning(table);
        AddKeys(table);
        AddConfiguration(table);
    }

    void QueueStatus(StatusEntry entry) override { events_.push_back(std::move(entry)); }

    bool InsertTicket(std::string text) override {
        if (ticket_) {
            return false;
        }
        ticket_ = text;
        lastTicket_ = std::move(text);
        return true;
    }

    void RefusePayouts(std::optional<uint8_t> reason) override { payoutFault_ = reason; }

private:
    // Identification: data storage, PIN, setup, routes, levels, minimum
    // payouts and the requests of the kind.
    void AddIdentification(CommandTable& table) {
        // No data storage: memory type 0, no blocks to read or write.
        table.Add(hdr::kDataStorage, Sized(0, [](Device&, Data) {
                      return DataReply({0, 0, 0, 0, 0});
                  }));
        table.Add(hdr::kEnterPin, Sized(4, [this](Device&, Data d) { return EnterPin(d); }));
        table.Add(hdr::kEnterNewPin, Sized(4, [this](Device&, Data d) {
                      pin_.emplace();
                      std::copy(d.begin(), d.end(), pin_->begin());
                      return Ack();
                  }));
        table.Add(hdr::orvex::kSetup, Sized(0, [this](Device&, Data) { return Setup(); }));
        table.Add(hdr::orvex::kSetupMC, Sized(0, [this](Device&, Data) { return SetupMC(); }));
        table.Add(hdr::orvex::kMinPayout,
                  Sized(0, [this](Device&, Data) { return MinPayoutOf(FirstCurrency()); }));
        table.Add(hdr::orvex::kMinPayoutMC, Sized(kCurrencyBytes, [this](Device&, Data d) {
                      return MinPayoutOf(CurrencyAt(d, 0));
                  }));
        if (hopper_) {
            table.Add(hdr::orvex::kPayoutOptions, Sized(0, [this](Device&, Data) {
                          return DataReply({payoutOptions_[0], payoutOptions_[1]});
                      }));
            table.Add(hdr::orvex::kSetPayoutOptions, Sized(2, [this](Device&, Data d) {
                          payoutOptions_ = {d[0], d[1]};
                          return Ack();
                      }));
        } else {
            table.Add(hdr::kPayoutMode, Sized(1, [](Device&, Data d) -> std::optional<Reply> {
                          if (d[0] != kPayoutModeQuery) {
                              return std::nullopt;
                          }
                          return Ack();
                      }));
        }
    }

    // The route and level of each denomination, read and set.
    void AddStock(CommandTable& table) {
        table.Add(hdr::orvex::kRoute, Sized(kValueBytes, [this](Device&, Data d) {
                      return RouteOf(Find(ValueAt(d), FirstCurrency()));
                  }));
        table.Add(hdr::orvex::kRouteMC,
                  Sized(kValueBytes + kCurrencyBytes, [this](Device&, Data d) {
                      return RouteOf(Find(ValueAt(d), CurrencyAt(d, kValueBytes)));
                  }));
        table.Add(hdr::orvex::kLevel, Sized(kValueBytes, [this](Device&, Data d) {
                      return LevelOf(Find(ValueAt(d), FirstCurrency()));
                  }));
        table.Add(hdr::orvex::kLevelMC,
                  Sized(kValueBytes + kCurrencyBytes, [this](Device&, Data d) {
                      return LevelOf(Find(ValueAt(d), CurrencyAt(d, kValueBytes)));
                  }));
        // Route byte, value (, currency).
        table.Add(hdr::orvex::kSetRoute, Sized(1 + kValueBytes, [this](Device&, Data d) {
                      return SetRoute(Find(ValueAt(d, 1), FirstCurrency()), d[0]);
                  }));
        table.Add(hdr::orvex::kSetRouteMC,
                  Sized(1 + kValueBytes + kCurrencyBytes, [this](Device&, Data d) {
                      return SetRoute(Find(ValueAt(d, 1), CurrencyAt(d, 1 + kValueBytes)), d[0]);
                  }));
        // Value, level (two bytes) (, currency).
        table.Add(hdr::orvex::kSetLevel, Sized(kValueBytes + 2, [this](Device&, Data d) {
                      return SetLevel(Find(ValueAt(d), FirstCurrency()), d);
                  }));
        table.Add(hdr::orvex::kSetLevelMC,
                  Sized(kValueBytes + 2 + kCurrencyBytes, [this](Device&, Data d) {
                      return SetLevel(Find(ValueAt(d), CurrencyAt(d, kValueBytes + 2)), d);
                  }));
    }

    // The secured payout and float commands, with the pump and cipher key
    // before them, and empty.
    void AddPayouts(CommandTable& table) {
        table.Add(hdr::kPump, Sized(kPumpBytes, [this](Device&, Data d) {
                      handshake_.Pump(d);
                      return Ack();
                  }));
        // Only after a pump since the last key handed out.
        table.Add(hdr::kCipherKey, Sized(0, [this](Device&, Data) {
                      const auto key = handshake_.HandOutKey();
                      return key ? DataReply({key->begin(), key->end()}) : Nak();
                  }));
        for (uint8_t header : kPayoutHeaders) {
            table.Add(header, [this, header](Device&, Data d) { return Payout(header, d); });
        }
        table.Add(hdr::orvex::kEmpty, Sized(0, [this](Device&, Data) { return Empty(); }));
        table.Add(hdr::kEmptyPayout, Sized(0, [this](Device&, Data) { return Empty(); }));
    }

    // Status, reset, stop, enable and inhibit, barcode tickets.
    void AddRunning(CommandTable& table) {
        table.Add(hdr::orvex::kStatus, Sized(0, [this](Device&, Data) { return Status(false); }));
        table.Add(hdr::orvex::kStatusMC, Sized(0, [this](Device&, Data) { return Status(true); }));
        table.Add(hdr::kEncryptedStatus, Sized(3, [this](Device&, Data d) {
                      return DataReply(EncryptedStatusReply(desKey_, d, eventNumber_, StateCode()));
                  }));
        table.Add(hdr::kReset, Sized(0, [this](Device& dev, Data) { return Reset(dev); }));
        table.Add(hdr::kEmergencyStop, Sized(0, [this](Device&, Data) { return Stop(); }));
        // The recalibration the host asks for when the status reports one
        // required: taken at once.
        table.Add(hdr::orvex::kRunCalibration, Sized(0, [](Device&, Data) { return Ack(); }));
        // Taken, and not looked at: the master inhibit alone stops a payout.
        table.Add(hdr::kInhibitMask, Sized(2, [](Device&, Data) { return Ack(); }));
        table.Add(hdr::kMasterInhibit, Sized(1, [this](Device&, Data d) {
                      enabled_ = (d[0] & 1) != 0;
                      return Ack();
                  }));
        table.Add(hdr::kReadBarcode, Sized(0, [this](Device&, Data) -> std::optional<Reply> {
                      return lastTicket_ ? TextReply(*lastTicket_) : Nak();
                  }));
        table.Add(hdr::kRouteBill, Sized(1, [this](Device&, Data d) { return RouteTicket(d[0]); }));
    }

    void AddKeys(CommandTable& table) {
        table.Add(
            hdr::kEncryptionSupport,
            Sized(kSupportPattern.size(), [this](Device& dev, Data d) -> std::optional<Reply> {
                if (!std::equal(d.begin(), d.end(), kSupportPattern.begin())) {
                    return std::nullopt;
                }
                return DataReply(EncryptionSupportReply(dev.config().framing == Framing::CrcBnv,
                                                        data_.setup.trustedMode, dev.BnvCode(),
                                                        desKey_));
            }));
        table.Add(hdr::kSwitchDesKey, Sized(16, [this](Device&, Data d) -> std::optional<Reply> {
                      const auto next = SwitchedDesKey(desKey_, d);
                      if (!next) {
                          return Nak();
                      }
                      desKey_ = *next;
                      return Ack();
                  }));
        // From the packet after its acknowledgement on.
        table.Add(hdr::kSwitchBnvCode, Sized(3, [](Device& dev, Data d) {
                      dev.SwitchBnvCode(SwitchedBnvCode(d));
                      return Ack();
                  }));
        table.Add(hdr::kStoreBnvCode, Sized(0, [](Device&, Data) { return Ack(); }));
    }

    void AddConfiguration(CommandTable& table) {
        table.Add(hdr::kExtension, hdr::ext::kInterface,
                  [this](Device&, Data d) { return Interface(d); });
        table.Add(hdr::kExtension, hdr::ext::kReadConfig,
                  Sized(1, [this](Device&, Data) { return DataReply(ReadConfig(blocks_)); }));
        table.Add(hdr::kExtension, hdr::ext::kWriteConfig,
                  [this](Device&, Data d) -> std::optional<Reply> {
                      const Data block = d.subspan(1);
                      if (!WriteConfig(blocks_, block)) {
                          return Nak();
                      }
                      optionsWritten_ = optionsWritten_ || block.size() == kOptionsBlockSize;
                      return Ack();
                  });
    }

    std::string FirstCurrency() const {
        return stock_.empty() ? std::string() : stock_[0].currency;
    }

    Denomination* Find(uint32_t value, const std::string& currency) {
        const auto found = std::find_if(stock_.begin(), stock_.end(), [&](const Denomination& d) {
            return d.value == value && d.currency == currency;
        });
        return found == stock_.end() ? nullptr : &*found;
    }

    // A wrong PIN is refused with a NAK; a device without a PIN takes any.
    std::optional<Reply> EnterPin(Data pin) const {
        if (pin_ && !std::equal(pin.begin(), pin.end(), pin_->begin())) {
            return Nak();
        }
        return Ack();
    }

    // The currency, the count, then each value.
    std::optional<Reply> Setup() const {
        const std::string currency = FirstCurrency();
        std::vector<uint8_t> out;
        AppendCurrency(out, currency);
        out.push_back(0);
        for (const Denomination& d : stock_) {
            if (d.currency == currency) {
                AppendValue(out, d.value);
                ++out[kCurrencyBytes];
            }
        }
        return DataReply(std::move(out));
    }

    // The count, then each value and its currency.
    std::optional<Reply> SetupMC() const {
        std::vector<uint8_t> out{static_cast<uint8_t>(stock_.size())};
        for (const Denomination& d : stock_) {
            AppendValue(out, d.value);
            AppendCurrency(out, d.currency);
        }
        return DataReply(std::move(out));
    }

    static std::optional<Reply> RouteOf(const Denomination* d) {
        if (d == nullptr || !d->route) {
            return Nak();
        }
        return DataReply({*d->route});
    }

    // The level, least significant byte first.
    static std::optional<Reply> LevelOf(const Denomination* d) {
        if (d == nullptr || !d->level) {
            return Nak();
        }
        return DataReply(
            {static_cast<uint8_t>(*d->level & 0xFF), static_cast<uint8_t>(*d->level >> 8)});
    }

    // Route 0 pays out, 1 sends to the cashbox; a request the device
    // refuses to read it refuses to set.
    static std::optional<Reply> SetRoute(Denomination* d, uint8_t route) {
        if (d == nullptr || !d->route || route > 1) {
            return Nak();
        }
        d->route = route;
        return Ack();
    }

    static std::optional<Reply> SetLevel(Denomination* d, Data data) {
        if (d == nullptr || !d->level) {
            return Nak();
        }
        d->level = static_cast<uint16_t>(data[kValueBytes] | data[kValueBytes + 1] << 8);
        return Ack();
    }

    // Four bytes, least significant first.
    std::optional<Reply> MinPayoutOf(const std::string& currency) const {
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

    // What refuses any move now, whatever its form.
    std::optional<Refusal> Unable() const {
        if (payoutFault_) {
            return static_cast<Refusal>(*payoutFault_);
        }
        if (!enabled_) {
            return Refusal::Disabled;
        }
        if (move_) {
            return Refusal::Busy;
        }
        return std::nullopt;
    }

    Planned Plan(const PayoutRequest& r) const {
        const std::string currency = r.multiCurrency ? r.currency : FirstCurrency();
        std::vector<DenominationCount> counts = r.counts;
        for (DenominationCount& c : counts) {
            if (!r.multiCurrency) {
                c.currency = currency;
            }
        }
        switch (r.what) {
        case PayoutRequest::What::PayValue: return PlanPayout(stock_, currency, r.amount);
        case PayoutRequest::What::FloatValue:
            return PlanFloat(stock_, currency, r.minPayout, r.amount);
        case PayoutRequest::What::PayCounts: return PlanPayByDenomination(stock_, counts);
        case PayoutRequest::What::FloatCounts: break;
        }
        return PlanFloatByDenomination(stock_, counts, r.multiCurrency ? std::string() : currency);
    }

    // The form first, so that a forged command learns nothing of the
    // device's state; the pump and cipher key are used up either way.
    std::optional<Reply> Payout(uint8_t header, Data data) {
        const std::size_t prefix = PrefixLength(security_);
        const auto handshake = handshake_.Spend();
        const SecurityKeys keys{security_, serial_,
                                handshake ? std::optional(handshake->cipherKey) : std::nullopt,
                                desKey_};
        if (data.size() < prefix) {
            return Refused(Refusal::Fraud);
        }
        const Data payload = data.subspan(prefix);
        const auto request = ReadPayoutRequest(header, payload);
        if (!request || !PrefixIsRight(keys, data.first(prefix), payload)) {
            return Refused(Refusal::Fraud);
        }
        if (const auto why = Unable()) {
            return Refused(*why);
        }
        Planned planned = Plan(*request);
        if (planned.refusal) {
            return Refused(*planned.refusal);
        }
        const bool pay = request->what == PayoutRequest::What::PayValue ||
                         request->what == PayoutRequest::What::PayCounts;
        move_.emplace(pay ? Move::Kind::Payout : Move::Kind::Float, std::move(planned.plan),
                      stock_);
        eventNumber_ = NextEventNumber(eventNumber_);
        return DataReply({eventNumber_});
    }

    std::optional<Reply> Empty() {
        if (const auto why = Unable()) {
            return Refused(*why);
        }
        move_.emplace(Move::Kind::Empty, PlanEmpty(stock_).plan, stock_);
        return Ack();
    }

    // After a move: EMPTY when nothing payable is left, else LOW when a
    // denomination it took from is down below the low level.
    void StockEvents(const Move& move) {
        const bool anyLeft = std::any_of(stock_.begin(), stock_.end(), [](const Denomination& d) {
            return Payable(d) && *d.level > 0;
        });
        if (!anyLeft) {
            events_.push_back({code::Empty, {}, 0});
            return;
        }
        const bool low = std::any_of(move.plan().begin(), move.plan().end(), [&](const Pieces& p) {
            const Denomination& d = stock_[p.denomination];
            return Payable(d) && *d.level < data_.setup.lowLevel;
        });
        if (low) {
            events_.push_back({code::Low, {}, 0});
        }
    }

    // One step of the move under way: the code it shows while pieces go,
    // or, once they are gone, its done entry.
    std::optional<StatusEntry> Advance() {
        if (!move_) {
            return std::nullopt;
        }
        if (move_->Step(stock_, kPiecesPerPoll)) {
            return StatusEntry{RunningCode(move_->kind()), move_->Moved(), 0};
        }
        events_.push_back(DoneEntry(*move_));
        StockEvents(*move_);
        move_.reset();
        return std::nullopt;
    }

    // The state codes (IDLE when there is none), then the waiting events as
    // far as the reply holds them.
    std::optional<Reply> Status(bool multiCurrency) {
        std::vector<StatusEntry> states;
        if (auto running = Advance()) {
            states.push_back(std::move(*running));
        }
        if (!enabled_) {
            states.push_back({code::Disabled, {}, 0});
        }
        if (ticket_) {
            states.push_back({code::BarcodeEscrow, {}, 0});
        }
        if (states.empty()) {
            states.push_back({code::Idle, {}, 0});
        }
        const std::string currency = FirstCurrency();
        std::vector<uint8_t> out = StatusList(states, multiCurrency, currency);
        while (!events_.empty()) {
            std::vector<uint8_t> next = out;
            AppendStatus(next, events_.front(), multiCurrency, currency);
            if (next.size() > kMaxReply) {
                break;
            }
            out = std::move(next);
            events_.pop_front();
        }
        return DataReply(std::move(out));
    }

    uint8_t StateCode() const {
        if (move_) {
            return RunningCode(move_->kind());
        }
        if (!enabled_) {
            return code::Disabled;
        }
        return ticket_ ? code::BarcodeEscrow : code::Idle;
    }

    // A move under way ends: the next status shows HALTED with what went
    // and, for a payout or float, how much of it. The reply holds the
    // pieces left unpaid.
    std::optional<Reply> Stop() {
        if (!move_) {
            return DataReply({0});
        }
        const auto left = static_cast<uint8_t>(std::min<uint32_t>(move_->PiecesLeft(), 255));
        events_.push_back({code::Halted, move_->Moved(), 0});
        if (move_->kind() != Move::Kind::Empty) {
            const uint8_t incomplete = move_->kind() == Move::Kind::Payout ? code::IncompletePayout
                                                                           : code::IncompleteFloat;
            events_.push_back({incomplete, move_->Moved(), 0});
        }
        move_.reset();
        return DataReply({left});
    }

    // Ends any move and forgets the waiting events, the pump and the cipher
    // key; the event number starts again from 0. An options block written
    // since the last reset takes effect: its level now, its address and
    // checksum type from the packet after this acknowledgement.
    std::optional<Reply> Reset(Device& dev) {
        move_.reset();
        events_.clear();
        handshake_.Reset();
        eventNumber_ = 0;
        events_.push_back({code::DeviceReset, {}, 0});
        if (optionsWritten_) {
            optionsWritten_ = false;
            const uint8_t options = blocks_.options[kBlockOptions];
            security_ = LevelOfBits(options);
            dev.ReconfigureAfterReply({blocks_.options[kBlockAddress], FramingOfBits(options)});
        }
        return Ack();
    }

    std::optional<Reply> RouteTicket(uint8_t route) {
        if (!ticket_) {
            return Nak();
        }
        const uint8_t stack = interface_ == "CC1" ? kStackTicketCC1 : kStackTicket;
        if (route == stack) {
            ticket_.reset();
            events_.push_back({code::BarcodeStacked, {}, 0});
            return Ack();
        }
        if (route == kReturnTicket) {
            ticket_.reset();
            return Ack();
        }
        return route == kExtendEscrow ? Ack() : Nak();
    }

    std::vector<std::string> Offered() const {
        if (!data_.setup.interfaces.empty()) {
            return data_.setup.interfaces;
        }
        return interface_.empty() ? std::vector<std::string>{} : std::vector{interface_};
    }

    // 255 129 15 the current interface, 14 the list, 13 and three letters
    // a switch to an interface the device offers.
    std::optional<Reply> Interface(Data d) {
        if (d.size() == 2 && d[1] == hdr::ext::kCurrentInterface) {
            return interface_.empty() ? std::nullopt : std::optional(TextReply(interface_));
        }
        if (d.size() == 2 && d[1] == hdr::ext::kListInterfaces) {
            return DataReply(InterfaceList(Offered()));
        }
        if (d.size() == 5 && d[1] == hdr::ext::kSetInterface) {
            const std::string code(d.begin() + 2, d.end());
            const auto offered = Offered();
            if (std::find(offered.begin(), offered.end(), code) == offered.end()) {
                return Nak();
            }
            interface_ = code;
            return Ack();
        }
        return std::nullopt;
    }

    const OrvexData data_;
    std::vector<Denomination> stock_;
    const bool hopper_;
    std::optional<std::array<uint8_t, 4>> pin_;
    std::array<uint8_t, 2> payoutOptions_;
    PayoutSecurity security_;
    const std::array<uint8_t, 3> serial_;
    Block desKey_;
    std::string interface_;
    std::deque<StatusEntry> events_;
    std::optional<std::string> ticket_;
    std::optional<std::string> lastTicket_;
    std::optional<uint8_t> payoutFault_;
    ConfigBlocks blocks_;
    bool optionsWritten_ = false;
    Handshake handshake_;
    std::optional<Move> move_;
    bool enabled_ = true;
    uint8_t eventNumber_ = 0;
};

} // namespace

std::unique_ptr<KindModel> MakeOrvexModel(const DeviceConfig& config) {
    return std::make_unique<OrvexModel>(config);
}

bool WithOrvex(Bus& bus, uint8_t address, const std::function<void(OrvexControl&)>& act) {
    bool found = false;
    bus.WithModel(address, [&](KindModel& model) {
        if (auto* orvex = dynamic_cast<OrvexControl*>(&model)) {
            act(*orvex);
            found = true;
        }
    });
    return found;
}

} // namespace ccsim
