// The bus file keys of the state a device starts in.
#include "sim/bus_file/bus_file.h"

#include <gtest/gtest.h>

namespace {

using ccsim::Event;
using ccsim::ParseBusText;

// Checks how ParseBusText reads the keys that set a device's starting state for each kind. It also
// checks that bad values are rejected, and that a key given to a kind it does not belong to is an
// error. Same compares only an event's kind, code and path, so other Event fields play no part in
// these checks. Devices are read back by their index in file order.
bool Same(const Event& a, const Event& b) {
    return a.kind == b.kind && a.code == b.code && a.path == b.path;
}

TEST(StateKeys, ReadsTheStartingStateOfEachKind) {
    const std::string text = R"(
[device]
kind = Payout
address = 3
security = ztr12
level = 2147483647
des_key = 0123456789ABCDEF

[device]
kind = Coin Acceptor
address = 2
coin_events = credit:16:2 error:254
event_counter = 255

[device]
kind = Bill Validator
address = 40
bill_events = credit:1 escrow:16 status:0
recycler_notes = 65535
stored_channel = 16
interfaces = CCT CC4 CC6
)";
    std::string error;
    const auto bus = ParseBusText(text, error);
    ASSERT_TRUE(bus) << error;

    const ccsim::HopperData& hopper = bus->devices[0].hopper;
    EXPECT_EQ(hopper.security, ccsim::PayoutSecurity::Ztr12);
    // The level takes the top of its range, 2147483647, the same bound named in the level error
    // below.
    EXPECT_EQ(hopper.level, 2147483647u);
    // The sixteen hex digits are stored with the last pair first: 0123456789ABCDEF gives EF CD AB
    // 89 67 45 23 01.
    EXPECT_EQ(hopper.desKey,
              (std::array<uint8_t, 8>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));

    // On a coin acceptor, credit entries carry position and path, so credit:16:2 gives Credit 16
    // on path 2. An error:code entry becomes a Status event with path 0.
    const ccsim::BufferSetup& coins = bus->devices[1].coinAcceptor.events;
    EXPECT_EQ(coins.counter, 255);
    ASSERT_EQ(coins.offered.size(), 2u);
    EXPECT_TRUE(Same(coins.offered[0], Event{Event::Kind::Credit, 16, 2}));
    EXPECT_TRUE(Same(coins.offered[1], Event{Event::Kind::Status, 254, 0}));

    const ccsim::BillValidatorData& bills = bus->devices[2].billValidator;
    // No event_counter key is given for the bill validator, so its counter stays 0. Bill entries
    // take no path, so each path is 0.
    EXPECT_EQ(bills.events.counter, 0);
    ASSERT_EQ(bills.events.offered.size(), 3u);
    EXPECT_TRUE(Same(bills.events.offered[0], Event{Event::Kind::Credit, 1, 0}));
    EXPECT_TRUE(Same(bills.events.offered[1], Event{Event::Kind::Escrow, 16, 0}));
    EXPECT_TRUE(Same(bills.events.offered[2], Event{Event::Kind::Status, 0, 0}));
    EXPECT_EQ(bills.recyclerNotes, 65535);
    EXPECT_EQ(bills.storedChannel, 16);
    EXPECT_EQ(bills.interfaces, (std::vector<std::string>{"CCT", "CC4", "CC6"}));

    // A Payout with neither key starts with no security and a level of zero.
    const auto plain = ParseBusText("[device]\nkind = Payout\naddress = 3\n", error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->devices[0].hopper.security, ccsim::PayoutSecurity::None);
    EXPECT_FALSE(plain->devices[0].hopper.level);
}

TEST(StateKeys, BadValuesAndKindsAreErrors) {
    // Both messages end with the offending entry in quotes; each row appends the entry and the
    // closing quote.
    const std::string coinErr =
        "needs entries credit:position:path or error:code, e.g. credit:3:1 error:1, not '";
    const std::string billErr = "needs entries credit:position, escrow:position or "
                                "status:code, e.g. escrow:2 status:11, not '";
    // Coin positions stop at 16 and error codes at 255. Bill escrow positions start at 1, and bill
    // entries take no path and have no error keyword. Interfaces take one to eight distinct
    // three-letter codes.
    const struct {
        std::string text;
        std::string error;
    } rows[] = {
        {"security = ztr13", "security needs none, level1, ztr11, ztr12 or des"},
        {"level = -1", "level needs a number of coins from 0 to 2147483647"},
        {"coin_events = credit:1", "coin_events " + coinErr + "credit:1'"},
        {"coin_events = credit:17:1", "coin_events " + coinErr + "credit:17:1'"},
        {"coin_events = escrow:1", "coin_events " + coinErr + "escrow:1'"},
        {"coin_events = error:256", "coin_events " + coinErr + "error:256'"},
        {"bill_events = credit:1:0", "bill_events " + billErr + "credit:1:0'"},
        {"bill_events = escrow:0", "bill_events " + billErr + "escrow:0'"},
        {"bill_events = error:1", "bill_events " + billErr + "error:1'"},
        {"event_counter = 256", "event_counter needs a number from 0 to 255"},
        {"recycler_notes = 65536", "recycler_notes needs a number of notes from 0 to 65535"},
        {"stored_channel = 17", "stored_channel needs a bill position from 1 to 16, or 0 for none"},
        {"interfaces = CCT CC",
         "interfaces needs one to eight interface codes of three letters, e.g. CCT CC4"},
        {"interfaces = A01 A02 A03 A04 A05 A06 A07 A08 A09",
         "interfaces needs one to eight interface codes of three letters, e.g. CCT CC4"},
        {"interfaces = CCT CCT", "interfaces gives CCT twice"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        EXPECT_FALSE(ParseBusText("[device]\n" + row.text, error));
        EXPECT_EQ(error, "line 2: " + row.error);
    }

    // Each key is well formed but belongs to another kind, so the kind check decides.
    const struct {
        const char* kind;
        const char* key;
    } misplaced[] = {
        {"Coin Acceptor", "security = des"},    {"Bill Validator", "level = 5"},
        {"Payout", "coin_events = error:1"},    {"Coin Acceptor", "bill_events = status:1"},
        {"Payout", "event_counter = 3"},        {"Coin Acceptor", "des_key = 0123456789ABCDEF"},
        {"ORVEX_PAYOUT", "stored_channel = 1"}, {"Coin Acceptor", "interfaces = CCT"},
    };
    for (const auto& row : misplaced) {
        SCOPED_TRACE(row.key);
        std::string error;
        const std::string key(row.key);
        EXPECT_FALSE(ParseBusText(
            "[device]\nkind = " + std::string(row.kind) + "\naddress = 9\n" + key, error));
        EXPECT_EQ(error, "line 4: '" + key.substr(0, key.find(' ')) + "' does not apply to kind " +
                             row.kind);
    }
}

} // namespace
