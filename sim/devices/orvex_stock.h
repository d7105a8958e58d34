// The notes or coins an Orvex device holds, and how a payout, float or empty
// takes them: which pieces of which denominations, and their going over a
// few status requests.
#pragma once

#include "kind_data.h"
#include "orvex_data.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ccsim::orvex {

// Why the device refuses a payout, float or empty: the first data byte of
// its NAK.
enum class Refusal : uint8_t {
    LevelNotSufficient = 1,
    NotExactAmount = 2,
    Busy = 3,
    Disabled = 4,
    LidOpen = 5,
    Jammed = 6,
    CalibrationError = 7,
    Fraud = 8,
};

// Pieces of one denomination, by its index in the device's list.
struct Pieces {
    std::size_t denomination = 0;
    uint32_t count = 0;
};
using Plan = std::vector<Pieces>;

struct Planned {
    Plan plan;
    std::optional<Refusal> refusal; // set: nothing is planned
};

// A count of one denomination as a by-denomination command names it.
struct DenominationCount {
    uint32_t value = 0;
    std::string currency;
    uint32_t count = 0;
};

// A denomination pays only when routed to payout and its level is known.
bool Payable(const Denomination& d);

// Exactly `amount` from the payable denominations of `currency`, as many of
// the larger pieces as the amount allows. Refused: more than the stock
// holds (LevelNotSufficient), or no exact combination (NotExactAmount).
Planned PlanPayout(const std::vector<Denomination>& stock, const std::string& currency,
                   uint32_t amount);

// To the cashbox whatever is above `keep` in `currency`, larger pieces
// first, leaving a stock that can still pay `minPayout` exactly.
Planned PlanFloat(const std::vector<Denomination>& stock, const std::string& currency,
                  uint32_t minPayout, uint32_t keep);

// The named counts, each of a payable denomination.
Planned PlanPayByDenomination(const std::vector<Denomination>& stock,
                              std::span<const DenominationCount> counts);

// Each payable denomination of `currency` (every currency when empty) down
// to its named count, 0 when it is not named.
Planned PlanFloatByDenomination(const std::vector<Denomination>& stock,
                                std::span<const DenominationCount> counts,
                                const std::string& currency);

// Every piece held.
Planned PlanEmpty(const std::vector<Denomination>& stock);

// A planned move under way: each step takes some pieces out of the stock.
class Move {
public:
    enum class Kind : uint8_t { Payout, Float, Empty };

    Move(Kind kind, Plan plan, const std::vector<Denomination>& stock);

    Kind kind() const { return kind_; }
    // Takes up to `pieces` pieces out of `stock`; false when none was left.
    bool Step(std::vector<Denomination>& stock, uint32_t pieces);
    uint32_t PiecesLeft() const;
    // Per currency, in the order of the plan: the value moved so far and the
    // value planned.
    const std::vector<Amount>& Moved() const { return moved_; }
    const Plan& plan() const { return plan_; }

private:
    Kind kind_;
    Plan plan_;
    std::vector<uint32_t> left_; // per plan entry
    std::vector<Amount> moved_;
    std::vector<std::size_t> amountOf_; // per plan entry: its entry in moved_
};

} // namespace ccsim::orvex
