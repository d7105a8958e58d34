/*
 * These tests check ProcessOrvexStatus, which walks the first statusLength bytes of a device's
 * status list code by code. As it goes it sets the event label's caption, adds entries to the
 * event box, raises request flags on the device record and sends packets over the link. Each case
 * builds a Walk, which wires a device record with a recording label and box into a bench, runs one
 * list, and compares caption, entries, flags left, packets sent and operator messages. Tables
 * cover every code in single- and multi-currency mode, and further tests cover ignored codes, text
 * carried into the next caption, reads at the end of the list, signed values, the level-3 float
 * request, a failed recalibration and the calibration failure texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cctalk/orvex_status.h"
#include "tests/cctalk/fakes.h"
#include "tests/cctalk/real_ciphers.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins two byte lists; the left one is taken by value, so the copy is extended and returned and
// neither argument changes.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A value in hundredths as it follows a code.
Bytes V(int32_t hundredths) {
    // The cast to unsigned makes the shifts well defined for negative values; the bytes come out
    // lowest first, so V(150) is {150, 0, 0, 0} and V(-1) is four 0xFF bytes.
    const auto u = static_cast<uint32_t>(hundredths);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
// In multi-currency mode each value is followed by its three currency letters, as these constants
// supply.
const Bytes EUR{'E', 'U', 'R'};
const Bytes GBP{'G', 'B', 'P'};

// The requests a walk leaves for the polling engine.
struct Requests {
    // Maps to the device's refreshLevelsRequest; the next two fields map to reenableRequest and
    // stackRequest.
    bool refresh = false;
    bool reenable = false;
    bool stack = false;
    // Maps to barcodeState, which code 52 sets to 1 and code 53 sets to 2.
    int16_t barcode = 0;
    // The defaulted comparison lets EXPECT_EQ compare all four fields in one step.
    bool operator==(const Requests&) const = default;
};

// gtest calls this to print a Requests value when an expectation on it fails.
void PrintTo(const Requests& r, std::ostream* os) {
    *os << "{refresh " << r.refresh << ", reenable " << r.reenable << ", stack " << r.stack
        << ", barcode " << r.barcode << "}";
}

// One expected outcome for one status list; the defaulted members let rows with no entries, flags
// or packets stop after the caption.
struct Row {
    const char* name;
    Bytes status;
    std::string caption;
    std::vector<EventEntry> entries = {};
    Requests requests = {};
    std::vector<Bytes> sent = {};
    // Only the code 18 rows change the kind: on a payout device that code also asks for a level
    // refresh, and on a hopper it does not.
    std::string_view kind = kind::OrvexHopper;
};

// An Orvex device whose status label, event box and link record what the
// walk does with them; every request is answered.
struct Walk {
    Bench b;
    ZindelDesLibrary des;
    FennickCipherLibrary ciphers;
    DeviceRecord dev;
    // The label starts with a marker, so an expected caption of "IDLE" or even "" shows that the
    // walk wrote the label.
    std::shared_ptr<RecordingLabel> label = std::make_shared<RecordingLabel>("<before>");
    std::shared_ptr<RecordingBox> box = std::make_shared<RecordingBox>();

    // The cipher library pointers go into the bench's environment, and the responder answers every
    // packet with an empty data reply; tests that set the responder to nullptr leave requests
    // unanswered.
    Walk(bool multiCurrency, std::string_view kind = kind::OrvexHopper) {
        dev.kind = kind;
        dev.multiCurrency = multiCurrency;
        dev.eventLabel = label;
        dev.eventBox = box;
        b.cct.env.des = &des;
        b.cct.env.ciphers = &ciphers;
        b.link.responder = [](const SentPacket&) { return DataReply({}); };
    }
    // Copying is deleted because the environment holds the addresses of this object's own des and
    // ciphers members, and a copy would still point into the original.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    void Run(const Bytes& status) {
        // The list goes to the front of statusBytes; bytes past its end keep what the store held,
        // which only the tests that set length and store apart rely on.
        std::copy(status.begin(), status.end(), dev.statusBytes.begin());
        dev.statusLength = static_cast<uint8_t>(status.size());
        ProcessOrvexStatus(b.cct, dev);
    }
    // Reads the four flags back in the order of the Requests fields.
    Requests Left() const {
        return {dev.refreshLevelsRequest, dev.reenableRequest, dev.stackRequest, dev.barcodeState};
    }
    // Only the transmitted bytes are compared, not the command names.
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> out;
        for (const SentPacket& s : b.link.sent) out.push_back(s.tx);
        return out;
    }
};

// Each row is walked as given, and again followed by code 17, which shows
// that the code took exactly its own data.
void Check(const Row& row, bool multiCurrency) {
    // A code that took one byte too many would swallow the trailing 17, and its "DISABLED " would
    // be missing from the caption.
    for (const bool followed : {false, true}) {
        SCOPED_TRACE(std::string(row.name) + (followed ? ", then 17" : ""));
        Walk w(multiCurrency, row.kind);
        w.Run(followed ? row.status + Bytes{17} : row.status);
        // "IDLE" with no trailing space appears only when nothing else was shown, so it drops out
        // once 17 adds text: code 2 gives "IDLE", then "DISABLED " with 17; code 0 gives "IDLE "
        // and then "IDLE DISABLED ".
        const std::string caption =
            followed ? (row.caption == "IDLE" ? "" : row.caption) + "DISABLED " : row.caption;
        EXPECT_EQ(w.label->shown, caption);
        EXPECT_EQ(w.box->entries(), row.entries);
        EXPECT_EQ(w.Left(), row.requests);
        EXPECT_EQ(w.Sent(), row.sent);
        // No case here may produce an operator message, since every request gets an answer.
        EXPECT_TRUE(w.b.op.messages.empty());
    }
}

// Values in this table are a single four-byte amount in hundredths, so V(150) reads as "1.50".
TEST(OrvexStatus, EachCodeInSingleCurrency) {
    const Requests refresh{.refresh = true}, refreshReenable{.refresh = true, .reenable = true};
    const Row rows[] = {
        {"0", {0}, "IDLE "},
        {"1", Bytes{1} + V(150), "DISPENSING 1.50"},
        {"2", Bytes{2} + V(150), "IDLE", {{"DISPENSED", "1.50"}}, refreshReenable},
        {"3", {3}, "IDLE", {{"LOW", " "}}},
        {"4", {4}, "EMPTY ", {{"EMPTY", " "}}, {.reenable = true}},
        {"5", Bytes{5} + V(150), "PAYOUT JAMMED 1.50 "},
        {"6", Bytes{6} + V(150), "IDLE", {{"HALTED", "1.50"}}},
        {"7", Bytes{7} + V(150), "FLOATING 1.50 "},
        {"8", Bytes{8} + V(150), "IDLE", {{"FLOATED", "1.50"}}, refreshReenable},
        {"9", Bytes{9} + V(150), "IDLE", {{"TIMEOUT", "1.50"}}, refresh},
        {"10", Bytes{10} + V(100) + V(250), "IDLE", {{"INCOMPLETE PAYOUT ", "1.00 of 2.50"}}},
        {"11", Bytes{11} + V(100) + V(250), "IDLE", {{"INCOMPLETE FLOAT ", "1.00 of 2.50"}}},
        {"12", Bytes{12} + V(150), "IDLE", {{"CASHBOX PAID", "1.50"}}},
        {"13", Bytes{13} + V(150), "IDLE", {{"COIN CREDIT", "1.50"}}, refresh},
        {"14", {14}, "EMPTYING "},
        {"15", {15}, "IDLE", {{"EMPTIED", " "}}, refresh},
        {"16", Bytes{16} + V(150), "FRAUD. 1.50 PAID "},
        {"17", {17}, "DISABLED "},
        {"18 on a hopper", {18}, "IDLE", {{"NOTE STORED", ""}}},
        {"18 on a payout", {18}, "IDLE", {{"NOTE STORED", ""}}, refresh, {}, kind::OrvexPayout},
        {"19", {19}, "IDLE", {{"DEVICE RESET", ""}}},
        {"20 in escrow", Bytes{20} + V(500), "IDLE", {{"NOTE IN ESCROW", "5.00"}}, {.stack = true}},
        {"20 reading", Bytes{20} + V(0), "READING NOTE "},
        {"20 reading, later value bytes set", Bytes{20, 0, 1, 0, 0}, "READING NOTE "},
        {"21", Bytes{21} + V(150), "IDLE", {{"NOTE CREDIT", "1.50"}}},
        {"22", {22}, "REJECTED "},
        {"23", {23}, "IDLE", {{"NOTE REJECTED", ""}}},
        {"24", {24}, "STACKING "},
        {"25", {25}, "IDLE", {{"NOTE STACKED", ""}}},
        {"26", {26}, "NOTE PATH JAM "},
        {"27", {27}, "STACKER JAM "},
        {"28", Bytes{28} + V(150), "IDLE", {{"NOTE CLEARED FROM FRONT", "1.50"}}},
        {"29", Bytes{29} + V(150), "IDLE", {{"NOTE STACKED AT STARTUP", "1.50"}}},
        {"30", {30}, "CASHBOX FULL "},
        {"31", {31}, "CASHBOX REMOVED "},
        {"32", {32}, "IDLE", {{"CASHBOX REPLACED", " "}}},
        {"33", {33, 5}, "LID OPENED ", {{"LID OPENED 5", ""}}},
        {"34", {34, 250}, "IDLE", {{"LID CLOSED 250", ""}}},
        {"36 recalibration", {36, 7}, "IDLE", {{"RECAL REQUIRED", ""}}, {}, {{34}}},
        {"36 failure 0", {36, 0}, "IDLE", {{"CALIBRATION ERROR", "NO FAILURE"}}},
        {"36 failure 2", {36, 2}, "IDLE", {{"CALIBRATION ERROR", "SENSOR_EXIT"}}},
        {"36 failure 9", {36, 9}, "IDLE", {{"CALIBRATION ERROR", "UNKNOWN ERROR"}}},
        {"37", {37}, "COIN MECH JAM "},
        {"38", {38}, "COIN MECH OPEN "},
        {"48", Bytes{48} + V(150), "IDLE", {{"PAYOUT ERROR", "1.50"}}},
        {"49", {49}, "PAYOUT_RECOVERY "},
        {"50", {50}, "INITIALISING "},
        {"51", {51}, "ALL CHANNELS DISABLED "},
        {"52", {52}, "BARCODE ESCROW ", {}, {.stack = true, .barcode = 1}},
        {"53", {53}, "BARCODE STACKED ", {}, {.barcode = 2}},
    };
    // Each row is checked with multi-currency off.
    for (const Row& row : rows) Check(row, false);
}

TEST(OrvexStatus, CodesWithDataInMultiCurrency) {
    const Requests refresh{.refresh = true}, refreshReenable{.refresh = true, .reenable = true};
    // After code 2, the list is a count byte 2 and then two value-and-currency pairs, which read
    // as "EUR1.00 GBP0.50 ", each pair followed by a space.
    const Bytes two = Bytes{2} + V(100) + EUR + V(50) + GBP;
    const std::string twoText = "EUR1.00 GBP0.50 ";
    // Codes 10 and 11 carry a paid and a requested amount before each currency; the pairs are
    // joined with no space between them, as partsText shows.
    const Bytes parts = Bytes{2} + V(100) + V(250) + EUR + V(50) + V(75) + GBP;
    const std::string partsText = "EUR1.00 of EUR2.50GBP0.50 of GBP0.75";
    const Row rows[] = {
        {"1", Bytes{1} + two, "DISPENSING " + twoText},
        {"2", Bytes{2} + two, "IDLE", {{"DISPENSED", twoText}}, refreshReenable},
        {"2 one currency",
         Bytes{2, 1} + V(100) + EUR,
         "IDLE",
         {{"DISPENSED", "EUR1.00 "}},
         refreshReenable},
        {"2 no currency", {2, 0}, "IDLE", {{"DISPENSED", ""}}, refreshReenable},
        {"5", Bytes{5} + two, "PAYOUT JAMMED " + twoText + " "},
        {"6", Bytes{6} + two, "IDLE", {{"HALTED", twoText}}},
        {"7", Bytes{7} + two, "FLOATING " + twoText + " "},
        {"8", Bytes{8} + two, "IDLE", {{"FLOATED", twoText}}, refreshReenable},
        {"9", Bytes{9} + two, "IDLE", {{"TIMEOUT", twoText}}, refresh},
        {"10", Bytes{10} + parts, "IDLE", {{"INCOMPLETE PAYOUT ", partsText}}},
        {"10 no currency", {10, 0}, "IDLE", {{"INCOMPLETE PAYOUT ", ""}}},
        {"11", Bytes{11} + parts, "IDLE", {{"INCOMPLETE FLOAT ", partsText}}},
        {"12", Bytes{12} + two, "IDLE", {{"CASHBOX PAID", twoText}}},
        {"13", Bytes{13} + V(150) + EUR, "IDLE", {{"COIN CREDIT", "EUR1.50 "}}, refresh},
        {"16", Bytes{16} + V(150) + EUR, "FRAUD. EUR1.50  PAID "},
        {"20 in escrow",
         Bytes{20} + V(500) + GBP,
         "IDLE",
         {{"NOTE IN ESCROW", "GBP5.00 "}},
         {.stack = true}},
        {"20 reading", Bytes{20} + V(0) + GBP, "READING NOTE "},
        {"21", Bytes{21} + V(150) + EUR, "IDLE", {{"NOTE CREDIT", "EUR1.50 "}}},
        {"28", Bytes{28} + V(150) + EUR, "IDLE", {{"NOTE CLEARED FROM FRONT", "EUR1.50 "}}},
        {"29", Bytes{29} + V(150) + EUR, "IDLE", {{"NOTE STACKED AT STARTUP", "EUR1.50 "}}},
        {"48", Bytes{48} + two, "IDLE", {{"PAYOUT ERROR", twoText}}},
        {"33 has one byte here too", {33, 2}, "LID OPENED ", {{"LID OPENED 2", ""}}},
    };
    // Each row is checked with multi-currency on; code 33 still takes just one data byte here.
    for (const Row& row : rows) Check(row, true);
}

TEST(OrvexStatus, IgnoredCodesLeaveNoTraceAndTakeNoData) {
    // Codes 35, 39 to 47 and 54 to 255 are the ones these tests expect to be skipped.
    std::vector<uint8_t> ignored{35};
    for (int c = 39; c <= 47; ++c) ignored.push_back(uint8_t(c));
    for (int c = 54; c <= 255; ++c) ignored.push_back(uint8_t(c));
    for (const uint8_t code : ignored)
        for (const bool multi : {false, true}) {
            const std::string name = std::to_string(code) + (multi ? " multi-currency" : "");
            // The name string outlives the Check call, so the c_str pointer stays valid for the
            // whole check.
            Check({name.c_str(), {code}, "IDLE"}, multi);
        }
}

TEST(OrvexStatus, PendingTextAndCaptionTogether) {
    // Some codes leave text that the next caption is added after, as LOW before COIN MECH JAM
    // shows; others replace it, as EMPTYING replaces DISABLED, and DISPENSING replaces the pending
    // LOW while the LOW entry stays in the box.
    const Row rows[] = {
        {"empty list", {}, "IDLE"},
        {"idle keeps its blank", {0}, "IDLE "},
        {"idle then disabled", {0, 17}, "IDLE DISABLED "},
        {"low shows through coin mech jam", {3, 37}, "LOW COIN MECH JAM ", {{"LOW", " "}}},
        {"emptying replaces the caption", {17, 14}, "EMPTYING "},
        {"lid opened, its byte is no code", {33, 5, 0}, "LID OPENED IDLE ", {{"LID OPENED 5", ""}}},
        {"lid opened replaces the caption",
         {0, 33, 5, 17},
         "LID OPENED DISABLED ",
         {{"LID OPENED 5", ""}}},
        {"dispensing is pending", Bytes{1} + V(150) + Bytes{14}, "DISPENSING 1.50EMPTYING "},
        {"jammed, low, coin mech open",
         Bytes{5} + V(150) + Bytes{3, 38},
         "PAYOUT JAMMED 1.50 LOW COIN MECH OPEN ",
         {{"LOW", " "}}},
        {"lid closed is pending", {17, 34, 2, 14}, "LID CLOSED EMPTYING ", {{"LID CLOSED 2", ""}}},
        {"dispensing replaces the pending text",
         Bytes{17, 3, 1} + V(150) + Bytes{37},
         "DISPENSING 1.50COIN MECH JAM ",
         {{"LOW", " "}}},
        {"fraud is pending", Bytes{16} + V(150) + Bytes{14}, "FRAUD. 1.50 PAID EMPTYING "},
    };
    for (const Row& row : rows) Check(row, false);
}

// The data of a code near the end reads only the bytes of this list.
TEST(OrvexStatus, DataPastTheListReadsAsZero) {
    // Here the bytes in the store and the list length are set apart, so the store can hold nonzero
    // bytes past the end of the list.
    struct Case {
        const char* name;
        bool multi;
        Bytes store;
        uint8_t length;
        std::string caption;
        std::vector<EventEntry> entries;
    } cases[] = {
        {"value cut short", false, {1, 150, 7, 7, 7}, 2, "DISPENSING 1.50", {}},
        {"requested amount cut short",
         false,
         {10, 100, 0, 0, 0, 250, 9, 9, 9},
         6,
         "IDLE",
         {{"INCOMPLETE PAYOUT ", "1.00 of 2.50"}}},
        {"currency cut short",
         true,
         {13, 150, 0, 0, 0, 'E', 'U', 'R'},
         6,
         "IDLE",
         {{"COIN CREDIT", "E1.50 "}}},
        {"count past the list",
         true,
         {2, 2, 0x10, 0, 0, 0, 'E', 'U', 'R'},
         1,
         "IDLE",
         {{"DISPENSED", ""}}},
        {"lid byte past the list", false, {33, 9}, 1, "LID OPENED ", {{"LID OPENED 0", ""}}},
    };
    // "value cut short" has length 2, so only 150 is read and the three 7s count as zero, giving
    // 1.50; "currency cut short" keeps only the 'E', giving "E1.50 ".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w(c.multi);
        // Copied by hand rather than through Run, because Run would set the length to the store's
        // size.
        std::copy(c.store.begin(), c.store.end(), w.dev.statusBytes.begin());
        w.dev.statusLength = c.length;
        ProcessOrvexStatus(w.b.cct, w.dev);
        EXPECT_EQ(w.label->shown, c.caption);
        EXPECT_EQ(w.box->entries(), c.entries);
    }
}

TEST(OrvexStatus, ACodeAtTheEndOfTheStoreReadsNothingBeyondIt) {
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi-currency" : "single currency");
        Walk w(multi);
        // Every byte before the last code is 35, an ignored code, so only the code 2 at index 254
        // adds an entry.
        w.dev.statusBytes.fill(35);
        w.dev.statusBytes[254] = 2;
        w.dev.statusBytes[255] = 3; // a stale byte: a count or a value byte if read
        // With length 255 the byte at index 255 is outside the list, so single-currency mode reads
        // the value as 0.00 and multi-currency mode reads the count as zero, giving empty text.
        w.dev.statusLength = 255;
        ProcessOrvexStatus(w.b.cct, w.dev);
        EXPECT_EQ(w.label->shown, "IDLE");
        EXPECT_EQ(w.box->entries(), (std::vector<EventEntry>{{"DISPENSED", multi ? "" : "0.00"}}));
    }
}

// The four bytes form a signed 32-bit count of hundredths, so 0x80000000 is -2147483648, shown as
// -21474836.48, and all 0xFF bytes are -1, shown as -0.01.
TEST(OrvexStatus, ValuesAreSigned) {
    struct Case {
        Bytes value;
        const char* shown;
    } cases[] = {
        {{0, 0, 0, 0x80}, "DISPENSING -21474836.48"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "DISPENSING -0.01"},
        {{0xFF, 0xFF, 0xFF, 0x7F}, "DISPENSING 21474836.47"},
        {{5, 0, 0, 0}, "DISPENSING 0.05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Walk w(false);
        w.Run(Bytes{1} + c.value);
        EXPECT_EQ(w.label->shown, c.shown);
    }
}

// At security level 3, code 8 sends one four-byte packet starting with 109; an empty reply adds
// the REQUEST VERIFY entry and the walk goes on.
TEST(OrvexStatus, FloatedAtLevelThreeAsksForTheEncryptedStatus) {
    struct Case {
        const char* name;
        uint8_t securityLevel;
        bool answered;
        Bytes status;
        std::string caption;
        std::vector<EventEntry> entries;
        std::size_t requests;
    } cases[] = {
        {"answered, the walk goes on",
         3,
         true,
         Bytes{7} + V(150) + Bytes{8} + V(150) + Bytes{17},
         "FLOATING 1.50 DISABLED ",
         {{"FLOATED", "1.50"}, {"REQUEST VERIFY", "CRC CHECK FAIL!!!!"}},
         1},
        {"silent, the walk ends",
         3,
         false,
         Bytes{7} + V(150) + Bytes{8} + V(150) + Bytes{17, 3},
         "FLOATING 1.50 ",
         {{"FLOATED", "1.50"}},
         1},
        {"silent, no IDLE either",
         3,
         false,
         Bytes{8} + V(150) + Bytes{17},
         "",
         {{"FLOATED", "1.50"}},
         1},
        {"another level asks nothing",
         2,
         false,
         Bytes{8} + V(150) + Bytes{17},
         "DISABLED ",
         {{"FLOATED", "1.50"}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w(false);
        w.dev.securityLevel = c.securityLevel;
        // With no responder the request goes unanswered: one operator message follows and the rest
        // of the list is skipped, so the trailing 17 and 3 add nothing.
        if (!c.answered) w.b.link.responder = nullptr;
        w.Run(c.status);
        EXPECT_EQ(w.label->shown, c.caption);
        EXPECT_EQ(w.box->entries(), c.entries);
        // Code 8 raises refresh and reenable whether or not the request was answered, and at any
        // security level.
        EXPECT_EQ(w.Left(), (Requests{.refresh = true, .reenable = true}));
        ASSERT_EQ(w.b.link.sent.size(), c.requests);
        if (c.requests) {
            EXPECT_EQ(w.b.link.sent[0].tx.size(), 4u);
            EXPECT_EQ(w.b.link.sent[0].tx[0], 109);
        }
        // A message appears only when a request was sent and got no answer.
        EXPECT_EQ(w.b.op.messages.size(), c.answered || !c.requests ? 0u : 1u);
    }
}

// The recalibration request for code 36 with byte 7 is a single byte 34; with no answer it still
// adds its entry and the walk goes on to the 17.
TEST(OrvexStatus, RecalibrationIsReportedEvenWhenItsRequestFails) {
    Walk w(false);
    w.b.link.responder = nullptr;
    w.Run({36, 7, 17});
    EXPECT_EQ(w.Sent(), (std::vector<Bytes>{{34}}));
    EXPECT_EQ(w.b.link.sent[0].commandName, "cc_RUN_UINT_CAL");
    ASSERT_EQ(w.b.op.messages.size(), 1u);
    EXPECT_EQ(w.b.op.messages[0].text, "No response to cc_RUN_UINT_CAL");
    EXPECT_EQ(w.box->entries(), (std::vector<EventEntry>{{"RECAL REQUIRED", ""}}));
    EXPECT_EQ(w.label->shown, "DISABLED ");
}

// Failure bytes 0 to 7 each have their own text, and every byte from 8 to 255 gives "UNKNOWN
// ERROR".
TEST(OrvexStatus, CalibrationFailureTexts) {
    const char* texts[] = {
        "NO FAILURE",    "SENSOR FLAP",          "SENSOR_EXIT", "SENSOR COIL 1",
        "SENSOR COIL 2", "UNIT NOT INITIALISED", "CHECKSUM",    "RECAL BY COMMAND REQUIRED"};
    for (int code = 0; code <= 255; ++code)
        EXPECT_EQ(CalibrationFailureText(uint8_t(code)), code < 8 ? texts[code] : "UNKNOWN ERROR")
            << code;
}

} // namespace
} // namespace tellaro::test
