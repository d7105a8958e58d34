/*
 * Sends PIN entry and payout option requests. PinBytes packs the PIN text, and GetPayoutOptions
 * reads back the two record fields that SetPayoutOptions sends.
 */
#include "device_options.h"

#include "command_bytes.h"

namespace tellaro {

std::array<uint8_t, 4> PinBytes(std::string_view pin) {
    std::array<uint8_t, 4> bytes{};
    // "12345678" gives pairs "78", "56", "34", "12" in that order.
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = HexPair(pin, 6 - 2 * k);
    return bytes;
}

bool EnterPinNumber(Cct& cct, DeviceRecord& dev, std::string_view pin) {
    return Request(cct, dev, cc::EnterPinNumber, PinBytes(pin));
}

bool EnterNewPinNumber(Cct& cct, DeviceRecord& dev, std::string_view pin) {
    return Request(cct, dev, cc::EnterNewPinNumber, PinBytes(pin));
}

bool SetPayoutOptions(Cct& cct, DeviceRecord& dev) {
    return Request(cct, dev, cc::SetPayoutOptions, {dev.payoutOptions1, dev.payoutOptions2});
}

bool GetPayoutOptions(Cct& cct, DeviceRecord& dev) {
    if (!Request(cct, dev, cc::GetPayoutOptions)) return false;
    dev.payoutOptions1 = dev.cmd.rxLength > 0 ? dev.cmd.rxData[0] : 0;
    dev.payoutOptions2 = dev.cmd.rxLength > 1 ? dev.cmd.rxData[1] : 0;
    return true;
}

} // namespace tellaro
