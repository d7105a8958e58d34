// A coin hopper: the coin it pays and the rate at which it detects coins.
// A hopper without one of them does not answer its request.
#include "device.h"
#include "kind_models.h"

namespace ccsim {

namespace {

constexpr uint8_t kHopperCoin = 171;
constexpr uint8_t kExtension = 255;
constexpr uint8_t kDetectionRate = 132;

class HopperModel : public KindModel {
public:
    explicit HopperModel(HopperData data) : data_(std::move(data)) {}

    void AddCommands(CommandTable& table) override
    {
        table.Add(kHopperCoin, Sized(0, [this](Device&, auto) -> std::optional<Reply> {
                      if (!data_.coin) {
                          return std::nullopt;
                      }
                      return TextReply(*data_.coin);
                  }));
        table.Add(kExtension, kDetectionRate,
                  Sized(1, [this](Device&, auto) -> std::optional<Reply> {
                      if (!data_.detectionRate) {
                          return std::nullopt;
                      }
                      const uint16_t rate = *data_.detectionRate;  // least significant first
                      return DataReply({static_cast<uint8_t>(rate & 0xFF),
                                        static_cast<uint8_t>(rate >> 8)});
                  }));
    }

private:
    HopperData data_;
};

} // namespace

std::unique_ptr<KindModel> MakeHopperModel(const DeviceConfig& config)
{
    return std::make_unique<HopperModel>(config.hopper);
}

} // namespace ccsim
