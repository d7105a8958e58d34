#include "polling_engine.h"

#include <algorithm>
#include <string>

#include "cctalk/command.h"
#include "cctalk/constants.h"
#include "cctalk/device_commands.h"
#include "cctalk/exchange.h"
#include "cctalk/keys.h"
#include "cctalk/payout.h"
#include "cctalk/polling.h"
#include "cctalk/setup.h"

namespace tellaro {
namespace {

// The denomination tests address denominations 0 to 6 by position: the payout
// test routes the 6th and pays the 7th, the cashbox test stocks the 6th.
constexpr int16_t kRouteAgain = 5;
constexpr int16_t kPaidDenomination = 6;
constexpr int16_t kStockedDenomination = 5;
constexpr int32_t kTestLevel = 20;

void Entry(Cct& cct, DeviceRecord& dev, std::string_view title, std::string_view text) {
    AddEvent(cct, dev.eventBox.get(), title, text);
}

bool NakCheck(Cct& cct, DeviceRecord& dev) {
    if (dev.cmd.nakReceived == 0) return false;
    Entry(cct, dev, "NAK RESPONSE", PayoutNakText(dev.cmd.rxData[0]));
    return true;
}

// Only an answered command has a NAK or an acknowledgement to show: a lost
// reply was told by the command itself and is no acknowledgement.
void AckWithEventNumber(Cct& cct, DeviceRecord& dev, bool answered) {
    if (!answered || NakCheck(cct, dev) || dev.securityLevel == 0) return;
    Entry(cct, dev, "REQUEST ACK", "Event number: " + std::to_string(dev.cmd.rxData[0]));
    dev.lastEventCounter = dev.cmd.rxData[0];
}

// The denominations a test can address: the Orvex kinds alone hold them, and
// only as far as every array of the table reaches.
int16_t HeldDenominations(const DeviceRecord& d) {
    if (!IsOrvexDevice(d.kind)) return 0;
    const std::size_t n = std::min(
        {static_cast<std::size_t>(std::max<int16_t>(d.denomCount, 0)), d.denomValues.size(),
         d.denomLevels.size(), d.denomRoutes.size(), d.payCounts.size(), d.floatCounts.size()});
    return static_cast<int16_t>(n);
}

// Every held denomination at level 0 and routed to payout.
bool ResetDenominations(Cct& cct, DeviceRecord& d, int16_t held) {
    for (int16_t j = 0; j < held; ++j)
        if (!SetDenominationLevel(cct, d, j, 0)) return false;
    for (int16_t j = 0; j < held; ++j)
        if (!SetDenominationRoute(cct, d, j, route::Payout)) return false;
    return true;
}

void RefreshForTest(Cct& cct, DeviceRecord& d) {
    RefreshDeviceLevels(cct, d);
    if (!cct.DeviceWindows.empty() && cct.DeviceWindows[0]) cct.DeviceWindows[0]->UpdateDisplay();
}

void ClearCounts(std::vector<int32_t>& counts, int16_t held) {
    std::fill_n(counts.begin(), std::min<int16_t>(held, kPaidDenomination + 1), 0);
}

bool PayoutTest(Cct& cct, DeviceRecord& d, int16_t held) {
    if (!ResetDenominations(cct, d, held)) return false;
    if (held > kRouteAgain && !SetDenominationRoute(cct, d, kRouteAgain, route::Payout))
        return false;
    const bool pays = held > kPaidDenomination;
    if (pays && !SetDenominationLevel(cct, d, kPaidDenomination, kTestLevel)) return false;
    ClearCounts(d.payCounts, held);
    RefreshForTest(cct, d);
    if (!pays) {
        Entry(cct, d, "PAYOUT TEST", "No 7th denomination: nothing paid out");
        return true;
    }
    d.payCounts[kPaidDenomination] = kTestLevel;
    d.payCountTotal = kTestLevel;
    PayByDenomination(cct, d, 0);
    return true;
}

bool CashboxTest(Cct& cct, DeviceRecord& d, int16_t held) {
    if (!ResetDenominations(cct, d, held)) return false;
    const bool stocks = held > kStockedDenomination;
    if (stocks && !SetDenominationLevel(cct, d, kStockedDenomination, kTestLevel)) return false;
    RefreshForTest(cct, d);
    if (!stocks) Entry(cct, d, "CASHBOX TEST", "No 6th denomination: its level is not set");
    ClearCounts(d.floatCounts, held);
    PayByDenomination(cct, d, 1);
    return true;
}

bool ResetValuesTest(Cct& cct, DeviceRecord& d, int16_t held) {
    if (!ResetDenominations(cct, d, held)) return false;
    RefreshForTest(cct, d);
    return true;
}

// The payout test, the cashbox test and the reset of values that are
// requested, on the current device. False ends the tick and leaves the
// request set. A device without denominations gets none of a test's commands:
// the operator is told, and the request is served all the same.
bool RunTests(Cct& cct, DeviceRecord& d) {
    struct Test {
        bool Cct::*request;
        std::string_view title;
        bool (*run)(Cct&, DeviceRecord&, int16_t);
    };
    static constexpr Test kTests[] = {{&Cct::PayoutTestRequest, "PAYOUT TEST", PayoutTest},
                                      {&Cct::CashboxTestRequest, "CASHBOX TEST", CashboxTest},
                                      {&Cct::ResetValuesRequest, "RESET VALUES", ResetValuesTest}};
    const int16_t held = HeldDenominations(d);
    for (const Test& t : kTests) {
        if (!(cct.*t.request)) continue;
        if (held == 0)
            Entry(cct, d, t.title, "No denominations on this device: test skipped");
        else if (!t.run(cct, d, held))
            return false;
        cct.*t.request = false;
    }
    return true;
}

// A refused or lost dispense keeps what the row's event label says of it
// (the NAK, or the command layer's notice) until the next Pay: the same
// tick's status poll would overwrite it before anyone saw it.
void SystemPay(Cct& cct, uint8_t header) {
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.coinsToPay <= 0) continue;
        const bool sent = DispenseHopperCoins(cct, dev, header);
        if (Naked(dev.cmd) && dev.eventLabel) dev.eventLabel->setText("PAYOUT NAK RESPONSE");
        if (!sent || Naked(dev.cmd)) dev.payoutNoticeHeld = true;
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
        if (PayoutAmount(cct, dev) && !NakCheck(cct, dev) && dev.securityLevel > 0)
            Entry(cct, dev, "REQUEST ACK", "");
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.refreshLevelsRequest) continue;
        dev.refreshLevelsRequest = false;
        RefreshDeviceLevels(cct, dev);
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.floatRequest) continue;
        dev.floatRequest = false;
        AckWithEventNumber(cct, dev, FloatAmount(cct, dev));
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.payByDenomRequest) {
            dev.payByDenomRequest = false;
            AckWithEventNumber(cct, dev, PayByDenomination(cct, dev, 0));
        }
        if (dev.floatByDenomRequest) {
            dev.floatByDenomRequest = false;
            AckWithEventNumber(cct, dev, PayByDenomination(cct, dev, 1));
        }
        if (dev.emptyRequest) {
            dev.emptyRequest = false;
            EmptyDevice(cct, dev);
            NakCheck(cct, dev);
        }
    }
}

// The current device's barcode read, bill stack, reset and emergency stop,
// those that are requested. False ends the tick.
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

// The tick ends here: the timer stays off, and the operator is told which
// device's exchange stopped polling.
void Stop(EngineHost& host, const DeviceRecord& dev) {
    const std::string& label = dev.cmdInfo.commandName.str();
    const std::string device = dev.kind + " at address " + std::to_string(dev.address);
    host.PollingStopped("Polling stopped: " +
                        (Replied(dev.cmd) ? label + " to " + device + " did not succeed"
                                          : "no response to " + label + " from " + device) +
                        ". Halt, then Run, to poll again.");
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
    if (!RunTests(cct, d)) return Stop(host, d);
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
    if (!ServeCurrent(cct, d, host)) return Stop(host, d);
    if (HasCoinAcceptor(cct)) {
        DeviceRecord& acceptor = cct.Devices[static_cast<std::size_t>(cct.CoinAcceptorIndex)];
        if (!PollDevice(cct, acceptor)) return Stop(host, acceptor);
    }
    if (!PollDevice(cct, d)) return Stop(host, d);

    ++engine.PollIndex;
    if (HasCoinAcceptor(cct) && engine.PollIndex == cct.CoinAcceptorIndex) ++engine.PollIndex;
    if (engine.PollIndex >= static_cast<int16_t>(cct.Devices.size())) engine.PollIndex = 0;
    if (cct.RunFlag) host.SetTimerEnabled(true);
}

} // namespace tellaro
