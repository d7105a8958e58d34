/*
 * Turns the replies of the credit and bill event buffers, and the hopper's status registers, into
 * label texts, credits to the running total and request flags on the device record. Both buffer
 * readers share WalkEvents, which compares the reply's counter with the record's lastEventCounter,
 * passes each new code pair to a reader's own handler and keeps the counter for the next read. The
 * hopper status is read from three status bytes already on the record.
 */
#include "events.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "command_bytes.h"
#include "text_format.h"

namespace tellaro {
namespace {

// Indexed by the bill status code, which an event carries in its second byte when its first byte
// is 0; codes from 21 up read as unknown.
constexpr std::array<std::string_view, 21> kBillStatus{
    "Master inhibit active",
    "Bill returned from escrow",
    "Invalid bill (validation fail)",
    "Invalid bill (transport problem)",
    "Inhibited bill (serial)",
    "Inhibited bill (Dip switch)",
    "Bill jammed in transport (unsafe)",
    "Bill jammed in stacker",
    "Bill pulled back",
    "Bill tamper",
    "Stacker ok",
    "Stacker removed",
    "Stacker inserted",
    "Stacker faulty",
    "Stacker full",
    "Stacker jammed",
    "Bill jammed in transport (safe)",
    "Opto fraud detected",
    "String fraud detected",
    "Anti-string mech faulty",
    "Barcode detected",
};

constexpr std::array<std::string_view, 33> kCoinErrors{
    "",
    "Reject coin",
    "Inhibited coin",
    "Multiple window",
    "Wake-up timeout",
    "Validation timeout",
    "Credit sensor timeout",
    "Sorter opto timeout",
    "2nd close coin",
    "Accept gate not ready",
    "Credit sensor not ready",
    "Sorter not ready",
    "Reject coin not cleared",
    "Validation sensor not ready",
    "Credit sensor blocked",
    "Sorter opto blocked",
    "Credit sequence error",
    "Coin going backwards",
    "Coin too fast",
    "Coin too slow",
    "String detection",
    "DCE opto timeout",
    "DCE opto not seen",
    "Credit sensor too early",
    "Reject coin (seq)",
    "Reject slug",
    "Reject sensor blocked",
    "Games overload",
    "Max coin meter pulses exceeded",
    "Accept gate open not closed",
    "Accept gate closed not open",
    "Manifold opto timeout",
    "Manifold opto blocked",
};

// One status register bit: its text joins the event label when the bit is set, and a set fault bit
// makes the hopper not ready.
struct RegisterBit {
    uint8_t mask;
    std::string_view text;
    bool fault;
};

constexpr RegisterBit kRegister1[] = {
    {0x01, "Absolute max current ", true},
    {0x02, "Payout timeout ", true},
    {0x04, "Motor reversed for jam ", false},
    {0x08, "Opto fraud path block ", false},
    {0x10, "Opto fraud short idle ", true},
    {0x20, "Opto fraud block ", false},
    {0x40, "Power-up ", false},
    {0x80, "", false},
};
constexpr RegisterBit kRegister2[] = {
    {0x01, "Opto Fraud short ", true},
    {0x02, "Single coin payout ", false},
    {0x04, "Use other hopper for payout ", true},
    {0x08, "Opto fraud finger ", true},
    {0x10, "Motor rev limit ", true},
    {0x20, "Ind coil fault ", true},
    {0x40, "Checksum error ", true},
};
constexpr uint8_t kInhibitBits = 0x40 | 0x80; // power-up, payout disabled

void Show(const LabelPtr& label, std::string_view text) {
    if (label) label->setText(text);
}

void ShowStatus(const LabelPtr& label, std::string_view text, Color color) {
    if (!label) return;
    label->setText(text);
    label->setForeColor(color);
}

// A channel of the table (1..16), or nullopt: a credit for any other channel
// is not credited.
std::optional<double> ChannelValue(const DeviceRecord& dev, uint8_t channel) {
    if (channel < 1 || channel > 16) return std::nullopt;
    // Table values are in hundredths: a stored 500 credits 5.
    return dev.channelValues[channel - 1u] / 100;
}

void AddCredit(Cct& cct, double units) {
    cct.CreditTotal += units;
    Show(cct.CreditLabel, FormatAmount(cct.CreditTotal));
}

// The row's status label has room for the words alone: how many were lost
// is its tooltip and, the device named, in the status bar.
void ShowEventsLost(Cct& cct, DeviceRecord& dev, int lost) {
    const std::string told = EventsLostText(lost);
    if (dev.statusLabel) {
        dev.statusLabel->setText(kEventsLost);
        dev.statusLabel->setToolTip(told);
    }
    if (cct.env.statusBar) cct.env.statusBar->ShowDeviceNotice(DeviceName(dev) + ": " + told);
}

// The counting rules both buffers share; calls `handle` for each new pair,
// newest first. The first read after a start-up only takes the device's
// counter: what came before it is not this run's. When more events came
// than the reply holds, the ones it holds are still the newest and are
// handled, and the status tells how many were lost; after a restart the
// count is unknown and nothing is handled.
template <typename Handle>
void WalkEvents(Cct& cct, DeviceRecord& dev, bool clearEventLabel, Handle handle) {
    const uint8_t c = dev.cmd.rxLength > 0 ? dev.cmd.rxData[0] : 0;
    const std::optional<int> n = dev.eventCounterKnown ? NewEventCount(c, dev.lastEventCounter) : 0;
    if (!n) {
        Show(dev.statusLabel, kEventsLost);
    } else if (*n == 0) {
        ShowStatus(dev.statusLabel, "Ready ", kGreen);
        if (clearEventLabel) Show(dev.eventLabel, "");
    } else {
        // Only five pairs fit in a reply: with n of 7, the pairs at bytes 1 to 10 are handled and
        // 2 are reported lost.
        const int held = std::min(*n, kBufferedEvents);
        for (int k = 0; k < held; ++k) {
            // Pair k sits at bytes 1+2k and 2+2k, newest first; a byte past the reply's length
            // reads as 0.
            const std::size_t at = 1 + 2 * static_cast<std::size_t>(k);
            const uint8_t a = at < dev.cmd.rxLength ? dev.cmd.rxData[at] : 0;
            const uint8_t b = at + 1 < dev.cmd.rxLength ? dev.cmd.rxData[at + 1] : 0;
            handle(a, b);
        }
        if (*n > held) ShowEventsLost(cct, dev, *n - held);
    }
    // Stored on every outcome, a lost count included, so the next read counts from here.
    dev.lastEventCounter = c;
    dev.eventCounterKnown = true;
}

} // namespace

// The counter runs 1 to 255 and then back to 1, so a smaller nonzero counter has wrapped: a last
// value of 250 and a counter of 3 give 3 + 255 - 250 = 8. A counter of 0 below the last value
// means a restart.
std::optional<int> NewEventCount(uint8_t c, uint8_t l) {
    int n;
    if (c >= l)
        n = c - l;
    else if (c != 0)
        n = c + 255 - l;
    else
        return std::nullopt;
    return n;
}

std::string EventsLostText(int lost) {
    return "Events lost: " + std::to_string(lost) + "; the five newest were read";
}

std::string BillStatusText(uint8_t code, DeviceRecord& dev) {
    if (code == 0) dev.reenableRequest = true;
    return code < kBillStatus.size() ? std::string(kBillStatus[code]) : "unknown error";
}

std::string CoinErrorText(uint8_t code) {
    if (code < kCoinErrors.size()) return std::string(kCoinErrors[code]);
    // Codes 128 to 159 name the inhibited coin type counted from 1, so code 130 gives type 3; any
    // other code with no entry gives an empty text.
    if (code >= 128 && code <= 159) return "Inhibited coin type " + std::to_string(code - 127);
    if (code == 253) return "Data block request";
    if (code == 254) return "Flight deck open";
    return {};
}

bool ProcessCreditEvents(Cct& cct, DeviceRecord& dev) {
    if (dev.cmd.nakReceived != 0) return true; // a refusal, no buffer: the counter stays
    const uint8_t c = dev.cmd.rxLength > 0 ? dev.cmd.rxData[0] : 0;
    Show(dev.counterLabels[0], std::to_string(c));
    WalkEvents(cct, dev, false, [&](uint8_t a, uint8_t b) {
        // A first byte of 0 marks an error whose code is the second byte; otherwise the first byte
        // is the channel and the second the path.
        if (a == 0) {
            Show(dev.eventLabel, "Error: " + CoinErrorText(b));
            ShowStatus(dev.statusLabel, "Disabled", kDarkRed);
            return;
        }
        const std::optional<double> v = ChannelValue(dev, a);
        if (!v) return;
        Show(dev.eventLabel, "Coin Credit " + FormatAmount(*v) + " path " + std::to_string(b));
        AddCredit(cct, *v);
    });
    return true;
}

bool ProcessBillEvents(Cct& cct, DeviceRecord& dev) {
    if (dev.cmd.nakReceived != 0) return true; // a refusal, no buffer: the counter stays
    WalkEvents(cct, dev, true, [&](uint8_t a, uint8_t b) {
        if (a == 0) {
            Show(dev.eventLabel, BillStatusText(b, dev));
            ShowStatus(dev.statusLabel, "Disabled", kDarkRed);
            return;
        }
        const std::optional<double> v = ChannelValue(dev, a);
        if (!v) return;
        // A second byte of 0 means the note is credited; any other value leaves it in escrow,
        // uncredited, and raises stackRequest on the record.
        if (b == 0) {
            AddCredit(cct, *v);
            Show(dev.eventLabel, "Note credit " + FormatAmount(*v));
        } else {
            Show(dev.eventLabel, "Note in escrow " + FormatAmount(*v));
            dev.stackRequest = true;
        }
    });
    return true;
}

bool ProcessHopperStatus(DeviceRecord& dev) {
    dev.hopperReady = true;
    std::string text;
    auto walk = [&](uint8_t reg, std::span<const RegisterBit> bits) {
        for (const RegisterBit& bit : bits) {
            if (!(reg & bit.mask)) continue;
            text += bit.text;
            if (bit.fault) dev.hopperReady = false;
        }
    };
    walk(dev.statusBytes[0], kRegister1);
    walk(dev.statusBytes[1], kRegister2);
    // Bit 0x20 of the third status byte puts BUSY in front of the bit texts.
    if (dev.statusBytes[2] & 0x20) text.insert(0, "BUSY ");
    // When all three bytes are zero, the text is a single blank, never an empty string.
    if (dev.statusBytes[0] == 0 && dev.statusBytes[1] == 0 && dev.statusBytes[2] == 0) text = " ";
    // An inhibit bit disables without being a fault: 0x41 in register 1 is both a fault and an
    // inhibit, while 0x40 alone is only an inhibit.
    const bool inhibited = (dev.statusBytes[0] & kInhibitBits) != 0;
    if (!inhibited && dev.hopperReady)
        ShowStatus(dev.statusLabel, "Ready", kGreen);
    else
        ShowStatus(dev.statusLabel, "Disabled", kDarkRed);
    // While a payout notice is held, the event label keeps it and the register texts are not
    // shown.
    if (!dev.payoutNoticeHeld) Show(dev.eventLabel, text);
    return true;
}

} // namespace tellaro
