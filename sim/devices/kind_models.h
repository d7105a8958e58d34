// The models of the kinds with commands of their own; kind_model.cpp picks
// one by the device's equipment category.
#pragma once

#include "kind_model.h"

#include <memory>

namespace ccsim {

struct DeviceConfig;

// Coin hoppers ("Payout", and a Kavel unit reporting "KAVEL"): the coin
// they pay and their detection rate.
std::unique_ptr<KindModel> MakeHopperModel(const DeviceConfig& config);

// Coin acceptors: the coin id of each position.
std::unique_ptr<KindModel> MakeCoinAcceptorModel(const DeviceConfig& config);

// Bill validators: bill ids and country scaling, the encryption support,
// encrypted monetary ids and the note recycler's version.
std::unique_ptr<KindModel> MakeBillValidatorModel(const DeviceConfig& config);

// Note payouts: a buffer of bill events with its inhibit mask and master
// inhibit.
std::unique_ptr<KindModel> MakeNotePayoutModel(const DeviceConfig& config);

// Orvex hoppers and payouts: data storage, PIN, denomination setup, routes,
// levels, minimum payouts and the hopper's payout options.
std::unique_ptr<KindModel> MakeOrvexModel(const DeviceConfig& config);

} // namespace ccsim
