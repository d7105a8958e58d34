/*
 * Issues single device commands through Request. The header is chosen from the record's kind,
 * interface code or multiCurrency flag. The cached route or level in the record is written only
 * after its request succeeds. SetDeviceInhibit dispatches by kind to helpers that send the inhibit
 * mask, master inhibit, hopper or recycler enable in the order each kind needs.
 */
#include "device_commands.h"

#include <vector>

#include "command_bytes.h"
#include "constants.h"
#include "conversions.h"

namespace tellaro {
namespace {

// Checked against denomValues only; the same index then reads denomCodes and writes denomRoutes or
// denomLevels.
bool ValidIndex(const DeviceRecord& dev, int16_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < dev.denomValues.size();
}

bool MaskThenMaster(Cct& cct, DeviceRecord& dev, uint8_t enable, bool refresh) {
    if (!Request(cct, dev, cc::ModifyInhibitStatus, {dev.inhibitMask[0], dev.inhibitMask[1]}))
        return false;
    // Set only once the mask request has succeeded, whatever the master request then does.
    if (refresh) dev.refreshLevelsRequest = true;
    return Request(cct, dev, cc::ModifyMasterInhibit, {enable});
}

bool InhibitHopper(Cct& cct, DeviceRecord& dev, uint8_t hopperSwitch) {
    if (!Request(cct, dev, cc::TestHopper)) return false;
    for (std::size_t i = 0; i < 3; ++i)
        dev.statusBytes[i] = i < dev.cmd.rxLength ? dev.cmd.rxData[i] : uint8_t{0};
    // With bit 0x40 of the first status byte set, the device is reset before it is enabled; a
    // failed reset stops here.
    if ((dev.statusBytes[0] & 0x40) && !ResetDevice(cct, dev)) return false;
    return Request(cct, dev, cc::EnableHopper, {hopperSwitch});
}

bool InhibitBillValidator(Cct& cct, DeviceRecord& dev, uint8_t enable, uint8_t recyclerSwitch) {
    // The record's mask is overwritten before sending, so it changes even if the request fails.
    dev.inhibitMask = {255, 255};
    if (!Request(cct, dev, cc::ModifyInhibitStatus, {255, 255})) return false;
    if (!Request(cct, dev, cc::ModifyMasterInhibit, {enable})) return false;
    if (dev.interfaceCode == iface::CC4)
        return Request(cct, dev, cc::EnableRecycler, {recyclerSwitch});
    return true;
}

} // namespace

bool SetDenominationRoute(Cct& cct, DeviceRecord& dev, int16_t index, std::string_view route) {
    if (!ValidIndex(dev, index)) return false;
    const auto i = static_cast<std::size_t>(index);
    // 1 for Cashbox; any other route text, Error included, sends 0.
    std::vector<uint8_t> tx{static_cast<uint8_t>(route == route::Cashbox ? 1 : 0)};
    AppendNumber(tx, dev.denomValues[i], 4);
    if (dev.multiCurrency) AppendCurrency(tx, dev.denomCodes[i]);
    if (!Request(cct, dev, dev.multiCurrency ? cc::McSetNoteRoute : cc::SetRouting, tx))
        return false;
    dev.denomRoutes[i] = route;
    return true;
}

bool SetDenominationLevel(Cct& cct, DeviceRecord& dev, int16_t index, int32_t level) {
    if (!ValidIndex(dev, index)) return false;
    const auto i = static_cast<std::size_t>(index);
    std::vector<uint8_t> tx;
    AppendNumber(tx, dev.denomValues[i], 4);
    AppendNumber(tx, level, 2);
    if (dev.multiCurrency) AppendCurrency(tx, dev.denomCodes[i]);
    if (!Request(cct, dev, dev.multiCurrency ? cc::McSetNoteAmount : cc::SetValueAmount, tx))
        return false;
    dev.denomLevels[i] = level;
    return true;
}

bool EmergencyStop(Cct& cct, DeviceRecord& dev) { return Request(cct, dev, cc::EmergencyStop); }

bool ResetDevice(Cct& cct, DeviceRecord& dev) { return Request(cct, dev, cc::ResetDevice); }

bool EmptyDevice(Cct& cct, DeviceRecord& dev) {
    // The CC1 interface uses its own empty command.
    if (dev.interfaceCode == iface::CC1) return Request(cct, dev, cc::EmptyPayout);
    return Request(cct, dev, cc::Empty);
}

bool ReadBarcodeData(Cct& cct, DeviceRecord& dev, int16_t escrow) {
    if (!Request(cct, dev, cc::ReadBarcodeData)) return false;
    AddEvent(cct, dev.eventBox.get(),
             escrow != 0 ? "Barcode Escrow :" : "Barcode Stacked :", ReplyText(dev.cmd));
    return true;
}

bool RouteBill(Cct& cct, DeviceRecord& dev, uint8_t code) {
    return Request(cct, dev, cc::RouteBill, {code});
}

bool SetDeviceInhibit(Cct& cct, DeviceRecord& dev, uint8_t inhibit) {
    // inhibit 0 gives enable 1 and switch 165; any other value gives 0 for both. The bill
    // validator receives the same switch for its recycler.
    const uint8_t enable = inhibit == 0 ? 1 : 0;
    const uint8_t hopperSwitch = inhibit == 0 ? 165 : 0;
    if (IsOrvexPayout(dev.kind)) return MaskThenMaster(cct, dev, enable, true);
    if (IsNotePayout(dev.kind)) return MaskThenMaster(cct, dev, enable, false);
    if (IsHopper(dev.kind)) return InhibitHopper(cct, dev, hopperSwitch);
    if (IsBillValidator(dev.kind)) return InhibitBillValidator(cct, dev, enable, hopperSwitch);
    if (IsCoinAcceptor(dev.kind)) {
        // Coin acceptors get master inhibit first and the mask second, the reverse of
        // MaskThenMaster.
        if (!Request(cct, dev, cc::ModifyMasterInhibit, {enable})) return false;
        return Request(cct, dev, cc::ModifyInhibitStatus, {dev.inhibitMask[0], dev.inhibitMask[1]});
    }
    // A kind not matched above sends nothing and reports success.
    return true;
}

} // namespace tellaro
