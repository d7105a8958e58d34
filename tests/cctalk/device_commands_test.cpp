/*
 * Tests the device-level cctalk commands against the scripted link of Bench. They cover the route
 * and level of one denomination, single requests such as reset, empty, bill routing and barcode
 * reading, and the inhibit sequence of each device kind. Each case checks the exact bytes and
 * label sent, the result, what the DeviceRecord keeps and the operator messages. A reply, even a
 * NAK, counts as an answer. No reply makes the call return false and leaves one "No response to"
 * message naming the request's label.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cctalk/device_commands.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

using Sent = SentRequest;

// A device with two denominations: 5.00 EUR and 10.00 GBP.
DeviceRecord TwoDenominations(bool multiCurrency) {
    DeviceRecord dev;
    dev.kind = "Note Payout";
    dev.address = 40;
    dev.cmd.destAddress = 40;
    dev.multiCurrency = multiCurrency;
    dev.denomCount = 2;
    // Values go out as four bytes, least significant first: 500 is F4 01 00 00 and 1000 is E8 03
    // 00 00.
    dev.denomValues = {500, 1000};
    dev.denomCodes = {"EUR", "GBP"};
    dev.denomRoutes = {"Payout", "Payout"};
    // Both start at Payout and level 7, so each case can check that the other denomination stays
    // untouched.
    dev.denomLevels = {7, 7};
    return dev;
}

// ---- routes and levels ----------------------------------------------------

TEST(DenominationSettings, RouteRequestCarriesTheDenominationAndTheRouteByte) {
    struct Row {
        const char* name;
        bool multi;
        int16_t index;
        const char* route;
        Sent request;
    } rows[] = {
        {"cashbox", false, 1, "Cashbox", {{20, 1, 0xE8, 0x03, 0, 0}, "cc_SET_ROUTING"}},
        {"payout", false, 0, "Payout", {{20, 0, 0xF4, 0x01, 0, 0}, "cc_SET_ROUTING"}},
        {"compared exactly", false, 0, "cashbox", {{20, 0, 0xF4, 0x01, 0, 0}, "cc_SET_ROUTING"}},
        {"any other text", false, 1, "Error", {{20, 0, 0xE8, 0x03, 0, 0}, "cc_SET_ROUTING"}},
        {"multi-currency cashbox",
         true,
         1,
         "Cashbox",
         {{37, 1, 0xE8, 0x03, 0, 0, 'G', 'B', 'P'}, "cc_MC_SET_NOTE_ROUTE"}},
        {"multi-currency payout",
         true,
         0,
         "Payout",
         {{37, 0, 0xF4, 0x01, 0, 0, 'E', 'U', 'R'}, "cc_MC_SET_NOTE_ROUTE"}},
    };
    // The byte after the header is 1 only for the exact text "Cashbox" and 0 for any other. The
    // text is still stored as given, "Error" included. The multi-currency form adds the three
    // currency letters.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b;
        b.link.responder = [](const SentPacket&) { return DataReply({}); };
        DeviceRecord dev = TwoDenominations(row.multi);
        EXPECT_TRUE(SetDenominationRoute(b.cct, dev, row.index, row.route));
        EXPECT_EQ(b.link.requests(), std::vector<Sent>{row.request});
        EXPECT_EQ(dev.denomRoutes[static_cast<std::size_t>(row.index)], row.route);
        EXPECT_EQ(dev.denomRoutes[static_cast<std::size_t>(1 - row.index)], "Payout");
    }
}

TEST(DenominationSettings, LevelRequestCarriesTheTwoLowBytesOfTheLevel) {
    struct Row {
        const char* name;
        bool multi;
        int16_t index;
        int32_t level;
        Sent request;
    } rows[] = {
        {"300", false, 0, 300, {{27, 0xF4, 0x01, 0, 0, 44, 1}, "cc_SET_VALUE_AMOUNT"}},
        {"300 multi-currency",
         true,
         1,
         300,
         {{43, 0xE8, 0x03, 0, 0, 44, 1, 'G', 'B', 'P'}, "cc_MC_SET_NOTE_AMOUNT"}},
        {"zero", false, 1, 0, {{27, 0xE8, 0x03, 0, 0, 0, 0}, "cc_SET_VALUE_AMOUNT"}},
        {"above 16 bits",
         false,
         0,
         70000,
         {{27, 0xF4, 0x01, 0, 0, 0x70, 0x11}, "cc_SET_VALUE_AMOUNT"}},
    };
    // Only the level's low two bytes are sent: 300 = 0x012C gives 44, 1, and 70000 = 0x11170 gives
    // 0x70, 0x11. The record still keeps the full 70000.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b;
        b.link.responder = [](const SentPacket&) { return DataReply({}); };
        DeviceRecord dev = TwoDenominations(row.multi);
        EXPECT_TRUE(SetDenominationLevel(b.cct, dev, row.index, row.level));
        EXPECT_EQ(b.link.requests(), std::vector<Sent>{row.request});
        EXPECT_EQ(dev.denomLevels[static_cast<std::size_t>(row.index)], row.level);
        EXPECT_EQ(dev.denomLevels[static_cast<std::size_t>(1 - row.index)], 7);
    }
}

// An index outside the denominations sends nothing and changes nothing.
TEST(DenominationSettings, AnIndexOutsideTheListIsRefusedUnsent) {
    // Minus one, one past the end and a value far past it are each refused before any request, and
    // no operator message is left.
    for (int16_t index : {int16_t{-1}, int16_t{2}, int16_t{300}}) {
        SCOPED_TRACE(index);
        Bench b;
        b.link.responder = [](const SentPacket&) { return DataReply({}); };
        DeviceRecord dev = TwoDenominations(false);
        EXPECT_FALSE(SetDenominationRoute(b.cct, dev, index, "Cashbox"));
        EXPECT_FALSE(SetDenominationLevel(b.cct, dev, index, 300));
        EXPECT_TRUE(b.link.sent.empty());
        EXPECT_EQ(dev.denomRoutes, (std::vector<std::string>{"Payout", "Payout"}));
        EXPECT_EQ(dev.denomLevels, (std::vector<int32_t>{7, 7}));
        EXPECT_TRUE(b.op.messages.empty());
    }
}

TEST(DenominationSettings, AnyAnswerKeepsTheNewSettingAndSilenceDoesNot) {
    struct Row {
        const char* name;
        std::optional<ScriptedReply> answer;
        bool kept;
    } rows[] = {
        {"acknowledged", DataReply({}), true},
        {"a NAK is an answer", NakReply(), true},
        {"no answer", std::nullopt, false},
    };
    // Route and level each return whether any reply came. A NAK keeps the new setting just as an
    // ACK does. Silence leaves both old values and one message per request.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b;
        b.link.responder = [&](const SentPacket&) { return row.answer; };
        DeviceRecord dev = TwoDenominations(false);
        EXPECT_EQ(SetDenominationRoute(b.cct, dev, 0, "Cashbox"), row.kept);
        EXPECT_EQ(SetDenominationLevel(b.cct, dev, 0, 300), row.kept);
        EXPECT_EQ(dev.denomRoutes[0], row.kept ? "Cashbox" : "Payout");
        EXPECT_EQ(dev.denomLevels[0], row.kept ? 300 : 7);
        std::vector<std::string> messages;
        for (const Message& m : b.op.messages) messages.push_back(m.text);
        const std::vector<std::string> silence{"No response to cc_SET_ROUTING",
                                               "No response to cc_SET_VALUE_AMOUNT"};
        EXPECT_EQ(messages, row.kept ? std::vector<std::string>{} : silence);
    }
}

// ---- single requests --------------------------------------------------------

TEST(SingleRequests, EachSendsItsOneRequestAndReportsTheAnswer) {
    using Call = std::function<bool(Cct&, DeviceRecord&)>;
    // Emergency stop goes out as header 172 with a one-space label. Empty uses 206 only for the
    // exact interface code CC1, and 24 otherwise, "cc1" included.
    struct Row {
        const char* name;
        const char* interfaceCode;
        Call call;
        Sent request;
    } rows[] = {
        {"emergency stop", "CC2", EmergencyStop, {{172}, " "}},
        {"reset", "CC2", ResetDevice, {{1}, "cc_RESET_DEVICE"}},
        {"empty on CC1", "CC1", EmptyDevice, {{206}, "cc_EMPTY_PAYOUT"}},
        {"empty on CCT", "CCT", EmptyDevice, {{24}, "cc_EMPTY"}},
        {"empty on CC2", "CC2", EmptyDevice, {{24}, "cc_EMPTY"}},
        {"empty, interface compared exactly", "cc1", EmptyDevice, {{24}, "cc_EMPTY"}},
        {"stack a bill",
         "CC2",
         [](Cct& c, DeviceRecord& d) { return RouteBill(c, d, 1); },
         {{154, 1}, "cc_ROUTE_BILL"}},
        {"return a bill",
         "CC1",
         [](Cct& c, DeviceRecord& d) { return RouteBill(c, d, 2); },
         {{154, 2}, "cc_ROUTE_BILL"}},
        {"barcode",
         "CC2",
         [](Cct& c, DeviceRecord& d) { return ReadBarcodeData(c, d, 0); },
         {{129}, "cc_READ_BARCODE_DATA"}},
    };
    // Every row runs twice. With a NAK the call still succeeds. With no reply it returns false and
    // leaves exactly one message naming the label.
    for (const Row& row : rows) {
        for (const bool answered : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (answered ? ", answered" : ", silent"));
            Bench b;
            if (answered) b.link.responder = [](const SentPacket&) { return NakReply(); };
            DeviceRecord dev;
            dev.kind = "Bill Validator";
            dev.interfaceCode = row.interfaceCode;
            EXPECT_EQ(row.call(b.cct, dev), answered);
            EXPECT_EQ(b.link.requests(), std::vector<Sent>{row.request});
            ASSERT_EQ(b.op.messages.size(), answered ? 0u : 1u);
            if (!answered) {
                EXPECT_EQ(b.op.messages[0].text, "No response to " + row.request.label);
            }
        }
    }
}

TEST(SingleRequests, BarcodeGoesToTheEventBoxAsEscrowedOrStacked) {
    struct Row {
        int16_t escrow;
        Bytes reply;
        EventEntry entry;
    } rows[] = {
        {1, {'T', 'K', '-', '0', '4', '2'}, {"Barcode Escrow :", "TK-042"}},
        {-1, {'7', '7'}, {"Barcode Escrow :", "77"}},
        {0, {'T', 'K', '-', '0', '4', '2'}, {"Barcode Stacked :", "TK-042"}},
        {0, {'A', 0xE9}, {"Barcode Stacked :", "A\xC3\xA9"}}, // each byte one character
        {0, {}, {"Barcode Stacked :", ""}},
    };
    // A nonzero escrow argument, 1 or -1, titles the entry as escrowed, and zero titles it as
    // stacked. Each reply byte becomes the character of that code, so 0xE9 is written in its
    // two-byte UTF-8 form. An empty reply gives an empty text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry.title + row.entry.text);
        Bench b;
        b.link.script.push_back(DataReply(row.reply));
        DeviceRecord dev;
        auto box = std::make_shared<RecordingBox>();
        dev.eventBox = box;
        EXPECT_TRUE(ReadBarcodeData(b.cct, dev, row.escrow));
        EXPECT_EQ(box->entries(), std::vector<EventEntry>{row.entry});
    }

    // With no reply the call returns false and the box gets no text.
    Bench silent;
    DeviceRecord dev;
    auto box = std::make_shared<RecordingBox>();
    dev.eventBox = box;
    EXPECT_FALSE(ReadBarcodeData(silent.cct, dev, 0));
    EXPECT_EQ(box->text, "");
}

// ---- enable and inhibit -----------------------------------------------------

struct InhibitRow {
    const char* name;
    const char* kind;
    const char* interfaceCode;
    uint8_t inhibit;
    uint8_t testRegister1; // the hopper's first test register
    // The full sequence that the device answers in order; the test cuts it short at each possible
    // silence.
    std::vector<Sent> requests;
    // Whether refreshLevelsRequest is set once the first request has been answered.
    bool refresh = false;
};

const Sent kTest{{163}, "cc_TEST_HOPPER"};
const Sent kReset{{1}, "cc_RESET_DEVICE"};
// kOwnMask carries the record's inhibitMask bytes, 0x0F and 0x30, as the test sets them. kFullMask
// goes to bill validators, which then keep 255, 255.
const Sent kOwnMask{{231, 0x0F, 0x30}, "cc_MODIFY_INHIBIT_STATUS"};
const Sent kFullMask{{231, 255, 255}, "cc_MODIFY_INHIBIT_STATUS"};
// Master 1 enables and 0 inhibits; Hopper and Recycler use 165 to enable and 0 to disable.
Sent Master(uint8_t e) { return {{228, e}, "cc_MODIFY_MASTER_INHIBIT"}; }
Sent Hopper(uint8_t h) { return {{164, h}, "cc_ENABLE_HOPPER"}; }
Sent Recycler(uint8_t h) { return {{27, h}, "cc_ENABLE_RC"}; }

const std::vector<InhibitRow>& InhibitRows() {
    // In the hopper rows the reset follows bit 0x40 of the first test register: 0x40 and 0x41 add
    // it, while 0xBF and 0 do not. Any nonzero inhibit value inhibits, 7 included.
    static const std::vector<InhibitRow> rows{
        {"Orvex payout enabled", "ORVEX_PAYOUT", "CC2", 0, 0, {kOwnMask, Master(1)}, true},
        {"Orvex payout inhibited", "ORVEX_PAYOUT", "CC2", 1, 0, {kOwnMask, Master(0)}, true},
        {"note payout enabled", "Note Payout", "CC2", 0, 0, {kOwnMask, Master(1)}},
        {"note payout, any other value inhibits",
         "Note Payout",
         "CC2",
         7,
         0,
         {kOwnMask, Master(0)}},
        {"hopper enabled after power-up", "Payout", "CCT", 0, 0x40, {kTest, kReset, Hopper(165)}},
        {"hopper enabled without power-up", "Payout", "CCT", 0, 0xBF, {kTest, Hopper(165)}},
        {"hopper inhibited after power-up", "Payout", "CCT", 1, 0x41, {kTest, kReset, Hopper(0)}},
        {"hopper inhibited", "Payout", "CCT", 1, 0, {kTest, Hopper(0)}},
        {"CC4 bill validator inhibited",
         "Bill Validator",
         "CC4",
         1,
         0,
         {kFullMask, Master(0), Recycler(0)}},
        {"CC4 bill validator enabled",
         "Bill Validator",
         "CC4",
         0,
         0,
         {kFullMask, Master(1), Recycler(165)}},
        {"CC2 bill validator inhibited", "Bill Validator", "CC2", 1, 0, {kFullMask, Master(0)}},
        {"coin acceptor enabled, master first",
         "Coin Acceptor",
         "CC2",
         0,
         0,
         {Master(1), kOwnMask}},
        {"coin acceptor inhibited", "Coin Acceptor", "CC2", 1, 0, {Master(0), kOwnMask}},
        {"Orvex hopper", "ORVEX_HOPPER", "CC2", 0, 0, {}},
        {"kind compared exactly", "payout", "CCT", 0, 0, {}},
        {"unknown kind", "Changer", "CC2", 1, 0, {}},
    };
    return rows;
}

// Each sequence is tried with the device silent at each of its requests in
// turn, and answering them all.
TEST(DeviceInhibit, SendsTheSequenceOfTheKindAndStopsAtTheFirstSilence) {
    for (const InhibitRow& row : InhibitRows()) {
        // silentAt runs from 0 to the sequence length, and the last value answers everything. With
        // an empty sequence only that value occurs, so those kinds just check that nothing is sent
        // and the call succeeds.
        for (std::size_t silentAt = 0; silentAt <= row.requests.size(); ++silentAt) {
            const bool complete = silentAt == row.requests.size();
            SCOPED_TRACE(std::string(row.name) + ", silent at request " + std::to_string(silentAt));
            Bench b;
            // Only the first silentAt requests get a reply, so request silentAt meets silence.
            for (std::size_t k = 0; k < silentAt; ++k)
                b.link.script.push_back(DataReply({row.testRegister1, 0x12, 0x34}));
            DeviceRecord dev;
            dev.kind = row.kind;
            dev.interfaceCode = row.interfaceCode;
            dev.inhibitMask = {0x0F, 0x30};

            EXPECT_EQ(SetDeviceInhibit(b.cct, dev, row.inhibit), complete);

            // The unanswered request is still sent. For example, hopper enabled after power-up,
            // silent at 2, sends test, reset and enable, returns false and reports No response to
            // cc_ENABLE_HOPPER.
            const std::size_t sent = complete ? silentAt : silentAt + 1;
            EXPECT_EQ(b.link.requests(),
                      std::vector<Sent>(row.requests.begin(),
                                        row.requests.begin() + static_cast<long>(sent)));
            if (complete) {
                EXPECT_TRUE(b.op.messages.empty());
            } else {
                ASSERT_EQ(b.op.messages.size(), 1u);
                EXPECT_EQ(b.op.messages[0].text, "No response to " + row.requests[silentAt].label);
            }
            // The refresh is asked for once the mask was accepted.
            EXPECT_EQ(dev.refreshLevelsRequest, row.refresh && silentAt >= 1);
            // Bill validators keep 255, 255 even when the mask request went unanswered, since this
            // check runs for every silentAt.
            const bool billValidator = std::string(row.kind) == "Bill Validator";
            EXPECT_EQ(dev.inhibitMask, (billValidator ? std::array<uint8_t, 2>{255, 255}
                                                      : std::array<uint8_t, 2>{0x0F, 0x30}));
            // Once the test request is answered, the hopper's status bytes hold the three reply
            // bytes.
            if (std::string(row.kind) == "Payout" && silentAt >= 1) {
                EXPECT_EQ((std::array<uint8_t, 3>{dev.statusBytes[0], dev.statusBytes[1],
                                                  dev.statusBytes[2]}),
                          (std::array<uint8_t, 3>{row.testRegister1, 0x12, 0x34}));
            }
        }
    }
}

} // namespace
} // namespace tellaro::test
