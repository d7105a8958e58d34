/*
 * Tests the ccTalk polling code: what PollDevice sends to each kind of device, how it decodes the
 * replies into labels and windows, how the rates chart is laid out and refreshed, and how
 * RequestEncryptedStatus judges a DES-enciphered status reply. Each case builds its own Rig, which
 * binds recording windows and cipher libraries into the shared state and adds devices whose labels
 * start with placeholder text. It then scripts the link with a responder, a reply script or a
 * FakeDevice. Afterwards it checks the request headers sent, any operator messages, label text and
 * colour, and the counts of window calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cctalk/events.h"
#include "cctalk/polling.h"
#include "tests/cctalk/fakes.h"
#include "tests/cctalk/real_ciphers.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

using Sent = SentRequest;

// Counts UpdatePaid calls so tests can check how many polls refreshed the paid display.
class RecordingSystemPay : public SystemPayDisplay {
public:
    int paidUpdates = 0;
    void UpdatePaid() override { ++paidUpdates; }
};

// Records what the note payout window is told: event status text by index, and how often the CC4
// bill counters were refreshed.
class RecordingNotePayout : public NotePayoutDisplay {
public:
    // Keyed by index, so a later write to the same index replaces the earlier text; the expected
    // maps list only the last text per index.
    std::map<int, std::string> eventStatus;
    int billCounterUpdates = 0;
    // Claims every device, so any device's CC4 status reaches this window.
    bool Serves(const DeviceRecord&) const override { return true; }
    void SetEventStatus(int index, std::string_view text) override {
        eventStatus[index] = std::string(text);
    }
    void CC4UpdateBillCounters() override { ++billCounterUpdates; }
};

// Keeps every SetRate call in order, so a test sees both which rows were written and in what
// order.
class RecordingChart : public RatesChartDisplay {
public:
    std::vector<std::pair<int, std::string>> rates;
    void SetRate(int row, std::string_view value) override { rates.emplace_back(row, value); }
};

const std::array<uint8_t, 8> kDesKey{0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

// The shared state with every window and cipher bound, and a device whose
// labels record what they were given.
struct Rig {
    Bench b;
    ZindelDesLibrary des;
    FennickCipherLibrary ciphers;
    std::shared_ptr<RecordingSystemPay> systemPay = std::make_shared<RecordingSystemPay>();
    std::shared_ptr<RecordingNotePayout> notePayout = std::make_shared<RecordingNotePayout>();
    std::shared_ptr<RecordingChart> chart = std::make_shared<RecordingChart>();

    // Points the shared state at this rig's own libraries and windows; these are raw pointers and
    // shared pointers into the rig, which is why copying is deleted.
    Rig() {
        b.cct.Devices.reserve(8); // the tests hold references to the devices they add
        b.cct.env.des = &des;
        b.cct.env.ciphers = &ciphers;
        b.cct.SystemPayWindow = systemPay;
        b.cct.NotePayoutWindow = notePayout;
        b.cct.RatesChart = chart;
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Appends a device with its address copied into the command's destination and port 1. Each
    // label gets distinct placeholder text, so an expectation of "<status>" or "<event>" proves
    // the poll never wrote that label.
    DeviceRecord& Add(std::string kind, std::string interfaceCode = "CC2", uint8_t address = 3) {
        DeviceRecord& dev = b.cct.Devices.emplace_back();
        dev.kind = std::move(kind);
        dev.interfaceCode = std::move(interfaceCode);
        dev.address = address;
        dev.cmd.destAddress = address;
        dev.cmd.portNumber = 1;
        dev.statusLabel = std::make_shared<RecordingLabel>("<status>");
        dev.eventLabel = std::make_shared<RecordingLabel>("<event>");
        dev.levelLabel = std::make_shared<RecordingLabel>("<level>");
        dev.payEventLabel = std::make_shared<RecordingLabel>("<pay event>");
        for (auto& l : dev.counterLabels) l = std::make_shared<RecordingLabel>("<counter>");
        dev.eventBox = std::make_shared<RecordingBox>();
        return dev;
    }
};

// Shown, ColorOf and EntriesOf downcast to the recording types, so they only work on labels and
// boxes created by Add.
std::string Shown(const LabelPtr& label) { return label->text(); }
std::optional<Color> ColorOf(const LabelPtr& label) {
    return static_cast<const RecordingLabel&>(*label).color;
}
std::vector<EventEntry> EntriesOf(const DeviceRecord& dev) {
    return static_cast<const RecordingBox&>(*dev.eventBox).entries();
}

// ---- which requests each kind gets -------------------------------------------

TEST(PollDevice, EachKindIsAskedWithItsOwnRequestsInOrder) {
    // One row per kind and interface; requests lists each expected header with its command name,
    // in send order, and an empty list means the kind is not polled at all.
    struct Row {
        const char* kind;
        const char* interfaceCode;
        bool multi;
        std::vector<Sent> requests;
    } rows[] = {
        {"ORVEX_HOPPER", "CC2", false, {{{29}, "cc_REQUEST_STATUS"}}},
        {"ORVEX_PAYOUT", "CC2", false, {{{29}, "cc_REQUEST_STATUS"}}},
        {"ORVEX_PAYOUT", "CC2", true, {{{47}, "cc_MC_REQUEST_STATUS"}}},
        {"Note Payout", "CC2", false, {{{159}, "cc_READ_BUFFERED_BILL_EVENTS"}}},
        {"Payout",
         "CCT",
         false,
         {{{163}, "cc_TEST_HOPPER"},
          {{37}, "cc_REQUEST_LEVEL"},
          {{166}, "cc_REQUEST_HOPPER_STATUS"}}},
        {"Bill Validator", "CC2", false, {{{159}, "cc_READ_BUFFERED_BILL_EVENTS"}}},
        {"Bill Validator", "CC6", false, {{{159}, "cc_READ_BUFFERED_BILL_EVENTS"}}},
        {"Bill Validator",
         "CC4",
         false,
         {{{159}, "cc_READ_BUFFERED_BILL_EVENTS"}, {{29, 0}, "cc_CC4_GET_STATUS"}}},
        {"Coin Acceptor", "CC2", false, {{{229}, "cc_READ_BUFFERED_CREDIT_ERROR"}}},
        {"KAVEL", "CC2", false, {}},
        {"payout", "CC2", false, {}},
        {"", "", false, {}},
    };
    // Every request gets an empty data reply. So each row reaches its last request, and the poll
    // succeeds without an operator message, even for kinds that send nothing.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.interfaceCode + (row.multi ? " multi" : ""));
        Rig rig;
        rig.b.link.responder = [](const SentPacket&) { return DataReply({}); };
        DeviceRecord& dev = rig.Add(row.kind, row.interfaceCode);
        // Only the ORVEX_PAYOUT row with multi set expects header 47 instead of 29; the kind
        // strings are matched exactly, so "payout", "KAVEL" and "" send nothing.
        dev.multiCurrency = row.multi;
        EXPECT_TRUE(PollDevice(rig.b.cct, dev));
        EXPECT_EQ(rig.b.link.requests(), row.requests);
        EXPECT_TRUE(rig.b.op.messages.empty());
        // Only the CC4 row expects the bill counters to be refreshed, once, after its second
        // request {29, 0}.
        const bool cc4 = std::string(row.interfaceCode) == "CC4";
        EXPECT_EQ(rig.notePayout->billCounterUpdates, cc4 ? 1 : 0);
    }
}

TEST(PollDevice, AnUnansweredRequestEndsThePollWithItsMessage) {
    // silentHeader is the first request header left unanswered, sentHeaders is everything expected
    // on the wire up to and including it, and label is the command name the operator message must
    // quote.
    struct Row {
        const char* kind;
        const char* interfaceCode;
        uint8_t silentHeader;
        std::vector<uint8_t> sentHeaders;
        const char* label;
        bool eventsShown; // the bill or credit events were handled
    } rows[] = {
        {"ORVEX_HOPPER", "CC2", 29, {29}, "cc_REQUEST_STATUS", false},
        {"Note Payout", "CC2", 159, {159}, "cc_READ_BUFFERED_BILL_EVENTS", false},
        {"Payout", "CCT", 163, {163}, "cc_TEST_HOPPER", false},
        {"Payout", "CCT", 166, {163, 37, 166}, "cc_REQUEST_HOPPER_STATUS", false},
        {"Bill Validator", "CC4", 159, {159}, "cc_READ_BUFFERED_BILL_EVENTS", false},
        {"Bill Validator", "CC4", 29, {159, 29}, "cc_CC4_GET_STATUS", true},
        {"Coin Acceptor", "CC2", 229, {229}, "cc_READ_BUFFERED_CREDIT_ERROR", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + ", silent to " + std::to_string(row.silentHeader));
        Rig rig;
        // Any request whose first byte matches silentHeader gets no reply; every other request
        // gets an empty data reply.
        rig.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.tx[0] == row.silentHeader) return std::nullopt;
            return DataReply({});
        };
        DeviceRecord& dev = rig.Add(row.kind, row.interfaceCode);
        // A silent request makes PollDevice return false, posts exactly one "No response to"
        // message, and stops there. For the CCT payout silent at 166, headers 163 and 37 were
        // already answered.
        EXPECT_FALSE(PollDevice(rig.b.cct, dev));
        std::vector<uint8_t> headers;
        for (const SentPacket& s : rig.b.link.sent) headers.push_back(s.tx[0]);
        EXPECT_EQ(headers, row.sentHeaders);
        ASSERT_EQ(rig.b.op.messages.size(), 1u);
        EXPECT_EQ(rig.b.op.messages[0].text, std::string("No response to ") + row.label);
        // Nothing after the silent request was decoded or shown.
        EXPECT_EQ(Shown(dev.statusLabel), row.eventsShown ? "Ready " : "<status>");
        // In the CC4 row silent at 29, the empty reply to 159 was already handled, so the status
        // shows "Ready " and the event label is cleared. In every other row both labels keep their
        // placeholders.
        EXPECT_EQ(Shown(dev.eventLabel), row.eventsShown ? "" : "<event>");
        EXPECT_EQ(rig.systemPay->paidUpdates, 0);
        EXPECT_EQ(rig.notePayout->billCounterUpdates, 0);
        EXPECT_TRUE(rig.notePayout->eventStatus.empty());
    }
}

// ---- Orvex status -----------------------------------------------------------

TEST(PollDevice, OrvexStatusIsDecodedFromThisReplyOnly) {
    Rig rig;
    DeviceRecord& dev = rig.Add("ORVEX_HOPPER");
    // Byte 0 is followed by the value in little-endian order: 0x10, 0x27 gives 0x2710 = 10000,
    // shown as 100.00. In the second reply only 0x10 = 16 is present, shown as 0.16.
    rig.b.link.script = {DataReply({1, 0x10, 0x27, 0, 0}), DataReply({1, 0x10})};
    ASSERT_TRUE(PollDevice(rig.b.cct, dev));
    // statusLength follows each reply's own length, 5 and then 2.
    EXPECT_EQ(dev.statusLength, 5);
    EXPECT_EQ(Shown(dev.eventLabel), "DISPENSING 100.00");
    // The second reply is shorter: its value is not completed from the first.
    ASSERT_TRUE(PollDevice(rig.b.cct, dev));
    EXPECT_EQ(dev.statusLength, 2);
    EXPECT_EQ(Shown(dev.eventLabel), "DISPENSING 0.16");
}

// ---- hoppers ----------------------------------------------------------------

TEST(PollDevice, HopperShowsItsLevelCountersAndRegisters) {
    Rig rig;
    rig.b.cct.PacketLogOn = true;
    DeviceRecord& dev = rig.Add("Payout", "CCT");
    FakeDevice device;
    // Each On maps a request to its reply. 163 answers the test registers, 37 the level (0x10,
    // 0x27 little-endian is 10000), and 166 the hopper status.
    device.On({163}, DataReply({0x40, 0, 0x20}))
        .On({37}, DataReply({0x10, 0x27, 0, 0}))
        .On({166}, DataReply({7, 3, 12, 1, 99}));
    device.Serve(rig.b.link);

    ASSERT_TRUE(PollDevice(rig.b.cct, dev));
    EXPECT_EQ(dev.hopperLevel, 10000);
    EXPECT_EQ(Shown(dev.levelLabel), "10000");
    // Only the first four bytes of the five-byte status reply are kept; the trailing 99 is
    // dropped.
    EXPECT_EQ(dev.hopperStatus, (std::array<uint8_t, 4>{7, 3, 12, 1}));
    EXPECT_EQ(Shown(dev.payEventLabel), "7");
    EXPECT_EQ(Shown(dev.counterLabels[0]), "3");  // coins remaining
    EXPECT_EQ(Shown(dev.counterLabels[1]), "12"); // coins paid
    EXPECT_EQ(Shown(dev.counterLabels[2]), "1");  // coins unpaid
    // The test registers were decoded.
    EXPECT_EQ(Shown(dev.eventLabel), "BUSY Power-up ");
    // The test registers {0x40, 0, 0x20} are expected to give "BUSY Power-up " on the event label
    // and a dark red "Disabled" status.
    EXPECT_EQ(Shown(dev.statusLabel), "Disabled");
    EXPECT_EQ(ColorOf(dev.statusLabel), kDarkRed);
    EXPECT_EQ(rig.systemPay->paidUpdates, 1);
    // The level request is not logged.
    const auto& lines = rig.b.log.list.lines;
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[1], "Command name: cc_TEST_HOPPER");
    EXPECT_EQ(lines[11], "Command name: cc_REQUEST_HOPPER_STATUS");
}

TEST(PollDevice, AnUnansweredLevelRequestIsNeverSentAgainToAnyHopper) {
    struct Row {
        const char* name;
        // levelReply is what request 37 gets; std::nullopt leaves it unanswered. askedAgain says
        // whether later polls still send 37.
        std::optional<ScriptedReply> levelReply;
        int32_t level;
        bool askedAgain;
    } rows[] = {
        {"answered", DataReply({0xE8, 0x03, 0, 0}), 1000, true},
        {"a NAK is an answer", NakReply(), 0, true},
        {"silent", std::nullopt, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        DeviceRecord& first = rig.Add("Payout", "CCT", 3);
        DeviceRecord& second = rig.Add("Payout", "CCT", 4);
        // A stale level of 55 shows that even a NAK or silence overwrites the level with 0 instead
        // of keeping the old value.
        first.hopperLevel = 55;
        rig.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.tx[0] == 37) return row.levelReply;
            return DataReply({0, 0, 0, 0});
        };
        ASSERT_TRUE(PollDevice(rig.b.cct, first));
        EXPECT_EQ(first.hopperLevel, row.level);
        EXPECT_EQ(Shown(first.levelLabel), std::to_string(row.level));
        EXPECT_TRUE(rig.b.op.messages.empty());
        // LevelRequestUnsupported lives in the shared state, not in the device, so one silent
        // hopper stops the level request for every hopper. A silent level request is not a poll
        // failure and posts no message.
        EXPECT_EQ(rig.b.cct.LevelRequestUnsupported, !row.askedAgain);

        // Clearing the sent list makes the header check below cover only the next two polls, one
        // per hopper.
        rig.b.link.sent.clear();
        ASSERT_TRUE(PollDevice(rig.b.cct, first));
        ASSERT_TRUE(PollDevice(rig.b.cct, second));
        std::vector<uint8_t> headers;
        for (const SentPacket& s : rig.b.link.sent) headers.push_back(s.tx[0]);
        EXPECT_EQ(headers, row.askedAgain ? (std::vector<uint8_t>{163, 37, 166, 163, 37, 166})
                                          : (std::vector<uint8_t>{163, 166, 163, 166}));
        // The second hopper gets the same level as the first: 1000 from the reply, or 0 after a
        // NAK or when not asked.
        EXPECT_EQ(Shown(second.levelLabel), std::to_string(row.level));
    }
}

TEST(PollDevice, RatesChartIsRefreshedOncePerFinishedPayout) {
    Rig rig;
    DeviceRecord& polled = rig.Add("Payout", "CCT", 3);
    // The coin acceptor reports rates but gets no row, and the hopper at address 4 reports none.
    // So only devices 0 and 3, the Payout devices that report rates, are laid out, in device
    // order.
    rig.Add("Coin Acceptor", "CC2", 2).ratesSupported = true;
    rig.Add("Payout", "CCT", 4); // reports no rates
    rig.Add("Payout", "CCT", 5).ratesSupported = true;
    polled.ratesSupported = true;
    EXPECT_EQ(LayOutRatesChart(rig.b.cct), (std::vector<std::size_t>{0, 3}));
    uint8_t remaining = 0;
    // The rates request {255, 132} is answered 0xE8, 0x03 (1000) at address 3 and 0xFA, 0x00 (250)
    // elsewhere. Request 166 reports the current remaining count in its second byte.
    rig.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
        if (s.tx == Bytes{255, 132})
            return DataReply(s.destAddress == 3 ? Bytes{0xE8, 0x03} : Bytes{0xFA, 0x00});
        if (s.tx[0] == 166) return DataReply({9, remaining, 0, 0});
        return DataReply({0, 0, 0, 0});
    };

    // Refreshes are expected at poll 0, at poll 4 where remaining falls from 2 to 0, and at poll 7
    // where it falls from 1 to 0. Polls 1, 5 and 6 stay quiet because the payout was already shown
    // as done or is still running.
    const uint8_t remainingPerPoll[] = {0, 0, 4, 2, 0, 0, 1, 0};
    std::vector<int> refreshedAt;
    for (int poll = 0; poll < 8; ++poll) {
        remaining = remainingPerPoll[poll];
        rig.chart->rates.clear();
        rig.b.link.sent.clear();
        ASSERT_TRUE(PollDevice(rig.b.cct, polled));
        std::vector<uint8_t> ratesAskedOf;
        for (const SentPacket& s : rig.b.link.sent)
            if (s.tx == Bytes{255, 132}) ratesAskedOf.push_back(s.destAddress);
        // A poll that writes no chart row must not have sent any rates request either.
        if (rig.chart->rates.empty()) {
            EXPECT_TRUE(ratesAskedOf.empty()) << "poll " << poll;
            continue;
        }
        refreshedAt.push_back(poll);
        EXPECT_EQ(ratesAskedOf, (std::vector<uint8_t>{3, 5})) << "poll " << poll;
        EXPECT_EQ(rig.chart->rates,
                  (std::vector<std::pair<int, std::string>>{{1, "1000"}, {2, "250"}}))
            << "poll " << poll;
    }
    EXPECT_EQ(refreshedAt, (std::vector<int>{0, 4, 7}));
    // The paid display is refreshed on every poll, whether or not the chart was.
    EXPECT_EQ(rig.systemPay->paidUpdates, 8);
    EXPECT_TRUE(polled.payoutDoneShown);
}

TEST(PollDevice, AHopperThatStopsReportingRatesKeepsItsChartRow) {
    Rig rig;
    for (uint8_t address : {uint8_t{3}, uint8_t{4}, uint8_t{5}})
        rig.Add("Payout", "CCT", address).ratesSupported = true;
    rig.Add("Payout", "CCT", 6); // never reported a rate: no row
    LayOutRatesChart(rig.b.cct);
    bool fourAnswers = true;
    rig.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
        // Only rates requests are answered, and address 4 goes silent while fourAnswers is false.
        if (s.tx != Bytes{255, 132}) return std::nullopt;
        if (s.destAddress == 4 && !fourAnswers) return std::nullopt;
        return DataReply({static_cast<uint8_t>(s.destAddress * 10), 0});
    };
    using Rows = std::vector<std::pair<int, std::string>>;
    struct Refresh {
        bool fourAnswers;
        std::vector<uint8_t> asked;
        Rows shown;
    } refreshes[] = {
        {true, {3, 4, 5}, {{1, "30"}, {2, "40"}, {3, "50"}}},
        {false, {3, 4, 5}, {{1, "30"}, {2, "0"}, {3, "50"}}},
        // The silent hopper is not asked again, and the next keeps its row.
        {true, {3, 5}, {{1, "30"}, {2, "0"}, {3, "50"}}},
    };
    for (const Refresh& r : refreshes) {
        fourAnswers = r.fourAnswers;
        rig.chart->rates.clear();
        rig.b.link.sent.clear();
        // UpdateRatesChart still returns true when one hopper is silent. That hopper's row is
        // written as 0, and it is dropped from later refreshes while its row keeps that 0.
        ASSERT_TRUE(UpdateRatesChart(rig.b.cct));
        std::vector<uint8_t> asked;
        for (const SentPacket& s : rig.b.link.sent) asked.push_back(s.destAddress);
        EXPECT_EQ(asked, r.asked);
        EXPECT_EQ(rig.chart->rates, r.shown);
    }
    // ratesChartRow 0 marks the hopper at address 6, which never reported a rate, as having no
    // row.
    EXPECT_EQ(rig.b.cct.Devices[3].ratesChartRow, 0);
}

// ---- CC4 status ---------------------------------------------------------------

TEST(PollDevice, Cc4StatusWithoutDesGoesToTheWindowAsReceived) {
    Rig rig;
    DeviceRecord& dev = rig.Add("Bill Validator", "CC4");
    FakeDevice device;
    // Without DES the plain status request {29, 0} is sent. Reply bytes 1 to 6 become the six
    // counters, and the first and last bytes are not stored.
    device.On({159}, DataReply({0})).On({29, 0}, DataReply({9, 1, 2, 30, 4, 250, 6, 77}));
    device.Serve(rig.b.link);
    ASSERT_TRUE(PollDevice(rig.b.cct, dev));
    EXPECT_EQ(dev.cc4Counters, (std::array<uint8_t, 6>{1, 2, 30, 4, 250, 6}));
    // Counter i goes to event status index i as decimal text.
    EXPECT_EQ(rig.notePayout->eventStatus,
              (std::map<int, std::string>{
                  {0, "1"}, {1, "2"}, {2, "30"}, {3, "4"}, {4, "250"}, {5, "6"}}));
    EXPECT_EQ(rig.notePayout->billCounterUpdates, 1);
}

// The plain status block of a DES-protected CC4 status reply: status byte 5
// and counters 11..16 in bytes 2..8, the echo bytes in 1, 12 and 14.
StatusBlock Cc4Block() {
    // Bytes 11 and 13 carry fixed values so that the block is not zero outside the status,
    // counters and echo bytes.
    StatusBlock p{};
    p[1] = kCC4EchoBytes[0];
    p[12] = kCC4EchoBytes[1];
    p[14] = kCC4EchoBytes[2];
    const uint8_t status[] = {5, 11, 12, 13, 14, 15, 16};
    std::copy(std::begin(status), std::end(status), p.begin() + 2);
    p[11] = 0xA3;
    p[13] = 0xA4;
    return p;
}

// Seals the block with its free bytes 9 and 10 chosen so that its enciphered
// form ends in a zero byte: cut to 15 bytes, it is still whole to a reader
// that takes missing bytes as zeros, so only the length can reject it.
void SealWithZeroLastByte(StatusBlock& p, const std::array<uint8_t, 8>& key) {
    // Tries every pair of values for bytes 9 and 10, re-sealing the CRC each time, until the
    // enciphered byte 15 is zero.
    for (int tries = 0; tries < 65536; ++tries) {
        p[9] = uint8_t(tries);
        p[10] = uint8_t(tries >> 8);
        SealCrc(p);
        if (Encipher(p, key)[15] == 0) return;
    }
    FAIL() << "no such block";
}

TEST(PollDevice, DesProtectedCc4StatusPassesOnlyWithItsCrcAndEchoBytes) {
    struct Row {
        const char* name;
        // change edits the plain block; spoilCrc flips a bit after sealing, so the block no longer
        // matches its CRC. length is the reply size on the wire, and deviceKey is the key the
        // device enciphers with.
        std::function<void(StatusBlock&)> change; // before the CRC is sealed
        bool spoilCrc;
        std::size_t length;
        std::array<uint8_t, 8> deviceKey;
        bool passes;
    } rows[] = {
        {"valid", [](StatusBlock&) {}, false, 16, kDesKey, true},
        {"valid, longer reply", [](StatusBlock&) {}, false, 20, kDesKey, true},
        {"bad CRC", [](StatusBlock&) {}, true, 16, kDesKey, false},
        {"first echo byte", [](StatusBlock& p) { p[1] ^= 1; }, false, 16, kDesKey, false},
        {"second echo byte", [](StatusBlock& p) { p[12] ^= 0x80; }, false, 16, kDesKey, false},
        {"third echo byte", [](StatusBlock& p) { p[14] = 0; }, false, 16, kDesKey, false},
        {"echo bytes in another order", [](StatusBlock& p) { std::swap(p[12], p[14]); }, false, 16,
         kDesKey, false},
        {"another key", [](StatusBlock&) {}, false, 16, {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"short reply", [](StatusBlock&) {}, false, 15, kDesKey, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        DeviceRecord& dev = rig.Add("Bill Validator", "CC4");
        // With DES enabled and the key copied into the command, the CC4 status request goes out as
        // {18, 0, 0x5A, 0xC3, 0x96}; it is still logged as cc_CC4_GET_STATUS.
        dev.cmd.desEnabled = 1;
        std::copy(kDesKey.begin(), kDesKey.end(), dev.cmd.desKey);
        // Counters preset to 99 show whether a rejected reply left them untouched.
        dev.cc4Counters = {99, 99, 99, 99, 99, 99};

        StatusBlock plain = Cc4Block();
        row.change(plain);
        SealWithZeroLastByte(plain, row.deviceKey);
        if (row.spoilCrc) plain[15] ^= 0x01;
        Bytes wire = Encipher(plain, row.deviceKey);
        // A longer reply is padded with 0x5E and still passes, so only the first 16 bytes are
        // read. A 15-byte reply is cut from a block whose enciphered last byte is zero, so the
        // length check alone must reject it.
        wire.resize(row.length, 0x5E);
        FakeDevice device;
        device.On({159}, DataReply({0})).On({18, 0, 0x5A, 0xC3, 0x96}, DataReply(wire));
        device.Serve(rig.b.link);

        EXPECT_EQ(PollDevice(rig.b.cct, dev), row.passes);
        ASSERT_EQ(rig.b.link.sent.size(), 2u);
        EXPECT_EQ(rig.b.link.sent[1].commandName, "cc_CC4_GET_STATUS");
        // A rejected reply posts no operator message: it only leaves the counters and the window
        // unchanged, and PollDevice returns false.
        EXPECT_TRUE(rig.b.op.messages.empty());
        if (row.passes) {
            EXPECT_EQ(dev.cc4Counters, (std::array<uint8_t, 6>{11, 12, 13, 14, 15, 16}));
            EXPECT_EQ(rig.notePayout->eventStatus.at(5), "16");
            EXPECT_EQ(rig.notePayout->billCounterUpdates, 1);
        } else {
            EXPECT_EQ(dev.cc4Counters, (std::array<uint8_t, 6>{99, 99, 99, 99, 99, 99}));
            EXPECT_TRUE(rig.notePayout->eventStatus.empty());
            EXPECT_EQ(rig.notePayout->billCounterUpdates, 0);
        }
    }
}

// ---- the encrypted status request -------------------------------------------

TEST(EncryptedStatus, VerdictNamesTheFirstCheckThatFails) {
    // Random words 0, 199 and 254 give the challenge 1, 200, 255.
    const std::array<uint8_t, 3> challenge{1, 200, 255};
    struct Row {
        const char* name;
        std::function<void(StatusBlock&)> change; // before the CRC is sealed
        bool spoilCrc;
        std::size_t length;
        const char* verdict;
    } rows[] = {
        {"all checks pass", [](StatusBlock&) {}, false, 16, "OK"},
        {"bad CRC", [](StatusBlock&) {}, true, 16, "CRC CHECK FAIL!!!!"},
        {"short reply", [](StatusBlock&) {}, false, 15, "CRC CHECK FAIL!!!!"},
        {"bad CRC before a bad challenge", [](StatusBlock& p) { p[1] = 2; }, true, 16,
         "CRC CHECK FAIL!!!!"},
        {"first challenge byte", [](StatusBlock& p) { p[1] = 2; }, false, 16,
         "CHALLENGE BYTE FAIL!!!!"},
        {"second challenge byte", [](StatusBlock& p) { p[11] = 0; }, false, 16,
         "CHALLENGE BYTE FAIL!!!!"},
        {"third challenge byte", [](StatusBlock& p) { p[14] = 254; }, false, 16,
         "CHALLENGE BYTE FAIL!!!!"},
        {"challenge before the event count",
         [](StatusBlock& p) {
             p[11] = 0;
             p[2] = 43;
         },
         false, 16, "CHALLENGE BYTE FAIL!!!!"},
        {"event count", [](StatusBlock& p) { p[2] = 43; }, false, 16, "EVENT COUNT FAIL!!!!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // Four bytes per random word, least significant first, so the three words are 0, 199 and
        // 254.
        rig.b.random.bytes = {0, 0, 0, 0, 199, 0, 0, 0, 254, 0, 0, 0};
        DeviceRecord& dev = rig.Add("ORVEX_HOPPER");
        // lastEventCounter 42 matches the 42 the device puts in byte 2, so only the event count
        // row changes it to fail. It stays 42 in every row, so the check does not advance it.
        dev.lastEventCounter = 42;
        std::copy(kDesKey.begin(), kDesKey.end(), dev.cmd.desKey);
        // The device echoes the challenge it was sent.
        rig.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            StatusBlock p{};
            // The device copies request bytes 1 to 3 into plain bytes 1, 11 and 14 before the
            // row's change is applied.
            p[1] = s.tx[1];
            p[11] = s.tx[2];
            p[14] = s.tx[3];
            p[2] = 42;
            row.change(p);
            SealWithZeroLastByte(p, kDesKey);
            if (row.spoilCrc) p[15] ^= 0x40;
            Bytes wire = Encipher(p, kDesKey);
            // Cutting to 15 bytes drops the enciphered zero byte, and the verdict is then the CRC
            // failure.
            wire.resize(row.length);
            return DataReply(wire);
        };

        // The call returns true whenever a reply arrives; the outcome of the checks only shows in
        // the single REQUEST VERIFY entry. The rows fix the order of the checks as CRC, then the
        // three challenge bytes, then the event count.
        EXPECT_TRUE(RequestEncryptedStatus(rig.b.cct, dev));
        EXPECT_EQ(rig.b.link.requests(),
                  (std::vector<Sent>{{{109, 1, 200, 255}, "cc_ENCRYPTED_REQUEST_STATUS"}}));
        EXPECT_EQ(dev.challenge, challenge);
        EXPECT_EQ(EntriesOf(dev), (std::vector<EventEntry>{{"REQUEST VERIFY", row.verdict}}));
        EXPECT_EQ(dev.lastEventCounter, 42);
        EXPECT_TRUE(rig.b.op.messages.empty());
    }
}

TEST(EncryptedStatus, NoReplyIsAFailureWithoutAVerdict) {
    // No responder or script is set, so the request goes unanswered.
    Rig rig;
    DeviceRecord& dev = rig.Add("ORVEX_HOPPER");
    // An unanswered request returns false and posts one operator message, but adds no event entry.
    EXPECT_FALSE(RequestEncryptedStatus(rig.b.cct, dev));
    ASSERT_EQ(rig.b.op.messages.size(), 1u);
    EXPECT_EQ(rig.b.op.messages[0].text, "No response to cc_ENCRYPTED_REQUEST_STATUS");
    EXPECT_TRUE(EntriesOf(dev).empty());
}

} // namespace
} // namespace tellaro::test
