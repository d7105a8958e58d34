/*
 * Plans payouts from a stock of denominations and then carries them out. The Plan functions turn a
 * request into a Plan of (stock index, pieces) pairs or into a Refusal. Amount requests go through
 * Candidates and the bounded ExactSearch, while denomination requests use direct per-index counts.
 * A Move takes a plan and the stock it was made against, and Step pays it out a few pieces at a
 * time, lowering levels and keeping per-currency totals of paid against planned. Plan indexes are
 * positions in the stock vector, so the stock must keep its order between planning and stepping.
 */
#include "orvex_stock.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace ccsim::orvex {

namespace {

// The exact search gives up after this many steps; an amount it cannot
// make by then counts as not exact.
constexpr long kSearchSteps = 200000;

// Saturates at the largest uint32_t, so a large sum is not wrapped when it is narrowed.
uint32_t Clamped(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

struct Candidate {
    std::size_t index;
    uint64_t value;
    uint64_t level;
};

// The payable denominations of `currency`, larger values first.
std::vector<Candidate> Candidates(const std::vector<Denomination>& stock,
                                  const std::string& currency) {
    std::vector<Candidate> out;
    for (std::size_t i = 0; i < stock.size(); ++i) {
        const Denomination& d = stock[i];
        // Payable ensures the level exists before it is read, and denominations at level 0 are
        // left out so the search never tries them.
        if (Payable(d) && d.currency == currency && *d.level > 0) {
            out.push_back({i, d.value, *d.level});
        }
    }
    // Stable, so equal values keep their stock order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Candidate& a, const Candidate& b) { return a.value > b.value; });
    return out;
}

uint64_t Total(const std::vector<Candidate>& c) {
    return std::accumulate(c.begin(), c.end(), uint64_t{0}, [](uint64_t sum, const Candidate& d) {
        return sum + d.value * d.level;
    });
}

// Depth first, the most pieces of the larger values tried first.
class ExactSearch {
public:
    explicit ExactSearch(const std::vector<Candidate>& c)
        : c_(c), counts_(c.size()), rest_(c.size() + 1) {
        // rest_[i] is the value held by candidates i onward: values 5 at level 2 and 2 at level 3
        // give rest_ = {16, 6, 0}, which lets Search give up when even all the remaining pieces
        // fall short.
        for (std::size_t i = c.size(); i-- > 0;) {
            rest_[i] = rest_[i + 1] + c[i].value * c[i].level;
        }
    }

    std::optional<Plan> Find(uint64_t amount) {
        if (!Search(0, amount)) {
            return std::nullopt;
        }
        Plan plan;
        for (std::size_t i = 0; i < c_.size(); ++i) {
            if (counts_[i] > 0) {
                plan.push_back({c_[i].index, static_cast<uint32_t>(counts_[i])});
            }
        }
        return plan;
    }

private:
    bool Search(std::size_t i, uint64_t remaining) {
        if (remaining == 0) {
            // Later counts are zeroed because a deeper, failed branch may have left values in
            // them.
            std::fill(counts_.begin() + static_cast<std::ptrdiff_t>(i), counts_.end(), 0);
            return true;
        }
        // Every call that gets this far spends one step, so a large search returns false once the
        // budget runs out, even when an exact plan exists.
        if (i == c_.size() || rest_[i] < remaining || --steps_ <= 0) {
            return false;
        }
        // n starts at the most pieces that fit and counts down to 0. With 5 at level 2, 2 at level
        // 3 and 9 to make, n = 1 of 5 leaves 4, and two pieces of 2 finish it.
        for (uint64_t n = std::min(c_[i].level, remaining / c_[i].value) + 1; n-- > 0;) {
            counts_[i] = n;
            if (Search(i + 1, remaining - n * c_[i].value)) {
                return true;
            }
            // Stops at once when the budget ran out inside a deeper call, instead of trying
            // smaller counts.
            if (steps_ <= 0) {
                return false;
            }
        }
        return false;
    }

    const std::vector<Candidate>& c_;
    std::vector<uint64_t> counts_;
    std::vector<uint64_t> rest_; // what the candidates from i on hold
    long steps_ = kSearchSteps;
};

Planned Refuse(Refusal why) { return Planned{{}, why}; }

const Denomination* FindIn(const std::vector<Denomination>& stock, uint32_t value,
                           const std::string& currency, std::size_t& index) {
    for (std::size_t i = 0; i < stock.size(); ++i) {
        if (stock[i].value == value && stock[i].currency == currency) {
            index = i;
            return &stock[i];
        }
    }
    return nullptr;
}

// The stock as it would be after `plan`.
std::vector<Denomination> After(std::vector<Denomination> stock, const Plan& plan) {
    for (const Pieces& p : plan) {
        stock[p.denomination].level = static_cast<uint16_t>(*stock[p.denomination].level - p.count);
    }
    return stock;
}

} // namespace

// Only route 0 with a known level can pay out.
bool Payable(const Denomination& d) { return d.route == 0 && d.level.has_value(); }

Planned PlanPayout(const std::vector<Denomination>& stock, const std::string& currency,
                   uint32_t amount) {
    const auto candidates = Candidates(stock, currency);
    if (Total(candidates) < amount) {
        return Refuse(Refusal::LevelNotSufficient);
    }
    // A zero amount is refused as not exact, and so is any amount the search cannot make within
    // its budget.
    auto plan = amount > 0 ? ExactSearch(candidates).Find(amount) : std::nullopt;
    if (!plan) {
        return Refuse(Refusal::NotExactAmount);
    }
    return Planned{std::move(*plan), std::nullopt};
}

Planned PlanFloat(const std::vector<Denomination>& stock, const std::string& currency,
                  uint32_t minPayout, uint32_t keep) {
    const auto candidates = Candidates(stock, currency);
    const uint64_t total = Total(candidates);
    if (total < keep) {
        return Refuse(Refusal::LevelNotSufficient);
    }
    Plan plan;
    // Pays out exactly total minus keep: 100 held with 30 to keep gives a plan for 70. When total
    // equals keep, the plan stays empty.
    if (total > keep) {
        auto found = ExactSearch(candidates).Find(total - keep);
        if (!found) {
            return Refuse(Refusal::NotExactAmount);
        }
        plan = std::move(*found);
    }
    // Then checks that the stock left after the plan can still make minPayout exactly; otherwise
    // the float is refused.
    if (minPayout > 0) {
        const auto left = After(stock, plan);
        if (!ExactSearch(Candidates(left, currency)).Find(minPayout)) {
            return Refuse(Refusal::NotExactAmount);
        }
    }
    return Planned{std::move(plan), std::nullopt};
}

Planned PlanPayByDenomination(const std::vector<Denomination>& stock,
                              std::span<const DenominationCount> counts) {
    std::vector<uint64_t> wanted(stock.size(), 0);
    for (const DenominationCount& c : counts) {
        std::size_t i = 0;
        const Denomination* d = FindIn(stock, c.value, c.currency, i);
        // An unknown value or currency is refused as not exact, and an unpayable or short
        // denomination as level not sufficient.
        if (d == nullptr) {
            return Refuse(Refusal::NotExactAmount);
        }
        // Repeated entries for one denomination add up before the level check.
        wanted[i] += c.count;
        if (!Payable(*d) || wanted[i] > *d->level) {
            return Refuse(Refusal::LevelNotSufficient);
        }
    }
    Plan plan;
    for (std::size_t i = 0; i < stock.size(); ++i) {
        if (wanted[i] > 0) {
            plan.push_back({i, static_cast<uint32_t>(wanted[i])});
        }
    }
    // A request that asks for no pieces is refused.
    if (plan.empty()) {
        return Refuse(Refusal::NotExactAmount);
    }
    return Planned{std::move(plan), std::nullopt};
}

Planned PlanFloatByDenomination(const std::vector<Denomination>& stock,
                                std::span<const DenominationCount> counts,
                                const std::string& currency) {
    std::vector<uint64_t> keep(stock.size(), 0);
    for (const DenominationCount& c : counts) {
        std::size_t i = 0;
        if (FindIn(stock, c.value, c.currency, i) == nullptr) {
            return Refuse(Refusal::NotExactAmount);
        }
        keep[i] += c.count;
    }
    Plan plan;
    for (std::size_t i = 0; i < stock.size(); ++i) {
        const Denomination& d = stock[i];
        // An empty currency floats every currency; kept counts on denominations outside the chosen
        // currency are ignored.
        if (!currency.empty() && d.currency != currency) {
            continue;
        }
        if (!Payable(d)) {
            if (keep[i] > 0) {
                return Refuse(Refusal::LevelNotSufficient);
            }
            continue;
        }
        if (keep[i] > *d.level) {
            return Refuse(Refusal::LevelNotSufficient);
        }
        // Pays out the excess over the kept count: level 10 with keep 4 plans 6 pieces.
        if (keep[i] < *d.level) {
            plan.push_back({i, static_cast<uint32_t>(*d.level - keep[i])});
        }
    }
    return Planned{std::move(plan), std::nullopt};
}

Planned PlanEmpty(const std::vector<Denomination>& stock) {
    Plan plan;
    for (std::size_t i = 0; i < stock.size(); ++i) {
        // Empties every denomination with a known positive level, whether or not it is payable.
        if (stock[i].level.value_or(0) > 0) {
            plan.push_back({i, *stock[i].level});
        }
    }
    return Planned{std::move(plan), std::nullopt};
}

Move::Move(Kind kind, Plan plan, const std::vector<Denomination>& stock)
    : kind_(kind), plan_(std::move(plan)) {
    std::vector<uint64_t> planned;
    for (const Pieces& p : plan_) {
        left_.push_back(p.count);
        const Denomination& d = stock[p.denomination];
        const auto same = std::find_if(moved_.begin(), moved_.end(),
                                       [&](const Amount& a) { return a.currency == d.currency; });
        // Taken before the push_back, so for a new currency it is already the index the new entry
        // receives.
        const auto at = static_cast<std::size_t>(same - moved_.begin());
        if (same == moved_.end()) {
            moved_.push_back({0, 0, d.currency});
            planned.push_back(0);
        }
        amountOf_.push_back(at);
        // For example, 2 pieces of 100 and 3 of 50 in one currency give that currency's entry a
        // requested total of 350.
        planned[at] += uint64_t{d.value} * p.count;
    }
    for (std::size_t k = 0; k < moved_.size(); ++k) {
        moved_[k].requested = Clamped(planned[k]);
    }
}

bool Move::Step(std::vector<Denomination>& stock, uint32_t pieces) {
    if (PiecesLeft() == 0) {
        return false;
    }
    // Pays in plan order, each entry limited by its pieces left, the pieces still to move and the
    // current level; an absent level counts as 0 and is set to 0.
    for (std::size_t k = 0; k < plan_.size() && pieces > 0; ++k) {
        Denomination& d = stock[plan_[k].denomination];
        const uint32_t n = std::min({left_[k], pieces, uint32_t{d.level.value_or(0)}});
        d.level = static_cast<uint16_t>(d.level.value_or(0) - n);
        left_[k] -= n;
        pieces -= n;
        Amount& a = moved_[amountOf_[k]];
        a.value = Clamped(uint64_t{a.value} + uint64_t{d.value} * n);
        // A level set lower meanwhile: the pieces that are not there stay unpaid.
        if (!d.level || *d.level == 0) {
            left_[k] = 0;
        }
    }
    // True whenever something was left to pay, even if no piece moved.
    return true;
}

// Once this reaches zero, Step returns false.
uint32_t Move::PiecesLeft() const {
    return std::accumulate(left_.begin(), left_.end(), uint32_t{0});
}

} // namespace ccsim::orvex
