/*
 * Drives GetDeviceSetup, AddDeviceCurrency, ReplyMinPayout and RefreshDeviceLevels for an Orvex
 * hopper whose requests a FakeDevice answers on the fake link. The tests check both the exact
 * request bytes and labels sent and what lands in the DeviceRecord. Setup sends one setup request
 * (header 28, or 46 with multiCurrency set), then a route and a level request per denomination in
 * reply order. The refresh asks a level per held denomination, then the minimum payouts, and
 * redraws only the window named by windowIndex. Replies are scripted per exact request or per
 * header, with std::nullopt meaning no reply.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/orvex_denominations.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Request = std::pair<Bytes, std::string>;

// Counts UpdateDisplay calls so a test can tell which window a refresh redrew.
class CountingDisplay : public DeviceDisplay {
public:
    int updates = 0;
    void UpdateDisplay() override { ++updates; }
};

// An Orvex device at address 3 behind the fake link.
struct Rig {
    Bench b;
    FakeDevice device;
    DeviceRecord dev;
    // The record and its command both address 3, and Serve makes the fake device answer what is
    // sent on b.link.
    Rig() {
        dev.kind = "ORVEX_HOPPER";
        dev.address = 3;
        dev.cmd.destAddress = 3;
        device.Serve(b.link);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Pairs each sent packet's bytes with its command label, using an empty label for none, so a
    // whole exchange compares in one EXPECT_EQ.
    std::vector<Request> Sent() const {
        std::vector<Request> out;
        for (const SentPacket& s : b.link.sent) out.emplace_back(s.tx, s.commandName.value_or(""));
        return out;
    }
};

// ---- setup ----------------------------------------------------------------

TEST(DeviceSetup, SingleCurrencyRequestsCarryTheValueBytesOfTheReply) {
    Rig r;
    // The setup reply is the currency code, a count, then four-byte little-endian values:
    // 0xF4,0x01,0,0 is 500 and 0xE8,0x03,0,0 is 1000. Each follow-up request repeats those four
    // bytes after its header.
    r.device.On({28}, DataReply({'E', 'U', 'R', 2, 0xF4, 0x01, 0, 0, 0xE8, 0x03, 0, 0}))
        .On({21, 0xF4, 0x01, 0, 0}, DataReply({0}))
        .On({26, 0xF4, 0x01, 0, 0}, DataReply({0x34, 0x12}))
        .On({21, 0xE8, 0x03, 0, 0}, DataReply({1}))
        .On({26, 0xE8, 0x03, 0, 0}, DataReply({3, 0}));
    // Former lists are discarded, not extended.
    r.dev.denomValues.assign(5, 99);
    r.dev.denomRoutes.assign(5, "Payout");
    r.dev.payCounts.assign(5, 4);
    ASSERT_TRUE(GetDeviceSetup(r.b.cct, r.dev));

    const std::vector<Request> expected = {
        {{28}, "cc_GET_DEVICE_SETUP"},
        {{21, 0xF4, 0x01, 0, 0}, "cc_GET_ROUTING"},
        {{26, 0xF4, 0x01, 0, 0}, "cc_GET_VALUE_AMOUNT"},
        {{21, 0xE8, 0x03, 0, 0}, "cc_GET_ROUTING"},
        {{26, 0xE8, 0x03, 0, 0}, "cc_GET_VALUE_AMOUNT"},
    };
    EXPECT_EQ(r.Sent(), expected);
    EXPECT_EQ(r.dev.denomCount, 2);
    EXPECT_EQ(r.dev.denomValues, (std::vector<int32_t>{500, 1000}));
    EXPECT_EQ(r.dev.denomCodes, (std::vector<std::string>{"EUR", "EUR"}));
    // Route byte 0 reads as Payout and 1 as Cashbox; the level reply 0x34,0x12 is little-endian
    // 0x1234.
    EXPECT_EQ(r.dev.denomRoutes, (std::vector<std::string>{"Payout", "Cashbox"}));
    EXPECT_EQ(r.dev.denomLevels, (std::vector<int32_t>{0x1234, 3}));
    // Pay and float counts start at zero for each new denomination rather than keeping the old 4s.
    EXPECT_EQ(r.dev.payCounts, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(r.dev.floatCounts, (std::vector<int32_t>{0, 0}));
    // A single-currency device records the one currency named in the setup reply.
    EXPECT_EQ(r.dev.currencyCount, 1);
    EXPECT_EQ(r.dev.currencies[0], "EUR");
    EXPECT_TRUE(r.b.op.messages.empty());
}

TEST(DeviceSetup, RouteAndLevelReplies) {
    // Every row runs on both paths, headers 21 and 26 or 38 and 42. Route bytes 1 and 0x80 both
    // read as Cashbox, a NAK gives route "Error" and level -1, an empty reply counts as route
    // Payout with level 0, and 0xFF,0xFF reads unsigned as 65535.
    struct Row {
        const char* name;
        ScriptedReply route, level;
        std::string routeText;
        int32_t levelValue;
    } rows[] = {
        {"paid out, level 7", DataReply({0}), DataReply({7, 0}), "Payout", 7},
        {"route 1, level 10000", DataReply({1}), DataReply({0x10, 0x27}), "Cashbox", 10000},
        {"route 0x80, top level", DataReply({0x80}), DataReply({0xFF, 0xFF}), "Cashbox", 65535},
        {"NAKs", NakReply(), NakReply(), "Error", -1},
        {"empty replies", DataReply({}), DataReply({}), "Payout", 0},
    };
    for (bool mc : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (mc ? ", multi-currency" : ""));
            Rig r;
            r.dev.multiCurrency = mc;
            // Only the setup reply for the active mode is asked for, so scripting both lets one
            // script serve either mode.
            r.device.On({28}, DataReply({'E', 'U', 'R', 1, 0xF4, 0x01, 0, 0}))
                .On({46}, DataReply({1, 0xF4, 0x01, 0, 0, 'E', 'U', 'R'}))
                .OnHeader(mc ? 38 : 21, row.route)
                .OnHeader(mc ? 42 : 26, row.level);
            ASSERT_TRUE(GetDeviceSetup(r.b.cct, r.dev));
            ASSERT_EQ(r.dev.denomCount, 1);
            EXPECT_EQ(r.dev.denomRoutes[0], row.routeText);
            EXPECT_EQ(r.dev.denomLevels[0], row.levelValue);
            EXPECT_TRUE(r.b.op.messages.empty());
        }
    }
}

TEST(DeviceSetup, MultiCurrencyCollectsTheDistinctCurrencies) {
    Rig r;
    r.dev.multiCurrency = true;
    r.dev.currencyCount = 4;
    // The four stale codes are replaced by the reply's distinct codes in first-seen order, with
    // the rest blanked and the count set to 2.
    r.dev.currencies = {"USD", "CHF", "SEK", "NOK", "", ""};
    r.device
        .On({46}, DataReply({3, 0xF4, 0x01, 0,   0,    'E',  'U', 'R', 0xE8, 0x03, 0,
                             0, 'G',  'B',  'P', 0xD0, 0x07, 0,   0,   'E',  'U',  'R'}))
        .OnHeader(38, DataReply({0}))
        .OnHeader(42, DataReply({2, 0}));
    ASSERT_TRUE(GetDeviceSetup(r.b.cct, r.dev));

    const std::vector<Request> expected = {
        {{46}, "cc_MC_GET_DEVICE_SETUP"},
        {{38, 0xF4, 0x01, 0, 0, 'E', 'U', 'R'}, "cc_MC_GET_NOTE_ROUTE"},
        {{42, 0xF4, 0x01, 0, 0, 'E', 'U', 'R'}, "cc_MC_GET_NOTE_AMOUNT"},
        {{38, 0xE8, 0x03, 0, 0, 'G', 'B', 'P'}, "cc_MC_GET_NOTE_ROUTE"},
        {{42, 0xE8, 0x03, 0, 0, 'G', 'B', 'P'}, "cc_MC_GET_NOTE_AMOUNT"},
        {{38, 0xD0, 0x07, 0, 0, 'E', 'U', 'R'}, "cc_MC_GET_NOTE_ROUTE"},
        {{42, 0xD0, 0x07, 0, 0, 'E', 'U', 'R'}, "cc_MC_GET_NOTE_AMOUNT"},
    };
    EXPECT_EQ(r.Sent(), expected);
    EXPECT_EQ(r.dev.denomValues, (std::vector<int32_t>{500, 1000, 2000}));
    EXPECT_EQ(r.dev.denomCodes, (std::vector<std::string>{"EUR", "GBP", "EUR"}));
    // Header 42 answers every level request with 2,0, so each level is 2.
    EXPECT_EQ(r.dev.denomLevels, (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(r.dev.currencyCount, 2);
    EXPECT_EQ(r.dev.currencies, (std::array<std::string, 6>{"EUR", "GBP", "", "", "", ""}));
}

TEST(DeviceSetup, AddDeviceCurrencyKeepsSixDistinctCodes) {
    // Six slots: a code already held is not added again, and once six are held any new code is
    // dropped.
    struct Row {
        const char* name;
        std::vector<std::string> codes;
        std::array<std::string, 6> currencies;
        uint8_t count;
    } rows[] = {
        {"repeats", {"EUR", "GBP", "EUR", "GBP"}, {"EUR", "GBP", "", "", "", ""}, 2},
        {"seven currencies",
         {"EUR", "GBP", "USD", "CHF", "SEK", "NOK", "DKK"},
         {"EUR", "GBP", "USD", "CHF", "SEK", "NOK"},
         6},
        {"full, then a known one",
         {"A", "B", "C", "D", "E", "F", "C"},
         {"A", "B", "C", "D", "E", "F"},
         6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceRecord dev;
        for (const std::string& code : row.codes) AddDeviceCurrency(dev, code);
        EXPECT_EQ(dev.currencies, row.currencies);
        EXPECT_EQ(dev.currencyCount, row.count);
    }
}

TEST(DeviceSetup, ReplyGivesOnlyTheWholeEntriesItHolds) {
    // The entry count is the smaller of the announced count and the whole entries the reply holds.
    // Entries are four bytes each after the code and count byte, or seven each after the count
    // byte in multi-currency mode. Every list is sized to that count, and each entry costs one
    // route and one level request.
    struct Row {
        const char* name;
        bool mc;
        Bytes reply;
        int16_t count;
    } rows[] = {
        {"two announced, two held", false, {'E', 'U', 'R', 2, 1, 0, 0, 0, 2, 0, 0, 0}, 2},
        {"three announced, two and a part held",
         false,
         {'E', 'U', 'R', 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0},
         2},
        // one byte short of a third entry: reading it would pass the reply
        {"three announced, two and three bytes held",
         false,
         {'E', 'U', 'R', 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0},
         2},
        {"none", false, {'E', 'U', 'R', 0}, 0},
        {"no count", false, {'E', 'U', 'R'}, 0},
        {"empty reply", false, {}, 0},
        {"multi-currency, two announced, one held",
         true,
         {2, 1, 0, 0, 0, 'E', 'U', 'R', 2, 0, 0},
         1},
        {"multi-currency, two announced, one and six bytes held",
         true,
         {2, 1, 0, 0, 0, 'E', 'U', 'R', 2, 0, 0, 0, 'E', 'U'},
         1},
        {"multi-currency, none", true, {0}, 0},
        {"multi-currency, empty reply", true, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.dev.multiCurrency = row.mc;
        r.device.On({static_cast<uint8_t>(row.mc ? 46 : 28)}, DataReply(row.reply))
            .OnHeader(21, DataReply({0}))
            .OnHeader(26, DataReply({0, 0}))
            .OnHeader(38, DataReply({0}))
            .OnHeader(42, DataReply({0, 0}));
        ASSERT_TRUE(GetDeviceSetup(r.b.cct, r.dev));
        const auto n = static_cast<std::size_t>(row.count);
        EXPECT_EQ(r.dev.denomCount, row.count);
        EXPECT_EQ(r.dev.denomValues.size(), n);
        EXPECT_EQ(r.dev.denomCodes.size(), n);
        EXPECT_EQ(r.dev.denomRoutes.size(), n);
        EXPECT_EQ(r.dev.denomLevels.size(), n);
        EXPECT_EQ(r.dev.payCounts.size(), n);
        EXPECT_EQ(r.dev.floatCounts.size(), n);
        EXPECT_EQ(r.b.link.sent.size(), 1 + 2 * n);
        // Single currency reports one currency even after an empty setup reply; multi-currency
        // counts distinct codes, here one per entry.
        EXPECT_EQ(r.dev.currencyCount, row.mc ? n : 1u);
    }
}

TEST(DeviceSetup, StopsAtTheFirstRequestWithoutReply) {
    // The second route request gets no reply, so setup returns false after four requests and never
    // asks that denomination's level; one operator message names the command.
    Rig r;
    r.device.On({28}, DataReply({'E', 'U', 'R', 2, 0xF4, 0x01, 0, 0, 0xE8, 0x03, 0, 0}))
        .OnHeader(21, DataReply({1}))
        .OnHeader(26, DataReply({9, 0}))
        .On({21, 0xE8, 0x03, 0, 0}, std::nullopt);
    EXPECT_FALSE(GetDeviceSetup(r.b.cct, r.dev));
    EXPECT_EQ(r.b.link.sent.size(), 4u);
    EXPECT_EQ(r.b.link.sent.back().tx, (Bytes{21, 0xE8, 0x03, 0, 0}));
    ASSERT_EQ(r.b.op.messages.size(), 1u);
    EXPECT_EQ(r.b.op.messages[0].text, "No response to cc_GET_ROUTING");
    // What was read stays.
    EXPECT_EQ(r.dev.denomRoutes[0], "Cashbox");
    EXPECT_EQ(r.dev.denomLevels[0], 9);
    EXPECT_EQ(r.dev.denomValues[0], 500);
}

TEST(MinimumPayout, AllReplyBytesLeastSignificantFirst) {
    // Every reply byte counts, least significant first. A value beyond INT32_MAX is capped there,
    // including 0x80000000 and a five-byte reply with a nonzero top byte, and an empty reply gives
    // 0.
    struct Row {
        Bytes reply;
        int32_t value;
    } rows[] = {
        {{0xF4, 0x01}, 500},
        {{}, 0},
        {{5}, 5},
        {{0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
        {{0x00, 0x00, 0x00, 0x80}, INT32_MAX}, // beyond the signed field
        {{0x01, 0x00, 0x00, 0x00, 0x00}, 1},
        {{0x01, 0x00, 0x00, 0x00, 0x01}, INT32_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.reply));
        // Only the response status and the received bytes are filled in, and the value is read
        // from rxData.
        CctCommand cmd{};
        cmd.responseStatus = kReplyReceived;
        cmd.rxLength = static_cast<uint8_t>(row.reply.size());
        std::copy(row.reply.begin(), row.reply.end(), cmd.rxData);
        EXPECT_EQ(ReplyMinPayout(cmd), row.value);
    }
}

// ---- level refresh --------------------------------------------------------

// A device with three denominations shown in window 1.
struct RefreshRig : Rig {
    std::shared_ptr<CountingDisplay> other = std::make_shared<CountingDisplay>();
    std::shared_ptr<CountingDisplay> window = std::make_shared<CountingDisplay>();
    explicit RefreshRig(bool mc) {
        dev.multiCurrency = mc;
        dev.denomCount = 3;
        // The third value has its top bit set: its bytes go out as they are.
        dev.denomValues = {500, 1000, static_cast<int32_t>(0x84030201u)};
        dev.denomCodes = {"EUR", mc ? "GBP" : "EUR", "EUR"};
        dev.denomLevels = {1, 2, 3};
        dev.currencyCount = mc ? 2 : 1;
        dev.currencies[0] = "EUR";
        if (mc) dev.currencies[1] = "GBP";
        dev.refreshLevelsRequest = true;
        // DeviceWindows holds other, then window, so windowIndex 1 names window and other must
        // stay untouched.
        dev.windowIndex = 1;
        b.cct.DeviceWindows = {other, window};
        // Levels default to 10,0 on both headers, and the 1000 denomination answers 20,1, which
        // reads as 20 + 256. Minimum payouts are 500 for header 25 and for EUR, and the four-byte
        // 10000 for GBP.
        device.OnHeader(26, DataReply({10, 0}))
            .OnHeader(42, DataReply({10, 0}))
            .On({26, 0xE8, 0x03, 0, 0}, DataReply({20, 1}))
            .On({42, 0xE8, 0x03, 0, 0, 'G', 'B', 'P'}, DataReply({20, 1}))
            .On({25}, DataReply({0xF4, 0x01}))
            .On({41, 'E', 'U', 'R'}, DataReply({0xF4, 0x01}))
            .On({41, 'G', 'B', 'P'}, DataReply({0x10, 0x27, 0, 0}));
    }
};

TEST(RefreshLevels, ReadsLevelsAndMinimumPayoutsThenRedrawsTheWindow) {
    // Levels are asked in denomination order, with the third value's bytes going out as 01 02 03
    // 84. Single currency then asks one minimum payout, while multi-currency asks one per currency
    // in currencies order.
    const std::vector<Request> single = {
        {{26, 0xF4, 0x01, 0, 0}, "cc_GET_VALUE_AMOUNT"},
        {{26, 0xE8, 0x03, 0, 0}, "cc_GET_VALUE_AMOUNT"},
        {{26, 0x01, 0x02, 0x03, 0x84}, "cc_GET_VALUE_AMOUNT"},
        {{25}, "cc_GET_MIN_PAYOUT"},
    };
    const std::vector<Request> multi = {
        {{42, 0xF4, 0x01, 0, 0, 'E', 'U', 'R'}, "cc_MC_GET_NOTE_AMOUNT"},
        {{42, 0xE8, 0x03, 0, 0, 'G', 'B', 'P'}, "cc_MC_GET_NOTE_AMOUNT"},
        {{42, 0x01, 0x02, 0x03, 0x84, 'E', 'U', 'R'}, "cc_MC_GET_NOTE_AMOUNT"},
        {{41, 'E', 'U', 'R'}, "cc_MC_GET_MINIMUM_PAYOUT"},
        {{41, 'G', 'B', 'P'}, "cc_MC_GET_MINIMUM_PAYOUT"},
    };
    for (bool mc : {false, true}) {
        SCOPED_TRACE(mc ? "multi-currency" : "single currency");
        RefreshRig r(mc);
        ASSERT_TRUE(RefreshDeviceLevels(r.b.cct, r.dev));
        EXPECT_EQ(r.Sent(), mc ? multi : single);
        EXPECT_EQ(r.dev.denomLevels, (std::vector<int32_t>{10, 20 + 256, 10}));
        // Minimum payouts land in currencyLimits in currency order.
        EXPECT_EQ(r.dev.currencyLimits[0].currency, "EUR");
        EXPECT_EQ(r.dev.currencyLimits[0].minPayout, 500);
        if (mc) {
            EXPECT_EQ(r.dev.currencyLimits[1].currency, "GBP");
            EXPECT_EQ(r.dev.currencyLimits[1].minPayout, 10000);
        }
        EXPECT_FALSE(r.dev.refreshLevelsRequest);
        // Only the window at windowIndex is redrawn, exactly once.
        EXPECT_EQ(r.window->updates, 1);
        EXPECT_EQ(r.other->updates, 0);
        EXPECT_TRUE(r.b.op.messages.empty());
    }
}

// A count beyond the lists (a record whose arrays fell short of its count)
// asks for the levels the lists hold, and no more.
TEST(RefreshLevels, ACountBeyondTheListsAsksOnlyForTheDenominationsHeld) {
    RefreshRig r(false);
    // Five announced but three held: only three level requests go out, so the refresh stays within
    // the lists.
    r.dev.denomCount = 5;
    ASSERT_TRUE(RefreshDeviceLevels(r.b.cct, r.dev));
    EXPECT_EQ(r.Sent(), (std::vector<Request>{{{26, 0xF4, 0x01, 0, 0}, "cc_GET_VALUE_AMOUNT"},
                                              {{26, 0xE8, 0x03, 0, 0}, "cc_GET_VALUE_AMOUNT"},
                                              {{26, 0x01, 0x02, 0x03, 0x84}, "cc_GET_VALUE_AMOUNT"},
                                              {{25}, "cc_GET_MIN_PAYOUT"}}));
    EXPECT_EQ(r.dev.denomLevels, (std::vector<int32_t>{10, 20 + 256, 10}));
}

// A refusal is the device's answer: it shows as -1, the rest are read, the
// window is redrawn, and the refresh is not asked again.
TEST(RefreshLevels, ARefusedLevelOrMinimumIsMinusOneAndTheRestAreRead) {
    // Each row NAKs one request. That value becomes -1, replacing the stored level or the earlier
    // minimum of 77, while the other requests still go out and their replies are read.
    struct Row {
        const char* name;
        Bytes refused;
        std::vector<int32_t> levels;
        int32_t minPayout;
    } rows[] = {
        {"third level", {26, 0x01, 0x02, 0x03, 0x84}, {10, 20 + 256, -1}, 500},
        {"first level", {26, 0xF4, 0x01, 0, 0}, {-1, 20 + 256, 10}, 500},
        {"minimum payout", {25}, {10, 20 + 256, 10}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RefreshRig r(false);
        r.dev.currencyLimits[0] = {"EUR", 77};
        r.device.On(row.refused, NakReply());
        EXPECT_TRUE(RefreshDeviceLevels(r.b.cct, r.dev));
        EXPECT_EQ(r.b.link.sent.size(), 4u) << "every level and the minimum asked once";
        EXPECT_EQ(r.dev.denomLevels, row.levels);
        EXPECT_EQ(r.dev.currencyLimits[0].minPayout, row.minPayout);
        EXPECT_FALSE(r.dev.refreshLevelsRequest);
        EXPECT_EQ(r.window->updates, 1);
        EXPECT_TRUE(r.b.op.messages.empty());
    }
}

TEST(RefreshLevels, MissingReplyFailsAndClearsTheRequest) {
    RefreshRig r(false);
    // With no reply to the second level request, the refresh returns false after two requests. It
    // keeps the first level it read (10) and the old levels after it, still clears
    // refreshLevelsRequest, skips the redraw and posts one message.
    r.device.On({26, 0xE8, 0x03, 0, 0}, std::nullopt);
    EXPECT_FALSE(RefreshDeviceLevels(r.b.cct, r.dev));
    EXPECT_EQ(r.b.link.sent.size(), 2u);
    EXPECT_EQ(r.dev.denomLevels, (std::vector<int32_t>{10, 2, 3}));
    EXPECT_FALSE(r.dev.refreshLevelsRequest);
    EXPECT_EQ(r.window->updates, 0);
    ASSERT_EQ(r.b.op.messages.size(), 1u);
    EXPECT_EQ(r.b.op.messages[0].text, "No response to cc_GET_VALUE_AMOUNT");
}

TEST(RefreshLevels, WindowIndexWithoutAWindowIsNotRedrawn) {
    // Index 2 is past the two windows and -1 is before them; the refresh still succeeds but
    // redraws no window.
    for (int16_t index : {int16_t{2}, int16_t{-1}}) {
        SCOPED_TRACE(index);
        RefreshRig r(false);
        r.dev.windowIndex = index;
        EXPECT_TRUE(RefreshDeviceLevels(r.b.cct, r.dev));
        EXPECT_EQ(r.window->updates + r.other->updates, 0);
    }
}

} // namespace
} // namespace tellaro::test
