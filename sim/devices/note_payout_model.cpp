// A note payout: besides the identity every device answers, a buffer of
// bill events read as a bill validator's is, and the inhibit mask and
// master inhibit that decide which bills it takes. Like a bill validator it
// starts inhibited; the events offered to it wait until it takes them.
#include "bill_intake.h"
#include "device.h"
#include "kind_models.h"

namespace ccsim {

namespace {

class NotePayoutModel : public KindModel {
public:
    explicit NotePayoutModel(const DeviceConfig& config)
        : intake_(config.billValidator.events, nullptr) {}

    void AddCommands(CommandTable& table) override { AddIntakeCommands(table, intake_); }

    bool QueueEvent(const Event& event) override { return intake_.Offer(event); }

private:
    BillIntake intake_;
};

} // namespace

std::unique_ptr<KindModel> MakeNotePayoutModel(const DeviceConfig& config) {
    return std::make_unique<NotePayoutModel>(config);
}

} // namespace ccsim
