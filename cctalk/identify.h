// The checksum probe and the identification of one device.
#pragma once

#include "state.h"

namespace tellaro {

// Three simple polls: 8-bit checksum, 16-bit CRC, CRC with BNV encryption.
// True when one of them was answered; the record keeps that mode.
bool DetectChecksumMode(Cct& cct, DeviceRecord& dev);

// Reads the identity, the interface and, by kind, the coins, bills or
// denominations of the device at `index` of the table, and registers it in
// the lists of pay rows and device windows. False at the first request
// without a reply.
bool IdentifyDevice(Cct& cct, DeviceRecord& dev, int16_t index);

} // namespace tellaro
