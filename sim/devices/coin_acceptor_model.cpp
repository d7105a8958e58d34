// A coin acceptor: the coin id programmed at each of its sixteen positions,
// its master inhibit and inhibit mask, and the buffer of credit and error
// events. Like a real one it starts inhibited: coins offered wait until the
// host enables it, and a coin of an inhibited position is rejected with an
// error event.
#include "device.h"
#include "event_buffer.h"
#include "headers.h"
#include "kind_models.h"

namespace ccsim {

namespace {

// An empty position answers six bytes of 255, the size of a coin id: a
// byte no coin id begins with.
constexpr std::size_t kCoinIdLength = 6;
constexpr uint8_t kEmptyPosition = 255;
constexpr uint8_t kInhibitedCoin = 2; // the coin error of an inhibited position

bool IsPosition(uint8_t n) { return n >= 1 && n <= kPositions; }

class CoinAcceptorModel : public KindModel {
public:
    explicit CoinAcceptorModel(const CoinAcceptorData& data) : data_(data), buffer_(data.events) {}

    // A scheduled coin lands in the buffer at its time, read or not, so that
    // more than five between two reads overflow it; an inhibited acceptor
    // returns it to the customer.
    void Elapse(std::chrono::milliseconds sinceEnabled) override {
        const auto& schedule = data_.schedule;
        for (; nextScheduled_ < schedule.size() && schedule[nextScheduled_].at <= sinceEnabled;
             ++nextScheduled_) {
            Land(schedule[nextScheduled_].event);
        }
    }

    void AddCommands(CommandTable& table) override {
        using Data = std::span<const uint8_t>;
        table.Add(hdr::kCoinId, Sized(1, [this](Device&, Data d) { return CoinId(d[0]); }));
        table.Add(hdr::kMasterInhibit, Sized(1, [this](Device&, Data d) {
                      accepting_ = (d[0] & 1) != 0;
                      return Ack();
                  }));
        table.Add(hdr::kInhibitMask, Sized(2, [this](Device&, Data d) {
                      mask_ = static_cast<uint16_t>(d[0] | d[1] << 8);
                      return Ack();
                  }));
        table.Add(hdr::kReadCreditEvents, Sized(0, [this](Device&, Data) {
                      TakeOffered();
                      return DataReply(buffer_.Contents());
                  }));
        table.Add(hdr::kReset, Sized(0, [this](Device&, Data) {
                      buffer_.Reset();
                      accepting_ = false;
                      mask_ = 0;
                      return Ack();
                  }));
    }

    bool QueueEvent(const Event& event) override {
        if (event.kind == Event::Kind::Escrow ||
            (event.kind == Event::Kind::Credit && !IsPosition(event.code))) {
            return false;
        }
        return buffer_.Offer(event);
    }

private:
    std::optional<Reply> CoinId(uint8_t position) const {
        if (!IsPosition(position)) {
            return std::nullopt;
        }
        const auto coin = data_.coins.find(position);
        if (coin == data_.coins.end()) {
            return DataReply(std::vector<uint8_t>(kCoinIdLength, kEmptyPosition));
        }
        return TextReply(coin->second);
    }

    // An error happens at once; a coin only while the acceptor accepts
    // (false: it did not land).
    bool Land(const Event& event) {
        if (event.kind == Event::Kind::Status) {
            buffer_.Record(0, event.code);
        } else if (!accepting_) {
            return false;
        } else if ((mask_ >> (event.code - 1) & 1) == 0) {
            buffer_.Record(0, kInhibitedCoin);
        } else {
            buffer_.Record(event.code, event.path);
        }
        return true;
    }

    // An offered coin waits while the acceptor is inhibited.
    void TakeOffered() {
        const Event* next = buffer_.Next();
        if (next != nullptr && Land(*next)) {
            buffer_.TakeNext();
        }
    }

    CoinAcceptorData data_;
    EventBuffer buffer_;
    bool accepting_ = false; // master inhibit off
    uint16_t mask_ = 0;      // bit k: position k + 1 enabled
    std::size_t nextScheduled_ = 0;
};

} // namespace

std::unique_ptr<KindModel> MakeCoinAcceptorModel(const DeviceConfig& config) {
    return std::make_unique<CoinAcceptorModel>(config.coinAcceptor);
}

} // namespace ccsim
