// Single-purpose device commands: routes, levels, stop, reset, empty,
// barcodes, bills in escrow, enable and inhibit. Each returns true when the
// device answered (a NAK included).
#pragma once

#include <string_view>

#include "state.h"

namespace tellaro {

bool SetDenominationRoute(Cct& cct, DeviceRecord& dev, int16_t index, std::string_view route);
bool SetDenominationLevel(Cct& cct, DeviceRecord& dev, int16_t index, int32_t level);
bool EmergencyStop(Cct& cct, DeviceRecord& dev);
bool ResetDevice(Cct& cct, DeviceRecord& dev);
bool EmptyDevice(Cct& cct, DeviceRecord& dev);
// Reads the barcode and writes it to the event box as escrowed or stacked.
bool ReadBarcodeData(Cct& cct, DeviceRecord& dev, int16_t escrow);
bool RouteBill(Cct& cct, DeviceRecord& dev, uint8_t code);
// inhibit 0 enables, any other value inhibits; the requests depend on kind.
bool SetDeviceInhibit(Cct& cct, DeviceRecord& dev, uint8_t inhibit);

} // namespace tellaro
