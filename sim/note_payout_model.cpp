// A note payout: besides the identity every device answers, a buffer of
// bill events read as a bill validator's is, and the inhibit mask and
// master inhibit that decide which bills it takes. Like a bill validator it
// starts inhibited; the events offered to it wait until it takes them.
#include "bill_intake.h"
#include "device.h"
#include "kind_models.h"

namespace ccsim {

namespace {

constexpr uint8_t kReadBuffer = 159;
constexpr uint8_t kMasterInhibit = 228;
constexpr uint8_t kInhibitMask = 231;

using Data = std::span<const uint8_t>;

class NotePayoutModel : public KindModel {
public:
    explicit NotePayoutModel(const DeviceConfig& config)
        : intake_(config.billValidator.events, nullptr)
    {
    }

    void AddCommands(CommandTable& table) override
    {
        table.Add(kMasterInhibit, Sized(1, [this](Device&, Data d) {
                      intake_.SetAccepting((d[0] & 1) != 0);
                      return Ack();
                  }));
        table.Add(kInhibitMask, Sized(2, [this](Device&, Data d) {
                      intake_.SetMask(static_cast<uint16_t>(d[0] | d[1] << 8));
                      return Ack();
                  }));
        table.Add(kReadBuffer,
                  Sized(0, [this](Device&, Data) { return DataReply(intake_.Read()); }));
    }

    bool QueueEvent(const Event& event) override { return intake_.Offer(event); }

private:
    BillIntake intake_;
};

} // namespace

std::unique_ptr<KindModel> MakeNotePayoutModel(const DeviceConfig& config)
{
    return std::make_unique<NotePayoutModel>(config);
}

} // namespace ccsim
