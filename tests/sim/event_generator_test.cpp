// The spontaneous events of a demonstration bus.
#include "host_side.h"
#include "sim/devices/event_generator.h"
#include "tests/support/wait_for.h"

#include <chrono>
#include <set>

namespace {

using namespace simtest;
using ccsim::Event;

// Builds a config of the given kind at address 2 with no coins, bills or monetary ids; callers add
// what each case needs, and an empty one is a case RandomEvent must decline.
ccsim::DeviceConfig Device(const std::string& kind) {
    ccsim::DeviceConfig config;
    config.kind = kind;
    config.address = 2;
    return config;
}

// Draws 500 events per device and compares the sets of kinds, positions and status codes seen with
// the row's sets. A kind that is never drawn, or a position outside those programmed, fails the
// row.
TEST(EventGenerator, OffersOnlyWhatTheDeviceCanTake) {
    ccsim::DeviceConfig coins = Device("Coin Acceptor");
    coins.coinAcceptor.coins = {{3, "EU010A"}, {7, "EU200A"}};
    ccsim::DeviceConfig bills = Device("Bill Validator");
    bills.billValidator.bills = {{2, "EU0010A"}};
    ccsim::DeviceConfig monetary = Device("Bill Validator");
    // Only monetary ids are set, with no bills, so position 5 can come only from them.
    monetary.billValidator.monetaryIds = {{5, {"EUR0005A1", 2}}};

    using Kind = Event::Kind;
    const struct {
        const char* name;
        ccsim::DeviceConfig device;
        std::set<Kind> kinds;        // every kind seen in many draws
        std::set<uint8_t> positions; // of the credits and escrows
        std::set<uint8_t> codes;     // of the status events
    } rows[] = {
        {"coin acceptor", coins, {Kind::Credit, Kind::Status}, {3, 7}, {1}},
        {"bill validator", bills, {Kind::Credit, Kind::Escrow, Kind::Status}, {2}, {2}},
        {"bills as monetary ids", monetary, {Kind::Credit, Kind::Escrow, Kind::Status}, {5}, {2}},
    };
    // Seed 7 keeps the draws repeatable; the rows share this generator, so the draws a row gets
    // depend on the rows before it.
    std::mt19937 random(7);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::set<Kind> kinds;
        std::set<uint8_t> positions, codes;
        for (int k = 0; k < 500; ++k) {
            const auto event = ccsim::RandomEvent(row.device, random);
            ASSERT_TRUE(event);
            kinds.insert(event->kind);
            (event->kind == Kind::Status ? codes : positions).insert(event->code);
        }
        EXPECT_EQ(kinds, row.kinds);
        EXPECT_EQ(positions, row.positions);
        EXPECT_EQ(codes, row.codes);
    }
    EXPECT_FALSE(ccsim::RandomEvent(Device("Coin Acceptor"), random)) << "no coins programmed";
    // A Payout device gets no event even with a coin programmed; only its kind differs from the
    // coin acceptor that does.
    ccsim::DeviceConfig hopper = Device("Payout");
    hopper.coinAcceptor.coins = {{1, "EU100A"}};
    EXPECT_FALSE(ccsim::RandomEvent(hopper, random)) << "no event buffer";
}

TEST(EventGenerator, CreditsArriveWhileItRuns) {
    const std::string text = "[device]\nkind = Coin Acceptor\naddress = 2\ncoins = 1:EU010A\n";
    std::string error;
    const auto config = ccsim::ParseBusText(text, error);
    ASSERT_TRUE(config) << error;
    ccsim::Bus bus(*config);
    ASSERT_EQ(Ask(bus, 2, {231, 255, 255}), kAck);
    ASSERT_EQ(Ask(bus, 2, {228, 1}), kAck);

    ccsim::EventGenerator generator(bus, config->devices, std::chrono::milliseconds(10));
    generator.Start();
    std::optional<Answer> read;
    // Polls header 229 until the first byte of its reply reaches 3 or five seconds pass; read
    // keeps the last reply for the checks below.
    tellaro::test::WaitUntil(
        [&] {
            read = Ask(bus, 2, {229});
            return read && read->data.at(0) >= 3;
        },
        std::chrono::seconds(5));
    // Stop comes before any assertion, because a failing ASSERT returns early and would leave the
    // generator running.
    generator.Stop();
    ASSERT_TRUE(read);
    EXPECT_GE(read->data.at(0), 3) << "three events within the deadline";
}

} // namespace
