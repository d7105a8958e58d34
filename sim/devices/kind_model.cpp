/*
 * Picks the model for a device by exact match of its equipment category text. Any kind not listed
 * gets the plain KindModel, whose three hooks do nothing.
 */
#include "kind_model.h"

#include "device.h"
#include "kind_models.h"

#include <map>
#include <string_view>

namespace ccsim {

namespace {

using KindFactory = std::unique_ptr<KindModel> (*)(const DeviceConfig& config);

// Kinds with commands of their own, by equipment category text.
const std::map<std::string_view, KindFactory>& KindFactories() {
    // Built once on first use. The string_view keys refer to the constexpr texts in kinds, so they
    // stay valid. Two factories serve two categories each: KAVEL with Payout, and both Orvex
    // kinds.
    static const std::map<std::string_view, KindFactory> factories{
        {kinds::Hopper, MakeHopperModel},
        {kinds::Kavel, MakeHopperModel},
        {kinds::CoinAcceptor, MakeCoinAcceptorModel},
        {kinds::BillValidator, MakeBillValidatorModel},
        {kinds::OrvexHopper, MakeOrvexModel},
        {kinds::OrvexPayout, MakeOrvexModel},
        {kinds::NotePayout, MakeNotePayoutModel},
    };
    return factories;
}

} // namespace

void KindModel::AddCommands(CommandTable&) {}

bool KindModel::QueueEvent(const Event&) { return false; }

void KindModel::Elapse(std::chrono::milliseconds) {}

std::unique_ptr<KindModel> MakeKindModel(const DeviceConfig& config) {
    const auto& factories = KindFactories();
    // The comparison is case-sensitive, so a kind of "payout" gets the plain model.
    const auto found = factories.find(config.kind);
    if (found != factories.end()) {
        return found->second(config);
    }
    return std::make_unique<KindModel>();
}

} // namespace ccsim
