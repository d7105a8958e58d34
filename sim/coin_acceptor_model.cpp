// A coin acceptor: the coin id programmed at each of its sixteen positions.
#include "device.h"
#include "kind_models.h"

namespace ccsim {

namespace {

constexpr uint8_t kCoinId = 184;
// An empty position answers six bytes of 255, the size of a coin id: a
// byte no coin id begins with.
constexpr std::size_t kCoinIdLength = 6;
constexpr uint8_t kEmptyPosition = 255;

class CoinAcceptorModel : public KindModel {
public:
    explicit CoinAcceptorModel(CoinAcceptorData data) : data_(std::move(data)) {}

    void AddCommands(CommandTable& table) override
    {
        table.Add(kCoinId, Sized(1, [this](Device&, std::span<const uint8_t> data) {
                      return CoinId(data[0]);
                  }));
    }

private:
    std::optional<Reply> CoinId(uint8_t position) const
    {
        if (position < 1 || position > kPositions) {
            return std::nullopt;
        }
        const auto coin = data_.coins.find(position);
        if (coin == data_.coins.end()) {
            return DataReply(std::vector<uint8_t>(kCoinIdLength, kEmptyPosition));
        }
        return TextReply(coin->second);
    }

    CoinAcceptorData data_;
};

} // namespace

std::unique_ptr<KindModel> MakeCoinAcceptorModel(const DeviceConfig& config)
{
    return std::make_unique<CoinAcceptorModel>(config.coinAcceptor);
}

} // namespace ccsim
