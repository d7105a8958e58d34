#include "polling_engine.h"

#include <algorithm>
#include <string>
#include <utility>

#include "cctalk/command_bytes.h"
#include "cctalk/constants.h"
#include "cctalk/device_commands.h"
#include "cctalk/encryption_keys.h"
#include "cctalk/exchange.h"
#include "cctalk/orvex_denominations.h"
#include "cctalk/payout.h"
#include "cctalk/polling.h"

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

std::string NoResponseText(const DeviceRecord& dev) {
    return "No response to " + dev.unansweredLabel;
}

// What a row's label shows of it; the whole text is the label's tooltip.
constexpr std::string_view kNoResponseBrief = "No response";

// Where a device's row tells that it does not answer: its status label, or
// its event label where it has none.
LabelRef* RowLabel(DeviceRecord& dev) {
    return dev.statusLabel ? dev.statusLabel.get() : dev.eventLabel.get();
}

// How the exchanges of one step with one device went.
enum class Step { Done, Unanswered, Failed };

// Runs `send` (the exchanges of one step with `dev`, true when it succeeded).
// An exchange that went unanswered is told in the device's row and the
// status bar, and the tick goes on: the device is asked again at its turn.
template <typename Send>
Step Serve(Cct& cct, EngineHost& host, DeviceRecord& dev, Send&& send) {
    const uint32_t unanswered = cct.NoResponseCount;
    const bool ok = send();
    if (cct.NoResponseCount != unanswered) {
        TellNoResponse(host, dev);
        return Step::Unanswered;
    }
    return ok ? Step::Done : Step::Failed;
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
    dev.eventCounterKnown = true;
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

// The levels read back are shown in the tested device's own window.
void RefreshForTest(Cct& cct, DeviceRecord& d) {
    RefreshDeviceLevels(cct, d);
    const auto w = static_cast<std::size_t>(d.windowIndex);
    if (d.windowIndex >= 0 && w < cct.DeviceWindows.size() && cct.DeviceWindows[w])
        cct.DeviceWindows[w]->UpdateDisplay();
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

// The payout test, the cashbox test and the reset of values that the current
// device's own window requested: a test acts on the device it was asked of,
// never on another. False ends the tick and leaves the request set. A device
// without denominations gets none of a test's commands: the operator is
// told, and the request is served all the same.
bool RunTests(Cct& cct, EngineHost& host, DeviceRecord& d) {
    struct Test {
        bool DeviceRecord::*request;
        std::string_view title;
        bool (*run)(Cct&, DeviceRecord&, int16_t);
    };
    static constexpr Test kTests[] = {
        {&DeviceRecord::payoutTestRequest, "PAYOUT TEST", PayoutTest},
        {&DeviceRecord::cashboxTestRequest, "CASHBOX TEST", CashboxTest},
        {&DeviceRecord::resetValuesRequest, "RESET VALUES", ResetValuesTest}};
    const int16_t held = HeldDenominations(d);
    for (const Test& t : kTests) {
        if (!(d.*t.request)) continue;
        // A test the device did not answer is told in its row and counts as
        // served: it sets levels and pays, so it is not run again unasked.
        if (held == 0)
            Entry(cct, d, t.title, "No denominations on this device: test skipped");
        else if (Serve(cct, host, d, [&] { return t.run(cct, d, held); }) == Step::Failed)
            return false;
        d.*t.request = false;
    }
    return true;
}

// A refused or lost dispense keeps what the row's event label says of it
// (the NAK, or the command layer's notice) until the next Pay: the same
// tick's status poll would overwrite it before anyone saw it.
void SystemPay(Cct& cct, EngineHost& host, uint8_t header) {
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.coinsToPay <= 0) continue;
        bool sent = false;
        const Step step = Serve(cct, host, dev, [&] {
            sent = DispenseHopperCoins(cct, dev, header);
            return sent;
        });
        if (NakReceived(dev.cmd) && dev.eventLabel) dev.eventLabel->setText("PAYOUT NAK RESPONSE");
        // A lost dispense has its own notice; one lost before it was sent
        // (its pump or key) is told here, since nothing was paid.
        if (step == Step::Unanswered && !sent &&
            dev.cmdInfo.commandName.str() != cc::DispenseHopperCoins.label)
            TellNotice(cct, dev, "PAYOUT NOT SENT", kPayoutNotSentBrief, NoResponseText(dev));
        if (!sent || NakReceived(dev.cmd)) dev.payoutNoticeHeld = true;
    }
}

void ServeNotes(Cct& cct, EngineHost& host) {
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.billsToPay > 0) {
            Entry(cct, dev, "Bill Dispense request", std::to_string(dev.billsToPay) + " bill(s)");
            Serve(cct, host, dev, [&] {
                CC4DispenseBills(cct, dev);
                return true;
            });
            if (dev.cmd.nakReceived != 0) Entry(cct, dev, "NAK RESPONSE", "Bill payout!!");
        }
        if (dev.billToCashboxRequest) {
            Entry(cct, dev, "Bill cashbox request", " ");
            Serve(cct, host, dev, [&] {
                CC4StoreBillToCashbox(cct, dev);
                return true;
            });
            if (dev.cmd.nakReceived != 0) Entry(cct, dev, "NAK RESPONSE", "Bill to cashbox");
        }
    }
}

void ServePayouts(Cct& cct, EngineHost& host) {
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.payoutRequest) continue;
        dev.payoutRequest = false;
        if (Serve(cct, host, dev, [&] { return PayoutAmount(cct, dev); }) == Step::Done &&
            !NakCheck(cct, dev) && dev.securityLevel > 0)
            Entry(cct, dev, "REQUEST ACK", "");
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.refreshLevelsRequest) continue;
        dev.refreshLevelsRequest = false;
        Serve(cct, host, dev, [&] { return RefreshDeviceLevels(cct, dev); });
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (!dev.floatRequest) continue;
        dev.floatRequest = false;
        const Step step = Serve(cct, host, dev, [&] { return FloatAmount(cct, dev); });
        AckWithEventNumber(cct, dev, step == Step::Done);
    }
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.payByDenomRequest) {
            dev.payByDenomRequest = false;
            const Step step = Serve(cct, host, dev, [&] { return PayByDenomination(cct, dev, 0); });
            AckWithEventNumber(cct, dev, step == Step::Done);
        }
        if (dev.floatByDenomRequest) {
            dev.floatByDenomRequest = false;
            const Step step = Serve(cct, host, dev, [&] { return PayByDenomination(cct, dev, 1); });
            AckWithEventNumber(cct, dev, step == Step::Done);
        }
        if (dev.emptyRequest) {
            dev.emptyRequest = false;
            Serve(cct, host, dev, [&] { return EmptyDevice(cct, dev); });
            NakCheck(cct, dev);
        }
    }
}

// The current device's barcode read, bill stack, reset and emergency stop,
// those that are requested. False ends the tick: a step failed although the
// device answered. A barcode read that went unanswered stays for its next turn.
bool ServeCurrent(Cct& cct, DeviceRecord& d, EngineHost& host) {
    if (d.barcodeState > 0) {
        const Step step = Serve(cct, host, d, [&] {
            return ReadBarcodeData(cct, d, d.barcodeState == barcode::InEscrow ? -1 : 0);
        });
        if (step == Step::Failed) return false;
        if (step == Step::Done) d.barcodeState = barcode::None;
    }
    if (d.stackRequest) {
        d.stackRequest = false;
        const uint8_t code = d.interfaceCode == iface::CC1 ? 2 : 1;
        if (Serve(cct, host, d, [&] { return RouteBill(cct, d, code); }) == Step::Failed)
            return false;
    }
    if (d.resetRequest) {
        d.resetRequest = false;
        if (Serve(cct, host, d, [&] { return ResetDevice(cct, d); }) == Step::Failed) return false;
    }
    if (d.stopRequest) {
        host.SetStopLabel("");
        d.stopRequest = false;
        const Step step = Serve(cct, host, d, [&] { return EmergencyStop(cct, d); });
        if (step == Step::Failed) return false;
        if (step == Step::Done) host.SetStopLabel(std::to_string(d.cmd.rxData[0]));
    }
    return true;
}

// A device that did not answer its enable at Run is enabled as soon as it
// answers a poll again; one that misses this enable too stays owed it.
void EnableOwed(Cct& cct, EngineHost& host, DeviceRecord& dev) {
    if (!dev.enableOwed) return;
    dev.enableOwed = false;
    if (Serve(cct, host, dev, [&] { return SetDeviceInhibit(cct, dev, 0); }) != Step::Done)
        dev.enableOwed = true;
}

// A poll; one that is answered shows the device's status again. False ends
// the tick: the reply failed its checks.
bool Poll(Cct& cct, EngineHost& host, DeviceRecord& dev) {
    const Step step = Serve(cct, host, dev, [&] { return PollDevice(cct, dev); });
    if (step == Step::Done) {
        TellAnswered(cct, host, dev);
        EnableOwed(cct, host, dev);
    }
    return step != Step::Failed;
}

// The tick ends here: the timer stays off, and the operator is told which
// device's exchange stopped polling.
void Stop(EngineHost& host, const DeviceRecord& dev) {
    host.PollingStopped("Polling stopped: " + dev.cmdInfo.commandName.str() + " to " +
                        DeviceName(dev) + " did not succeed. Halt, then Run, to poll again.");
}

DeviceRecord* CoinAcceptor(Cct& cct) {
    return cct.CoinAcceptorIndex < kNoCoinAcceptor ? DeviceAt(cct, cct.CoinAcceptorIndex) : nullptr;
}

} // namespace

void TellNoResponse(EngineHost& host, DeviceRecord& dev) {
    LabelRef* row = RowLabel(dev);
    if (row && !dev.noResponseShown) dev.shownBeforeNoResponse = row->text();
    dev.noResponseShown = true;
    dev.unansweredLabel = dev.cmdInfo.commandName.str();
    if (row) {
        row->setText(kNoResponseBrief);
        row->setToolTip(NoResponseText(dev));
    }
    host.ShowNoResponse(NoResponseText(dev) + " from " + DeviceName(dev));
}

void TellAnswered(Cct& cct, EngineHost& host, DeviceRecord& dev) {
    if (!dev.noResponseShown) return;
    dev.noResponseShown = false;
    // A poll whose decoder wrote nothing there (a coin credit) shows what
    // the row showed before.
    LabelRef* row = RowLabel(dev);
    if (row && row->text() == kNoResponseBrief) row->setText(dev.shownBeforeNoResponse);
    for (const DeviceRecord& other : cct.Devices)
        if (other.noResponseShown)
            return host.ShowNoResponse(NoResponseText(other) + " from " + DeviceName(other));
    host.ShowNoResponse("");
}

std::vector<std::string> DropUnservedRequests(Cct& cct) {
    struct Flag {
        bool DeviceRecord::*request;
        const char* name;
    };
    // Named as the controls that file them.
    static constexpr Flag kFlags[] = {
        {&DeviceRecord::payoutRequest, "Payout value"},
        {&DeviceRecord::floatRequest, "Float value"},
        {&DeviceRecord::payByDenomRequest, "Pay by denomination"},
        {&DeviceRecord::floatByDenomRequest, "Float by denomination"},
        {&DeviceRecord::emptyRequest, "Empty"},
        {&DeviceRecord::resetRequest, "Reset"},
        {&DeviceRecord::stopRequest, "Emergency stop"},
        {&DeviceRecord::payoutTestRequest, "Payout Test"},
        {&DeviceRecord::cashboxTestRequest, "Cashbox Test"},
        {&DeviceRecord::resetValuesRequest, "Reset Values"},
        {&DeviceRecord::billToCashboxRequest, "Bill to cashbox"},
    };
    const bool pay = std::exchange(cct.SystemPayRequest, false);
    const bool cashbox = std::exchange(cct.SystemCashboxRequest, false);
    std::vector<std::string> dropped;
    for (DeviceRecord& dev : cct.Devices) {
        const std::string name = DeviceName(dev) + ": ";
        if ((pay || cashbox) && dev.coinsToPay > 0)
            dropped.push_back(name + "Pay " + std::to_string(dev.coinsToPay) + " coin(s)" +
                              (pay ? "" : " to the cashbox"));
        if (dev.billsToPay > 0)
            dropped.push_back(name + "Payout of " + std::to_string(dev.billsToPay) + " bill(s)");
        dev.billsToPay = 0;
        for (const Flag& f : kFlags)
            if (std::exchange(dev.*f.request, false)) dropped.push_back(name + f.name);
        // Halt inhibits every device: no enable is owed any more.
        dev.reenableRequest = false;
        dev.enableOwed = false;
    }
    return dropped;
}

void tmrSystem_Timer(Cct& cct, PollingEngine& engine, EngineHost& host) {
    host.SetTimerEnabled(false);
    // No message box may hold the tick: a device that does not answer is
    // told in its row and the status bar, and the others go on being polled.
    NoResponseBoxesHeld boxesHeld(cct);
    // A new start-up may have found fewer devices than the index points past.
    if (!DeviceAt(cct, engine.PollIndex)) engine.PollIndex = 0;
    if (cct.PayRowCount > 0) host.SetControlEnableState(ControlEnableState::Idle);
    DeviceRecord* current = DeviceAt(cct, engine.PollIndex);
    if (!current) { // an empty table
        if (cct.RunFlag) host.SetTimerEnabled(true);
        return;
    }
    DeviceRecord& d = *current;

    if (d.reenableRequest) {
        d.reenableRequest = false;
        Serve(cct, host, d, [&] { return SetDeviceInhibit(cct, d, 0); });
    }
    if (!RunTests(cct, host, d)) return Stop(host, d);
    if (cct.SystemPayRequest) {
        cct.SystemPayRequest = false;
        SystemPay(cct, host, 167);
    }
    if (cct.SystemCashboxRequest) {
        cct.SystemCashboxRequest = false;
        SystemPay(cct, host, 39);
    }
    ServeNotes(cct, host);
    ServePayouts(cct, host);
    if (!ServeCurrent(cct, d, host)) return Stop(host, d);
    if (DeviceRecord* acceptor = CoinAcceptor(cct))
        if (!Poll(cct, host, *acceptor)) return Stop(host, *acceptor);
    if (!Poll(cct, host, d)) return Stop(host, d);

    ++engine.PollIndex;
    if (CoinAcceptor(cct) && engine.PollIndex == cct.CoinAcceptorIndex) ++engine.PollIndex;
    if (engine.PollIndex >= static_cast<int16_t>(cct.Devices.size())) engine.PollIndex = 0;
    if (cct.RunFlag) host.SetTimerEnabled(true);
}

} // namespace tellaro
