/*
 * Builds and refreshes an Orvex device's denomination table. GetDeviceSetup, or its multi-currency
 * form, copies the setup reply and sizes every per-denomination list to the entry count the reply
 * can hold. It then asks the route and level of each entry, sending the entry's own bytes as the
 * request. RefreshDeviceLevels later asks only the levels again, from the stored values and codes,
 * then each currency's minimum payout, and redraws the window. Any request without a reply stops
 * the work at once.
 */
#include "orvex_denominations.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

#include "command_bytes.h"
#include "constants.h"
#include "conversions.h"
#include "text_format.h"

namespace tellaro {
namespace {

// All six lists are resized together and zeroed, so index d means the same denomination in each.
void SizeDenominationLists(DeviceRecord& dev, int n) {
    const auto size = static_cast<std::size_t>(n);
    dev.denomCount = static_cast<int16_t>(n);
    dev.denomValues.assign(size, 0);
    dev.denomRoutes.assign(size, std::string());
    dev.denomCodes.assign(size, std::string());
    dev.denomLevels.assign(size, 0);
    dev.payCounts.assign(size, 0);
    dev.floatCounts.assign(size, 0);
}

// A NAK gives the error route; otherwise a non-zero first byte means cashbox, and a zero byte or
// an empty reply means payout.
std::string RouteOf(const CctCommand& cmd) {
    if (NakReceived(cmd)) return std::string(route::Error);
    return std::string(cmd.rxLength > 0 && cmd.rxData[0] != 0 ? route::Cashbox : route::Payout);
}

int32_t LevelOf(const CctCommand& cmd) { return NakReceived(cmd) ? -1 : ReplyNumber(cmd, 0, 2); }

// The number of denominations: as announced, but never more whole entries
// than the reply holds.
int EntryCount(const std::vector<uint8_t>& reply, std::size_t countAt, std::size_t entrySize) {
    if (reply.size() <= countAt) return 0;
    // For example, with the count at 3 and 4-byte entries, a 12-byte reply holds (12 - 3 - 1) / 4
    // = 2 whole entries, so an announced 5 gives 2.
    const std::size_t whole = (reply.size() - countAt - 1) / entrySize;
    return static_cast<int>(std::min<std::size_t>(reply[countAt], whole));
}

// The four value bytes and, for multi-currency, the currency letters.
std::vector<uint8_t> DenomRequest(int32_t value, const std::string* currency) {
    std::vector<uint8_t> tx;
    AppendNumber(tx, value, 4);
    if (currency) AppendCurrency(tx, *currency);
    return tx;
}

// Route and level of denomination d, from the bytes the setup reply gave it.
bool ReadRouteAndLevel(Cct& cct, DeviceRecord& dev, std::size_t d,
                       std::span<const uint8_t> denomBytes, bool mc) {
    if (!Request(cct, dev, mc ? cc::McGetNoteRoute : cc::GetRouting, denomBytes)) return false;
    dev.denomRoutes[d] = RouteOf(dev.cmd);
    if (!Request(cct, dev, mc ? cc::McGetNoteAmount : cc::GetValueAmount, denomBytes)) return false;
    dev.denomLevels[d] = LevelOf(dev.cmd);
    return true;
}

// Least significant byte first: 10 27 00 00 in hex gives 10000.
int32_t ValueOf(std::span<const uint8_t> b) {
    return static_cast<int32_t>(b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
}

} // namespace

bool GetDeviceSetup(Cct& cct, DeviceRecord& dev) {
    if (dev.multiCurrency) return GetDeviceSetupMC(cct, dev);
    if (!Request(cct, dev, cc::GetDeviceSetup)) return false;
    // The route and level requests overwrite the reply: keep it apart.
    const std::vector<uint8_t> setup(dev.cmd.rxData, dev.cmd.rxData + dev.cmd.rxLength);
    const std::string code = ReplyText(dev.cmd, 0, 3);
    // Layout: three currency letters, the count at byte 3, then 4-byte values from byte 4;
    // denomination 1 reads bytes 8 to 11.
    const int n = EntryCount(setup, 3, 4);
    SizeDenominationLists(dev, n);
    for (std::size_t d = 0; d < static_cast<std::size_t>(n); ++d) {
        const std::span<const uint8_t> val(setup.data() + 4 + 4 * d, 4);
        dev.denomCodes[d] = code;
        dev.denomValues[d] = ValueOf(val);
        if (!ReadRouteAndLevel(cct, dev, d, val, false)) return false;
    }
    dev.currencyCount = 1;
    dev.currencies[0] = n > 0 ? dev.denomCodes[0] : code;
    return true;
}

bool GetDeviceSetupMC(Cct& cct, DeviceRecord& dev) {
    if (!Request(cct, dev, cc::McGetDeviceSetup)) return false;
    const std::vector<uint8_t> setup(dev.cmd.rxData, dev.cmd.rxData + dev.cmd.rxLength);
    // Layout: the count at byte 0, then 7-byte entries from byte 1, each four value bytes and
    // three currency letters; entry 2 is bytes 15 to 21.
    const int n = EntryCount(setup, 0, 7);
    SizeDenominationLists(dev, n);
    dev.currencyCount = 0;
    dev.currencies.fill(std::string());
    for (std::size_t d = 0; d < static_cast<std::size_t>(n); ++d) {
        const std::span<const uint8_t> entry(setup.data() + 1 + 7 * d, 7);
        dev.denomValues[d] = ValueOf(entry);
        dev.denomCodes[d] = BytesToText(entry.subspan(4, 3));
        AddDeviceCurrency(dev, dev.denomCodes[d]);
        if (!ReadRouteAndLevel(cct, dev, d, entry, true)) return false;
    }
    return true;
}

void AddDeviceCurrency(DeviceRecord& dev, std::string_view code) {
    // Scans in slot order and stops at the code itself or at the first empty slot; a new code with
    // every slot taken is dropped and not counted.
    for (std::string& slot : dev.currencies) {
        if (slot == code) return;
        if (slot.empty()) {
            slot = code;
            ++dev.currencyCount;
            return;
        }
    }
}

bool RequestMinimumPayout(Cct& cct, DeviceRecord& dev, std::size_t slot) {
    if (!dev.multiCurrency) return Request(cct, dev, cc::GetMinPayout);
    std::array<uint8_t, 3> tx{};
    CopyStringToBytes(dev.currencies[slot], tx, 0);
    return Request(cct, dev, cc::McGetMinimumPayout, tx);
}

int32_t ReplyMinPayout(const CctCommand& cmd) {
    uint64_t v = 0;
    for (std::size_t k = 0; k < cmd.rxLength; ++k) {
        // Any non-zero byte past the fourth means a value beyond 32 bits, taken as the largest; 00
        // 00 00 80 gives 2147483648, which is clamped too.
        if (k >= 4 && cmd.rxData[k] != 0) return INT32_MAX;
        if (k < 4) v |= uint64_t{cmd.rxData[k]} << (8 * k);
    }
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

bool RefreshDeviceLevels(Cct& cct, DeviceRecord& dev) {
    // Cleared before any request, so it stays cleared even when a request below fails.
    dev.refreshLevelsRequest = false;
    const bool mc = dev.multiCurrency;
    // Bounded by the count, with a negative count read as zero, and by the size of the list.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max<int16_t>(dev.denomCount, 0)),
                                   dev.denomValues.size());
    for (std::size_t d = 0; d < n; ++d) {
        const std::string* cur = mc ? &dev.denomCodes[d] : nullptr;
        const auto tx = DenomRequest(dev.denomValues[d], cur);
        if (!Request(cct, dev, mc ? cc::McGetNoteAmount : cc::GetValueAmount, tx)) return false;
        dev.denomLevels[d] = NakReceived(dev.cmd) ? -1 : ReplyNumber(dev.cmd, 0, 2);
    }
    for (std::size_t i = 0; i < dev.currencyCount && i < dev.currencies.size(); ++i) {
        if (!RequestMinimumPayout(cct, dev, i)) return false;
        dev.currencyLimits[i].minPayout = NakReceived(dev.cmd) ? -1 : ReplyMinPayout(dev.cmd);
        dev.currencyLimits[i].currency = dev.currencies[i];
    }
    const auto w = static_cast<std::size_t>(dev.windowIndex);
    // Redrawn only for a window index in range whose entry is bound.
    if (dev.windowIndex >= 0 && w < cct.DeviceWindows.size() && cct.DeviceWindows[w])
        cct.DeviceWindows[w]->UpdateDisplay();
    return true;
}

} // namespace tellaro
