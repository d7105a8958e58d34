/*
 * Polls one device with the status request of its kind and passes the reply to that kind's
 * decoder. PollDevice chooses the path: Orvex devices copy their status bytes into the record,
 * hoppers read test bytes, level and hopper status, and bill validators read buffered events and,
 * on a CC4 interface, the counters, plain or under DES. DecipherAndCheckReply serves both the
 * DES-protected CC4 status and the challenged status request. LayOutRatesChart must run before
 * UpdateRatesChart, which skips any device whose row is still 0.
 */
#include "polling.h"

#include <algorithm>
#include <string>

#include "command_bytes.h"
#include "constants.h"
#include "conversions.h"
#include "events.h"
#include "interface_and_rates.h"
#include "orvex_status.h"

namespace tellaro {
namespace {

void Show(const LabelPtr& label, int value) {
    if (label) label->setText(std::to_string(value));
}

bool PollOrvex(Cct& cct, DeviceRecord& dev) {
    const bool mc = dev.multiCurrency;
    if (!Request(cct, dev, mc ? cc::McRequestStatus : cc::RequestStatus)) return false;
    // statusLength tells ProcessOrvexStatus how many of the copied bytes belong to this reply.
    dev.statusLength = dev.cmd.rxLength;
    std::copy_n(dev.cmd.rxData, dev.cmd.rxLength, dev.statusBytes.begin());
    ProcessOrvexStatus(cct, dev);
    return true;
}

// The level request goes straight to the link library: no log, no message.
// One that is not answered is never sent again, to any hopper.
void ReadHopperLevel(Cct& cct, DeviceRecord& dev) {
    // Cleared first, so a skipped or unanswered request leaves 0, and PollHopper shows that 0.
    dev.hopperLevel = 0;
    if (cct.LevelRequestUnsupported) return;
    Request(cct, dev, cc::RequestLevel, {}, {.logged = false, .reportsMissingReply = false});
    // The answer is judged by responseStatus, not by Request's result, because the request is sent
    // with missing replies unreported.
    if (dev.cmd.responseStatus == kReplyReceived)
        dev.hopperLevel = ReplyNumber(dev.cmd, 0, 4);
    else
        cct.LevelRequestUnsupported = true;
}

bool PollHopper(Cct& cct, DeviceRecord& dev) {
    if (!Request(cct, dev, cc::TestHopper)) return false;
    // Bytes missing from a short reply are zeroed, so no byte from an earlier poll survives.
    for (std::size_t i = 0; i < 3; ++i)
        dev.statusBytes[i] = i < dev.cmd.rxLength ? dev.cmd.rxData[i] : uint8_t{0};
    ReadHopperLevel(cct, dev);
    Show(dev.levelLabel, dev.hopperLevel);
    if (!Request(cct, dev, cc::RequestHopperStatus)) return false;
    // A short reply updates only the bytes it carries; the rest keep their earlier values.
    for (std::size_t k = 0; k < 4 && k < dev.cmd.rxLength; ++k)
        dev.hopperStatus[k] = dev.cmd.rxData[k];
    Show(dev.payEventLabel, dev.hopperStatus[0]);
    for (std::size_t k = 0; k < 3; ++k) Show(dev.counterLabels[k], dev.hopperStatus[k + 1]);
    // While coins remain the flag is cleared, and the first poll that reads 0 updates the chart
    // once. Example: remaining 5, 2, 0, 0 updates the chart on the third poll only.
    const uint8_t remaining = dev.hopperStatus[1];
    if (remaining > 0) dev.payoutDoneShown = false;
    if (cct.SystemPayWindow) cct.SystemPayWindow->UpdatePaid();
    if (remaining == 0 && !dev.payoutDoneShown) {
        UpdateRatesChart(cct);
        dev.payoutDoneShown = true;
    }
    ProcessHopperStatus(dev);
    return true;
}

bool PollBillValidator(Cct& cct, DeviceRecord& dev) {
    if (!Request(cct, dev, cc::ReadBufferedBillEvents)) return false;
    ProcessBillEvents(cct, dev);
    // Validators on other interfaces end their poll with the events.
    if (dev.interfaceCode != iface::CC4) return true;
    const bool des = dev.cmd.desEnabled == 1;
    const auto& e = kCC4EchoBytes;
    // The secured form sends the three echo bytes, which must come back at reply bytes 1, 12 and
    // 14.
    const bool ok = des ? Request(cct, dev, cc::CC4GetStatusSecured, {0, e[0], e[1], e[2]})
                        : Request(cct, dev, cc::CC4GetStatus, {0});
    if (!ok) return false;
    if (des) {
        if (!DecipherAndCheckReply(cct, dev)) return false;
        uint8_t* r = dev.cmd.rxData;
        if (r[1] != e[0] || r[12] != e[1] || r[14] != e[2]) return false;
        // Bytes 2..8 move to 0..6, so CC4UpdateStatus reads the counters at bytes 1..6, as in a
        // plain reply.
        std::copy(r + 2, r + 9, r); // the plain status now starts at byte 0
    }
    return CC4UpdateStatus(cct, dev);
}

} // namespace

// Deciphers bytes 0..15 in place, so the caller reads the plain reply; the CRC of bytes 1..14 must
// give result0 in byte 15 and result1 in byte 0.
bool DecipherAndCheckReply(Cct& cct, DeviceRecord& dev) {
    if (dev.cmd.rxLength < 16) return false;
    uint8_t* r = dev.cmd.rxData;
    DesBlocks(cct, dev, std::span<uint8_t>(r, 16), kDesDecipher);
    CrcRecord in{};
    std::copy_n(r + 1, 14, in.data);
    in.dataLength = 14;
    const CrcRecord out = cct.env.ciphers->calcCRC(in);
    return out.result0 == r[15] && out.result1 == r[0];
}

bool PollDevice(Cct& cct, DeviceRecord& dev) {
    // The first kind test that matches decides; a kind that matches none is not polled and counts
    // as answered.
    if (IsOrvexDevice(dev.kind)) return PollOrvex(cct, dev);
    if (IsNotePayout(dev.kind)) {
        if (!Request(cct, dev, cc::ReadBufferedBillEvents)) return false;
        ProcessBillEvents(cct, dev);
        return true;
    }
    if (IsHopper(dev.kind)) return PollHopper(cct, dev);
    if (IsBillValidator(dev.kind)) return PollBillValidator(cct, dev);
    if (IsCoinAcceptor(dev.kind)) {
        if (!Request(cct, dev, cc::ReadBufferedCreditError)) return false;
        ProcessCreditEvents(cct, dev);
        return true;
    }
    return true;
}

// The counters are the device's; the note payout window shows them only when
// it is this device's window.
bool CC4UpdateStatus(Cct& cct, DeviceRecord& dev) {
    // The window gets the counters only when it serves this device; the record is updated either
    // way.
    NotePayoutDisplay* window = cct.NotePayoutWindow && cct.NotePayoutWindow->Serves(dev)
                                    ? cct.NotePayoutWindow.get()
                                    : nullptr;
    for (std::size_t k = 0; k < 6; ++k) {
        dev.cc4Counters[k] = dev.cmd.rxData[k + 1];
        if (window) window->SetEventStatus(static_cast<int>(k), std::to_string(dev.cc4Counters[k]));
    }
    if (window) window->CC4UpdateBillCounters();
    return true;
}

// Row numbers count only charted hoppers. Example: rated hopper, bill validator, rated hopper
// gives rows 1, 0, 2 and returns {0, 2}.
std::vector<std::size_t> LayOutRatesChart(Cct& cct) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < cct.Devices.size(); ++i) {
        DeviceRecord& dev = cct.Devices[i];
        const bool rated = IsHopper(dev.kind) && dev.ratesSupported;
        if (rated) rows.push_back(i);
        dev.ratesChartRow = rated ? static_cast<int16_t>(rows.size()) : int16_t{0};
    }
    return rows;
}

bool UpdateRatesChart(Cct& cct) {
    for (DeviceRecord& dev : cct.Devices) {
        if (dev.ratesChartRow <= 0) continue;
        // A failed GetRates stops the loop, and later rows keep their old text; a hopper no longer
        // rated is shown 0 with no request.
        if (dev.ratesSupported && !GetRates(cct, dev)) return false;
        const int16_t rate = dev.ratesSupported ? dev.detectionRate : int16_t{0};
        if (cct.RatesChart) cct.RatesChart->SetRate(dev.ratesChartRow, std::to_string(rate));
    }
    return true;
}

// Three challenge bytes come from RandomInRange(1, 255) and are kept in dev.challenge as well as
// sent.
bool RequestEncryptedStatus(Cct& cct, DeviceRecord& dev) {
    std::array<uint8_t, 3> tx{};
    for (std::size_t k = 0; k < 3; ++k) {
        tx[k] = static_cast<uint8_t>(RandomInRange(cct, 1, 255));
        dev.challenge[k] = tx[k];
    }
    if (!Request(cct, dev, cc::EncryptedRequestStatus, tx)) return false;
    const uint8_t* r = dev.cmd.rxData;
    std::string verdict;
    // The checks run in order: CRC, then the challenge echoes at bytes 1, 11 and 14, then the
    // event counter at byte 2; the first failure names the verdict. A failed verdict is still
    // reported with a true result.
    if (!DecipherAndCheckReply(cct, dev))
        verdict = "CRC CHECK FAIL!!!!";
    else if (r[1] != tx[0] || r[11] != tx[1] || r[14] != tx[2])
        verdict = "CHALLENGE BYTE FAIL!!!!";
    else if (r[2] != dev.lastEventCounter)
        verdict = "EVENT COUNT FAIL!!!!";
    else
        verdict = "OK";
    AddEvent(cct, dev.eventBox.get(), "REQUEST VERIFY", verdict);
    return true;
}

} // namespace tellaro
