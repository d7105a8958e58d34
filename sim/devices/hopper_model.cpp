// A coin hopper: the coin it pays and the rate at which it detects coins
// (a hopper without one of them does not answer its request), its test
// registers, and payouts.
//
// A dispense must come in the form of the hopper's payout security level;
// any other form is refused. The cipher key is handed out only after a
// pump, and a secured dispense uses up the pump and key it was built on.
// An accepted dispense pays one coin at each status request after
// answering it, so that successive polls see the coins go; a hopper with a
// level runs empty and leaves the rest unpaid.
//
// A hopper with a channel table answers its configuration read with the
// table and takes a table written back; after each read, the k-th
// encryption support request answers for channel k. On interface CC1 the
// configuration block is that of its Kavel note module instead.
#include "device.h"
#include "headers.h"
#include "kavel_module.h"
#include "kind_models.h"
#include "orvex_config.h"
#include "orvex_security.h"
#include "secured_commands.h"

#include <algorithm>

namespace ccsim {

namespace {

constexpr std::array<uint8_t, 6> kSupportPattern{170, 85, 0, 0, 85, 170};

constexpr uint8_t kEnableCode = 165;
constexpr uint8_t kPowerUpBit = 0x40;
constexpr uint8_t kPayoutDisabledBit = 0x80;

// The first data byte of a refusal names its reason.
constexpr uint8_t kRefusedBusy = 3;
constexpr uint8_t kRefusedDisabled = 4;
constexpr uint8_t kRefusedFraud = 8;

constexpr std::size_t kSecuredBytes = 8;

Reply Refused(uint8_t reason) { return Reply{kNakHeader, {reason}}; }

uint8_t NextCounter(uint8_t counter) {
    return counter == 255 ? uint8_t{1} : static_cast<uint8_t>(counter + 1);
}

class HopperModel : public KindModel {
public:
    explicit HopperModel(const DeviceConfig& config)
        : data_(config.hopper), serial_{static_cast<uint8_t>(config.serialNumber & 0xFF),
                                        static_cast<uint8_t>((config.serialNumber >> 8) & 0xFF),
                                        static_cast<uint8_t>((config.serialNumber >> 16) & 0xFF)},
          level_(config.hopper.level), kavelPort_(config.interfaceCode == "CC1"),
          kavel_(config.kavel) {
        blocks_.read = orvex::ConfigLayout::Channels;
        blocks_.channels = config.hopper.channels;
    }

    void AddCommands(CommandTable& table) override {
        using Data = std::span<const uint8_t>;
        table.Add(hdr::kHopperCoin, Sized(0, [this](Device&, Data) -> std::optional<Reply> {
                      if (!data_.coin) {
                          return std::nullopt;
                      }
                      return TextReply(*data_.coin);
                  }));
        table.Add(hdr::kExtension, hdr::ext::kDetectionRate,
                  Sized(1, [this](Device&, Data) -> std::optional<Reply> {
                      if (!data_.detectionRate) {
                          return std::nullopt;
                      }
                      const uint16_t rate = *data_.detectionRate; // least significant first
                      return DataReply(
                          {static_cast<uint8_t>(rate & 0xFF), static_cast<uint8_t>(rate >> 8)});
                  }));
        table.Add(hdr::kTestHopper, Sized(0, [this](Device&, Data) { return TestRegisters(); }));
        table.Add(hdr::kEnableHopper, Sized(1, [this](Device&, Data d) {
                      enabled_ = d[0] == kEnableCode;
                      return Ack();
                  }));
        table.Add(hdr::kPump, Sized(kSecuredBytes, [this](Device&, Data d) {
                      handshake_.Pump(d);
                      return Ack();
                  }));
        table.Add(hdr::kCipherKey, Sized(0, [this](Device&, Data) {
                      const auto key = handshake_.HandOutKey();
                      return key ? DataReply({key->begin(), key->end()}) : Nak();
                  }));
        table.Add(hdr::kDispense, [this](Device&, Data d) { return Dispense(d); });
        table.Add(hdr::hopper::kDispenseToCashbox, [this](Device&, Data d) { return Dispense(d); });
        table.Add(hdr::kHopperStatus, Sized(0, [this](Device&, Data) { return Status(); }));
        table.Add(hdr::hopper::kRequestLevel,
                  Sized(0, [this](Device&, Data) -> std::optional<Reply> {
                      if (!level_) {
                          return std::nullopt;
                      }
                      std::vector<uint8_t> out;
                      for (int k = 0; k < 4; ++k) {
                          out.push_back(static_cast<uint8_t>(*level_ >> (8 * k) & 0xFF));
                      }
                      return DataReply(std::move(out));
                  }));
        table.Add(hdr::kEmergencyStop, Sized(0, [this](Device&, Data) { return Stop(); }));
        table.Add(hdr::kReset, Sized(0, [this](Device&, Data) { return Reset(); }));
        AddConfiguration(table);
    }

private:
    void AddConfiguration(CommandTable& table) {
        using Data = std::span<const uint8_t>;
        table.Add(hdr::kExtension, hdr::ext::kReadConfig,
                  Sized(1, [this](Device&, Data) -> std::optional<Reply> {
                      if (kavelPort_) {
                          return DataReply(ReadKavel(kavel_));
                      }
                      if (blocks_.channels.empty()) {
                          return std::nullopt;
                      }
                      supportAsked_ = 0;
                      return DataReply(orvex::ReadConfig(blocks_));
                  }));
        table.Add(hdr::kExtension, hdr::ext::kWriteConfig,
                  [this](Device&, Data d) -> std::optional<Reply> {
                      const Data block = d.subspan(1);
                      if (kavelPort_) {
                          return WriteKavel(kavel_, block) ? Ack() : Nak();
                      }
                      if (blocks_.channels.empty()) {
                          return std::nullopt;
                      }
                      // Only a table of its own channels: 1 + 3 N bytes.
                      if (block.size() == orvex::kOptionsBlockSize ||
                          !orvex::WriteConfig(blocks_, block)) {
                          return Nak();
                      }
                      return Ack();
                  });
        table.Add(hdr::kEncryptionSupport,
                  Sized(kSupportPattern.size(), [this](Device&, Data d) -> std::optional<Reply> {
                      if (blocks_.channels.empty() ||
                          !std::equal(d.begin(), d.end(), kSupportPattern.begin())) {
                          return std::nullopt;
                      }
                      const auto& all = data_.channelSupport;
                      const ChannelSupport none;
                      const ChannelSupport& s =
                          supportAsked_ < all.size() ? all[supportAsked_] : none;
                      ++supportAsked_;
                      return DataReply(
                          orvex::EncryptionSupportReply(false, s.trustedMode, s.bnvCode, s.desKey));
                  }));
    }

    // Register 1: power-up and payout disabled; registers 2 and 3 clear.
    Reply TestRegisters() const {
        const auto first = static_cast<uint8_t>((powerUp_ ? kPowerUpBit : 0) |
                                                (enabled_ ? 0 : kPayoutDisabledBit));
        return DataReply({first, 0, 0});
    }

    // The security bytes before the count are what the level asks for;
    // a secured form uses up the handshake it was built on.
    bool FormIsRight(std::span<const uint8_t> data) {
        const uint8_t count = data.back();
        const auto prefix = data.first(data.size() - 1);
        switch (data_.security) {
        case PayoutSecurity::None: return prefix.empty();
        case PayoutSecurity::Level1:
            return std::equal(prefix.begin(), prefix.end(), serial_.begin(), serial_.end());
        default: break;
        }
        const auto keys = handshake_.Spend();
        if (!keys || prefix.size() != kSecuredBytes) {
            return false;
        }
        const Block& key = keys->cipherKey;
        const Block expected =
            data_.security == PayoutSecurity::Des
                ? DesSecurityBytes(data_.desKey, key, count)
                : ZtrSecurityBytes(data_.security == PayoutSecurity::Ztr12, key, count);
        return std::equal(prefix.begin(), prefix.end(), expected.begin());
    }

    Reply Dispense(std::span<const uint8_t> data) {
        if (data.empty() || !FormIsRight(data)) {
            return Refused(kRefusedFraud);
        }
        if (!enabled_) {
            return Refused(kRefusedDisabled);
        }
        if (remaining_ > 0) {
            return Refused(kRefusedBusy);
        }
        eventCounter_ = NextCounter(eventCounter_);
        remaining_ = data.back();
        paid_ = 0;
        unpaid_ = 0;
        return Ack();
    }

    // Event counter, coins remaining, paid and unpaid; then the next coin
    // leaves.
    Reply Status() {
        Reply reply = DataReply({eventCounter_, remaining_, paid_, unpaid_});
        PayOne();
        return reply;
    }

    void PayOne() {
        if (remaining_ == 0) {
            return;
        }
        if (level_ && *level_ == 0) {
            unpaid_ = static_cast<uint8_t>(unpaid_ + remaining_);
            remaining_ = 0;
            return;
        }
        if (level_) {
            --*level_;
        }
        --remaining_;
        ++paid_;
    }

    // Ends the payout and disables the hopper; the reply counts the coins
    // left unpaid.
    Reply Stop() {
        const uint8_t left = remaining_;
        unpaid_ = static_cast<uint8_t>(unpaid_ + left);
        remaining_ = 0;
        enabled_ = false;
        return DataReply({left});
    }

    // As at power-up, but without its flag; the coins stay in the hopper.
    Reply Reset() {
        powerUp_ = false;
        enabled_ = false;
        eventCounter_ = 0;
        remaining_ = paid_ = unpaid_ = 0;
        handshake_.Reset();
        return Ack();
    }

    HopperData data_;
    std::array<uint8_t, 3> serial_;
    std::optional<uint32_t> level_;
    bool powerUp_ = true;
    bool enabled_ = false;
    uint8_t eventCounter_ = 0;
    uint8_t remaining_ = 0;
    uint8_t paid_ = 0;
    uint8_t unpaid_ = 0;
    Handshake handshake_;
    orvex::ConfigBlocks blocks_; // the channel table
    std::size_t supportAsked_ = 0;
    const bool kavelPort_;
    KavelModule kavel_;
};

} // namespace

std::unique_ptr<KindModel> MakeHopperModel(const DeviceConfig& config) {
    return std::make_unique<HopperModel>(config);
}

} // namespace ccsim
