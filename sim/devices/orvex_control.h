// What a test or the demo may do to a running Orvex device: report a status
// code of its choosing, feed a barcode ticket, or make the device refuse its
// payouts as a jammed or opened unit does.
#pragma once

#include "orvex_data.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ccsim {

class Bus;

class OrvexControl {
public:
    virtual ~OrvexControl() = default;
    // Reported once, in the next status reply, after the device's own codes.
    virtual void QueueStatus(orvex::StatusEntry entry) = 0;
    // A ticket into escrow; false while another one waits there.
    virtual bool InsertTicket(std::string text) = 0;
    // Every payout, float and empty refused with this reason (5 lid open,
    // 6 jammed, 7 calibration error) until cleared with none.
    virtual void RefusePayouts(std::optional<uint8_t> reason) = 0;
};

// Runs `act` on the Orvex device at `address` under the bus's lock; false
// when the bus has no Orvex device there.
bool WithOrvex(Bus& bus, uint8_t address, const std::function<void(OrvexControl&)>& act);

} // namespace ccsim
