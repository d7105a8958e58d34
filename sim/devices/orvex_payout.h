// The payloads of an Orvex device's payout and float commands, in their
// single-currency (22, 23, 32, 33) and multi-currency (39, 40, 44, 45)
// forms: values lowest byte first, currencies as three letters, counts of
// two bytes.
#pragma once

#include "orvex_stock.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ccsim::orvex {

struct PayoutRequest {
    enum class What : uint8_t { PayValue, FloatValue, PayCounts, FloatCounts };
    What what = What::PayValue;
    bool multiCurrency = false;
    uint32_t amount = 0;                   // the value to pay, or to leave after a float
    uint32_t minPayout = 0;                // a float's minimum payout
    std::string currency;                  // the value's; empty in the single-currency forms
    std::vector<DenominationCount> counts; // currencies empty in the single forms
};

// The request a payload of `header` carries; none when its size does not
// fit the command.
std::optional<PayoutRequest> ReadPayoutRequest(uint8_t header, std::span<const uint8_t> payload);

} // namespace ccsim::orvex
