#include "polling_engine.h"

#include <algorithm>
#include <string>

#include "cctalk/constants.h"
#include "cctalk/device_commands.h"
#include "cctalk/exchange.h"
#include "cctalk/keys.h"
#include "cctalk/payout.h"
#include "cctalk/polling.h"
#include "cctalk/setup.h"

namespace tellaro {
namespace {

// The denomination tests address denominations 0 to 6.
constexpr int16_t kTestDenominations = 7;

void Entry(Cct& cct, DeviceRecord& dev, std::string_view title, std::string_view text) {
    AddEvent(cct, dev.eventBox.get(), title, text);
}

bool NakCheck(Cct& cct, DeviceRecord& dev) {
    if (dev.cmd.nakReceived == 0) return false;
    Entry(cct, dev, "NAK RESPONSE", PayoutNakText(dev.cmd.rxData[0]));
    return true;
}

void AckWithEventNumber(Cct& cct, DeviceRecord& dev) {
    if (NakCheck(cct, dev) || dev.securityLevel == 0) return;
    Entry(cct, dev, "REQUEST ACK", "Event number: " + std::to_string(dev.cmd.rxData[0]));
    dev.lastEventCounter = dev.cmd.rxData[0];
}

// Every denomination at level 0 and routed to payout.
bool ResetDenominations(Cct& cct, DeviceRecord& d) {
    for (int16_t j = 0; j < d.denomCount; ++j)
        if (!SetDenominationLevel(cct, d, j, 0)) return false;
    for (int16_t j = 0; j < d.denomCount; ++j)
        if (!SetDenominationRoute(cct, d, j, route::Payout)) return false;
    return true;
}

void RefreshForTest(Cct& cct, DeviceRecord& d) {
    RefreshDeviceLevels(cct, d);
    if (!cct.DeviceWindows.empty() && cct.DeviceWindows[0]) cct.DeviceWindows[0]->UpdateDisplay();
}

// Steps 4 to 6. False ends the tick. A test waits for a current device with
// the denominations it addresses.
bool RunTests(Cct& cct, DeviceRecord& d) {
    if (d.denomCount < kTestDenominations || d.denomValues.size() < kTestDenominations)
        return true;
    if (cct.PayoutTestRequest) {
        if (!ResetDenominations(cct, d) || !SetDenominationRoute(cct, d, 5, route::Payout) ||
            !SetDenominationLevel(cct, d, 6, 20))
            return false;
        std::fill(d.payCounts.begin(), d.payCounts.begin() + kTestDenominations, 0);
        RefreshForTest(cct, d);
        d.payCounts[6] = 20;
        d.payCountTotal = 20;
        PayByDenomination(cct, d, 0);
        cct.PayoutTestRequest = false;
    }
    if (cct.CashboxTestRequest) {
        if (!ResetDenominations(cct, d) || !SetDenominationLevel(cct, d, 5, 20)) return false;
        RefreshForTest(cct, d);
        std::fill(d.floatCounts.begin(), d.floatCounts.begin() + kTestDenominations, 0);
        PayByDenomination(cct, d, 1);
        cct.CashboxTestRequest = false;
    }
    if (cct.ResetValuesRequest) {
        if (!ResetDenominations(cct, d)) return false;
        RefreshForTest(cct, d);
        cct.ResetValuesRequest = false;
    }
    return true;
}

void SystemPay(Cct& cct, uint8_t header) {
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.coinsToPay <= 0) continue;
        DispenseHopperCoins(cct, dev, header);
        if (dev.cmd.nakReceived != 0 && dev.eventLabel) dev.eventLabel->setText("PAYOUT NAK RESPONSE");
    }
}

void ServeNotes(Cct& cct) {
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.billsToPay > 0) {
            Entry(cct, dev, "Bill Dispense request", std::to_string(dev.billsToPay) + " bill(s)");
            CC4DispenseBills(cct, dev);
            if (dev.cmd.nakReceived != 0) Entry(cct, dev, "NAK RESPONSE", "Bill payout!!");
        }
        if (dev.billToCashboxRequest) {
            Entry(cct, dev, "Bill cashbox request", " ");
            CC4StoreBillToCashbox(cct, dev);
            if (dev.cmd.nakReceived != 0) Entry(cct, dev, "NAK RESPONSE", "Bill to cashbox");
        }
    }
}

void ServePayouts(Cct& cct) {
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.payoutRequest) continue;
        dev.payoutRequest = false;
        PayoutAmount(cct, dev);
        if (!NakCheck(cct, dev) && dev.securityLevel > 0) Entry(cct, dev, "REQUEST ACK", "");
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.refreshLevelsRequest) continue;
        dev.refreshLevelsRequest = false;
        RefreshDeviceLevels(cct, dev);
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.floatRequest) continue;
        dev.floatRequest = false;
        FloatAmount(cct, dev);
        AckWithEventNumber(cct, dev);
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.payByDenomRequest) {
            dev.payByDenomRequest = false;
            PayByDenomination(cct, dev, 0);
            AckWithEventNumber(cct, dev);
        }
        if (dev.floatByDenomRequest) {
            dev.floatByDenomRequest = false;
            PayByDenomination(cct, dev, 1);
            AckWithEventNumber(cct, dev);
        }
        if (dev.emptyRequest) {
            dev.emptyRequest = false;
            EmptyDevice(cct, dev);
            NakCheck(cct, dev);
        }
    }
}

// Steps 14 to 17 on the current device. False ends the tick.
bool ServeCurrent(Cct& cct, DeviceRecord& d, EngineHost& host) {
    if (d.barcodeState > 0) {
        if (!ReadBarcodeData(cct, d, d.barcodeState == barcode::InEscrow ? -1 : 0)) return false;
        d.barcodeState = barcode::None;
    }
    if (d.stackRequest) {
        d.stackRequest = false;
        if (!RouteBill(cct, d, d.interfaceCode == iface::CC1 ? 2 : 1)) return false;
    }
    if (d.resetRequest) {
        d.resetRequest = false;
        if (!ResetDevice(cct, d)) return false;
    }
    if (d.stopRequest) {
        host.SetStopLabel("");
        d.stopRequest = false;
        if (!EmergencyStop(cct, d)) return false;
        host.SetStopLabel(std::to_string(d.cmd.rxData[0]));
    }
    return true;
}

bool HasCoinAcceptor(const Cct& cct) {
    return cct.CoinAcceptorIndex >= 0 && cct.CoinAcceptorIndex < kNoCoinAcceptor &&
           static_cast<std::size_t>(cct.CoinAcceptorIndex) < cct.Devices.size();
}

} // namespace

void tmrSystem_Timer(Cct& cct, PollingEngine& engine, EngineHost& host) {
    host.SetTimerEnabled(false);
    // A new start-up may have found fewer devices than the index points past.
    if (engine.PollIndex < 0 || static_cast<std::size_t>(engine.PollIndex) >= cct.Devices.size())
        engine.PollIndex = 0;
    if (cct.PayRowCount > 0) host.SetControlEnableState(0);
    if (cct.Devices.empty()) {
        if (cct.RunFlag) host.SetTimerEnabled(true);
        return;
    }
    DeviceRecord& d = cct.Devices[static_cast<std::size_t>(engine.PollIndex)];

    if (d.reenableRequest) {
        d.reenableRequest = false;
        SetDeviceInhibit(cct, d, 0);
    }
    if (!RunTests(cct, d)) return;
    if (cct.SystemPayRequest) {
        cct.SystemPayRequest = false;
        SystemPay(cct, 167);
    }
    if (cct.SystemCashboxRequest) {
        cct.SystemCashboxRequest = false;
        SystemPay(cct, 39);
    }
    ServeNotes(cct);
    ServePayouts(cct);
    if (!ServeCurrent(cct, d, host)) return;
    if (HasCoinAcceptor(cct) &&
        !PollDevice(cct, cct.Devices[static_cast<std::size_t>(cct.CoinAcceptorIndex)]))
        return;
    if (!PollDevice(cct, d)) return;

    ++engine.PollIndex;
    if (HasCoinAcceptor(cct) && engine.PollIndex == cct.CoinAcceptorIndex) ++engine.PollIndex;
    if (engine.PollIndex >= static_cast<int16_t>(cct.Devices.size())) engine.PollIndex = 0;
    if (cct.RunFlag) host.SetTimerEnabled(true);
}

} // namespace tellaro
