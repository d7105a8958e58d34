/*
 * Interprets the status list a poll left in the device record. Each byte is a code indexing a
 * table of 54 handlers. A handler may read the data bytes after its code by moving the shared
 * position, so the loop resumes at the next code. Handlers build the status words shown on the
 * event label after every code, add event blocks to the device's event box, and set the record's
 * requests to refresh levels, re-enable or stack. A code beyond the table is skipped, and a list
 * that leaves no words shows IDLE.
 */
#include "orvex_status.h"

#include <array>
#include <string_view>

#include "command_bytes.h"
#include "constants.h"
#include "exchange.h"
#include "polling.h"
#include "text_format.h"

namespace tellaro {
namespace {

// Only the bytes of this reply are read; a truncated entry reads zeros and
// nothing past the 256-byte store.
uint8_t At(const DeviceRecord& dev, int i) {
    return i >= 0 && i < dev.statusLength ? dev.statusBytes[static_cast<std::size_t>(i)] : 0;
}

// Four bytes, least significant first, from i: E8 03 00 00 in hex gives 1000 hundredths, which F
// passes on as 10.0.
int32_t Value(const DeviceRecord& dev, int i) {
    const uint32_t v = At(dev, i) | uint32_t{At(dev, i + 1)} << 8 | uint32_t{At(dev, i + 2)} << 16 |
                       uint32_t{At(dev, i + 3)} << 24;
    return static_cast<int32_t>(v);
}

std::string Currency(const DeviceRecord& dev, int i) {
    std::string c;
    for (int k = 0; k < 3; ++k)
        if (const uint8_t b = At(dev, i + k)) AppendSingleByteChar(c, b);
    return c;
}

std::string F(int32_t hundredths) { return FormatAmount(hundredths / 100.0); }

// One walk over the list: the caption being built and the pending text.
struct Walk {
    Cct& cct;
    DeviceRecord& dev;
    // The status words shown. pending holds the payout state text that codes 14, 37 and 38 turn
    // into the caption, dropping the other words gathered so far.
    std::string caption;
    std::string pending;
    // The index of the code being handled; the formatters and byte() move it onto the last data
    // byte they read.
    int pos = 0;

    void entry(std::string_view title, std::string_view text) {
        AddEvent(cct, dev.eventBox.get(), title, text);
    }
    std::string value() { return FormatEventValue(pos, dev); }
    std::string amounts() { return FormatEventAmounts(pos, dev); }
    std::string partAmounts() { return FormatEventPartAmounts(pos, dev); }
    // Moves to the next byte before reading it, so the loop's own step then lands after it.
    uint8_t byte() { return At(dev, ++pos); }
    void refresh() { dev.refreshLevelsRequest = true; }
    void reenable() { dev.reenableRequest = true; }
};

// A handler returns false to end the walk at once.
using Handler = bool (*)(Walk&);

template <const char* Text>
bool AddLabel(Walk& w) {
    w.caption += Text;
    return true;
}

constexpr char kIdle[] = "IDLE ", kDisabled[] = "DISABLED ", kRejected[] = "REJECTED ",
               kStacking[] = "STACKING ", kPathJam[] = "NOTE PATH JAM ",
               kStackerJam[] = "STACKER JAM ", kCashboxFull[] = "CASHBOX FULL ",
               kCashboxRemoved[] = "CASHBOX REMOVED ", kRecovery[] = "PAYOUT_RECOVERY ",
               kInitialising[] = "INITIALISING ", kAllDisabled[] = "ALL CHANNELS DISABLED ";

bool Ignore(Walk&) { return true; }

// Indexed by the code; the order of the entries follows the code numbers in their comments.
constexpr std::array<Handler, 54> kCodes = {
    /* 0 */ AddLabel<kIdle>,
    /* 1 */
    [](Walk& w) {
        // Replaces pending, so an earlier LOW or LID CLOSED is dropped, and adds the words to the
        // caption.
        w.pending = "DISPENSING " + w.amounts();
        w.caption += w.pending;
        return true;
    },
    /* 2 */
    [](Walk& w) {
        w.entry("DISPENSED", w.amounts());
        w.refresh();
        w.reenable();
        return true;
    },
    /* 3 */
    [](Walk& w) {
        // LOW joins only pending, so it reaches the caption only if a later code copies pending
        // in.
        w.pending += "LOW ";
        w.entry("LOW", " ");
        return true;
    },
    /* 4 */
    [](Walk& w) {
        w.caption += "EMPTY ";
        w.entry("EMPTY", " ");
        w.reenable();
        return true;
    },
    /* 5 */
    [](Walk& w) {
        w.pending = "PAYOUT JAMMED " + w.amounts() + " ";
        w.caption += w.pending;
        return true;
    },
    /* 6 */
    [](Walk& w) {
        w.entry("HALTED", w.amounts());
        return true;
    },
    /* 7 */
    [](Walk& w) {
        w.pending = "FLOATING " + w.amounts() + " ";
        w.caption += w.pending;
        return true;
    },
    /* 8 */
    [](Walk& w) {
        w.entry("FLOATED", w.amounts());
        w.refresh();
        w.reenable();
        // When securityLevel is 3, a float also requests the encrypted status, and a false result
        // from that request ends the walk.
        return w.dev.securityLevel != 3 || RequestEncryptedStatus(w.cct, w.dev);
    },
    /* 9 */
    [](Walk& w) {
        w.entry("TIMEOUT", w.amounts());
        w.refresh();
        return true;
    },
    /* 10 */
    [](Walk& w) {
        w.entry("INCOMPLETE PAYOUT ", w.partAmounts());
        return true;
    },
    /* 11 */
    [](Walk& w) {
        w.entry("INCOMPLETE FLOAT ", w.partAmounts());
        return true;
    },
    /* 12 */
    [](Walk& w) {
        w.entry("CASHBOX PAID", w.amounts());
        return true;
    },
    /* 13 */
    [](Walk& w) {
        w.entry("COIN CREDIT", w.value());
        w.refresh();
        return true;
    },
    /* 14 */
    [](Walk& w) {
        // Replaces the caption, keeping only pending's words ahead of EMPTYING.
        w.caption = w.pending + "EMPTYING ";
        return true;
    },
    /* 15 */
    [](Walk& w) {
        w.entry("EMPTIED", " ");
        w.refresh();
        return true;
    },
    // Fraud: shown in the status words like the other payout states.
    /* 16 */
    [](Walk& w) {
        w.pending = "FRAUD. " + w.value() + " PAID ";
        w.caption += w.pending;
        return true;
    },
    /* 17 */ AddLabel<kDisabled>,
    /* 18 */
    [](Walk& w) {
        w.entry("NOTE STORED", "");
        if (IsOrvexPayout(w.dev.kind)) w.refresh();
        return true;
    },
    /* 19 */
    [](Walk& w) {
        w.entry("DEVICE RESET", "");
        return true;
    },
    /* 20 */
    [](Walk& w) {
        // A non-zero byte after the code means a note in escrow that is to be stacked; otherwise
        // value() is called only to step past the data.
        if (At(w.dev, w.pos + 1) > 0) {
            w.entry("NOTE IN ESCROW", w.value());
            w.dev.stackRequest = true;
        } else {
            w.caption += "READING NOTE ";
            w.value();
        }
        return true;
    },
    /* 21 */
    [](Walk& w) {
        w.entry("NOTE CREDIT", w.value());
        return true;
    },
    /* 22 */ AddLabel<kRejected>,
    /* 23 */
    [](Walk& w) {
        w.entry("NOTE REJECTED", "");
        return true;
    },
    /* 24 */ AddLabel<kStacking>,
    /* 25 */
    [](Walk& w) {
        w.entry("NOTE STACKED", "");
        return true;
    },
    /* 26 */ AddLabel<kPathJam>,
    /* 27 */ AddLabel<kStackerJam>,
    /* 28 */
    [](Walk& w) {
        w.entry("NOTE CLEARED FROM FRONT", w.value());
        return true;
    },
    /* 29 */
    [](Walk& w) {
        w.entry("NOTE STACKED AT STARTUP", w.value());
        return true;
    },
    /* 30 */ AddLabel<kCashboxFull>,
    /* 31 */ AddLabel<kCashboxRemoved>,
    /* 32 */
    [](Walk& w) {
        w.entry("CASHBOX REPLACED", " ");
        return true;
    },
    /* 33 */
    [](Walk& w) {
        // Resets the caption to this word; the byte after the code is appended to the event title.
        w.caption = "LID OPENED ";
        w.entry("LID OPENED " + std::to_string(w.byte()), "");
        return true;
    },
    /* 34 */
    [](Walk& w) {
        w.pending += "LID CLOSED ";
        w.entry("LID CLOSED " + std::to_string(w.byte()), "");
        return true;
    },
    /* 35 */ Ignore,
    /* 36 */
    [](Walk& w) {
        // The byte after the code is the failure: 7 sends a calibration run at once, and any other
        // value is named from the failure table.
        const uint8_t k = w.byte();
        if (k == 7) {
            Request(w.cct, w.dev, cc::RunUnitCalibration);
            w.entry("RECAL REQUIRED", "");
        } else {
            w.entry("CALIBRATION ERROR", CalibrationFailureText(k));
        }
        return true;
    },
    /* 37 */
    [](Walk& w) {
        // Added to pending, which then becomes the whole caption.
        w.pending += "COIN MECH JAM ";
        w.caption = w.pending;
        return true;
    },
    /* 38 */
    [](Walk& w) {
        w.pending += "COIN MECH OPEN ";
        w.caption = w.pending;
        return true;
    },
    /* 39..47 */ Ignore,
    Ignore,
    Ignore,
    Ignore,
    Ignore,
    Ignore,
    Ignore,
    Ignore,
    Ignore,
    /* 48 */
    [](Walk& w) {
        w.entry("PAYOUT ERROR", w.amounts());
        return true;
    },
    /* 49 */ AddLabel<kRecovery>,
    /* 50 */ AddLabel<kInitialising>,
    /* 51 */ AddLabel<kAllDisabled>,
    /* 52 */
    [](Walk& w) {
        w.caption += "BARCODE ESCROW ";
        w.dev.barcodeState = barcode::InEscrow;
        // As with a note in escrow, a barcode in escrow asks to be stacked.
        w.dev.stackRequest = true;
        return true;
    },
    /* 53 */
    [](Walk& w) {
        w.caption += "BARCODE STACKED ";
        w.dev.barcodeState = barcode::Stacked;
        return true;
    },
};

constexpr std::array<std::string_view, 8> kCalibrationFailures{
    "NO FAILURE",    "SENSOR FLAP",          "SENSOR_EXIT", "SENSOR COIL 1",
    "SENSOR COIL 2", "UNIT NOT INITIALISED", "CHECKSUM",    "RECAL BY COMMAND REQUIRED",
};

void ShowCaption(const DeviceRecord& dev, const std::string& caption) {
    if (dev.eventLabel) dev.eventLabel->setText(caption);
}

} // namespace

// Without multi-currency it reads four value bytes: from pos 10 it reads 11 to 14 and leaves pos
// at 14. With multi-currency it reads the value, then three currency letters, seven bytes in all,
// and the text ends in a space.
std::string FormatEventValue(int& pos, const DeviceRecord& dev) {
    const int32_t v = Value(dev, pos + 1);
    if (!dev.multiCurrency) {
        pos += 4;
        return F(v);
    }
    const std::string text = Currency(dev, pos + 5) + F(v) + " ";
    pos += 7;
    return text;
}

std::string FormatEventAmounts(int& pos, const DeviceRecord& dev) {
    if (!dev.multiCurrency) return FormatEventValue(pos, dev);
    // With multi-currency a count byte precedes the 7-byte entries: from pos 10 with a count of 2,
    // the entries are 12 to 18 and 19 to 25, and pos ends at 25.
    const int n = At(dev, ++pos);
    std::string text;
    for (int k = 0; k < n; ++k, pos += 7)
        text += Currency(dev, pos + 5) + F(Value(dev, pos + 1)) + " ";
    return text;
}

std::string FormatEventPartAmounts(int& pos, const DeviceRecord& dev) {
    if (!dev.multiCurrency) {
        // Two 4-byte amounts, shown as the first "of" the second. Multi-currency entries add three
        // currency letters, eleven bytes each, after a count byte.
        const std::string text = F(Value(dev, pos + 1)) + " of " + F(Value(dev, pos + 5));
        pos += 8;
        return text;
    }
    const int n = At(dev, ++pos);
    std::string text;
    for (int k = 0; k < n; ++k, pos += 11) {
        const std::string cur = Currency(dev, pos + 9);
        text += cur + F(Value(dev, pos + 1)) + " of " + cur + F(Value(dev, pos + 5));
    }
    return text;
}

std::string CalibrationFailureText(uint8_t code) {
    return code < kCalibrationFailures.size() ? std::string(kCalibrationFailures[code])
                                              : "UNKNOWN ERROR";
}

void ProcessOrvexStatus(Cct& cct, DeviceRecord& dev) {
    Walk w{cct, dev, {}, {}, 0};
    // The label is cleared at the start and rewritten after each code, so a walk that stops leaves
    // its partial words shown.
    ShowCaption(dev, "");
    const int length = dev.statusLength;
    for (w.pos = 0; w.pos < length; ++w.pos) {
        const uint8_t code = dev.statusBytes[static_cast<std::size_t>(w.pos)];
        // A code past the table is skipped as a single byte.
        if (code >= kCodes.size()) continue;
        const bool goOn = kCodes[code](w);
        ShowCaption(dev, w.caption);
        if (!goOn) return;
    }
    // Reached only when no handler stopped the walk.
    if (w.caption.empty()) w.caption = "IDLE";
    ShowCaption(dev, w.caption);
}

} // namespace tellaro
