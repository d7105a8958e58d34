// A device's encryption support and keys, key switches, and the secured note
// commands of a CC4 note recycler.
#pragma once

#include <string>
#include <string_view>

#include "state.h"

namespace tellaro {

struct EncryptionSupport {
    uint8_t protocolLevel = 0;
    uint8_t commandLevel = 0;
    uint8_t protocolKeySize = 0;
    uint8_t commandKeySize = 0;
    uint8_t commandBlockSize = 0;
    uint8_t trustedMode = 0;
    std::string bnvKeyText; // six upper-case hex digits
    std::string desKeyText; // sixteen
};

// Sent directly: no message when unanswered; `support` is filled only on a reply.
bool RequestEncryptionSupport(Cct& cct, DeviceRecord& dev, EncryptionSupport& support);

// Gives the device a new DES key, sixteen hex digits written like every DES
// key text of the system (the last pair is key byte 0). The record's own key
// is not changed. False when unanswered or refused with a NAK.
bool SwitchDesKey(Cct& cct, DeviceRecord& dev, std::string_view newKey);

// Gives the device a new BNV code and, once accepted, speaks under it; then
// asks the device to store it. False when either command is unanswered or
// refused with a NAK; a refused switch leaves the record's code as it was.
bool SwitchBnvKey(Cct& cct, DeviceRecord& dev, std::string_view newKey);

void CC4DispenseBills(Cct& cct, DeviceRecord& dev);
void CC4StoreBillToCashbox(Cct& cct, DeviceRecord& dev);

} // namespace tellaro
