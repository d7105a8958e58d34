/*
 * Reads two optional device properties: the three-letter current interface and a hopper's
 * detection rate. Both requests are sent without reporting a missing reply, so silence gives a
 * default instead of a failure: the CCT interface, or a hopper marked as without rates.
 */
#include "interface_and_rates.h"

#include <array>

#include "command_bytes.h"
#include "constants.h"

namespace tellaro {

std::string GetCurrentInterface(Cct& cct, DeviceRecord& dev) {
    static constexpr std::array<uint8_t, 2> kRequest{129, 15};
    Request(cct, dev, cc::GetCurrentInterface, kRequest,
            {.deviceName = "", .reportsMissingReply = false});
    if (!Replied(dev.cmd)) return std::string(iface::CCT);
    return ReplyText(dev.cmd, 0, 3);
}

bool GetRates(Cct& cct, DeviceRecord& dev) {
    static constexpr std::array<uint8_t, 1> kRequest{132};
    Request(cct, dev, cc::GetRates, kRequest, {.reportsMissingReply = false});
    // A missing reply is read from the status, so the function still returns true.
    if (dev.cmd.responseStatus == kNoReply) {
        dev.ratesSupported = false;
        dev.detectionRate = 0;
        return true;
    }
    dev.ratesSupported = true;
    // The field is signed 16-bit: a rate beyond it is shown as the largest.
    const int32_t rate = ReplyNumber(dev.cmd, 0, 2);
    dev.detectionRate = static_cast<int16_t>(rate > 32767 ? 32767 : rate);
    return true;
}

} // namespace tellaro
