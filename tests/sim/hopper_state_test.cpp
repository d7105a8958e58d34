// A coin hopper's state as the host sees it through its requests: test
// registers, enable, dispenses at each payout security level, the coins
// leaving, the level, the emergency stop and reset.
#include "host_side.h"

#include <functional>

namespace {

using namespace simtest;

// Serial 197121 is the bytes 1, 2, 3, lowest first.
const std::string kHoppers = R"(
[device]
kind = Payout
address = 3
serial = 197121
level = 2

[device]
kind = Payout
address = 4
serial = 197121
security = level1

[device]
kind = Payout
address = 5
security = ztr11

[device]
kind = Payout
address = 6
checksum = crc
security = ztr12

[device]
kind = KAVEL
address = 7
security = des
des_key = 0123456789ABCDEF
)";

// des_key 0123456789ABCDEF: its last pair is key byte 0.
const Key8 kDesKey{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
// The same eight bytes in reverse order, a key the DES hopper must not accept.
const Key8 kOtherKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// One request of a scripted exchange and the answer expected, where std::nullopt means the device
// stays quiet.
struct Step {
    const char* what;
    Bytes request;
    std::optional<Answer> expected;
};

// Sends each step in order to one address on one bus, so each step sees the state the earlier ones
// left. EXPECT_EQ lets the run go on past a failing step, and the trace names that step.
void RunSteps(ccsim::Bus& bus, uint8_t address, const std::vector<Step>& steps,
              ccsim::Framing framing = ccsim::Framing::Simple) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Ask(bus, address, step.request, framing), step.expected);
    }
}

// Traces the first status byte of header 163: 0xC0 at power-up is 0x80 (disabled) plus 0x40
// (power-up). Enabling with 165 clears 0x80, and only the first reset clears 0x40.
TEST(HopperState, PowerUpShowsUntilResetAndEnableSwitchesPayout) {
    const auto bus = MakeBus(kHoppers);
    RunSteps(*bus, 3,
             {
                 {"at start: power-up, payout disabled", {163}, Reply({0xC0, 0, 0})},
                 {"enable", {164, 165}, kAck},
                 {"power-up stays", {163}, Reply({0x40, 0, 0})},
                 {"reset", {1}, kAck},
                 {"reset clears power-up and disables", {163}, Reply({0x80, 0, 0})},
                 {"enable", {164, 165}, kAck},
                 {"ready", {163}, Reply({0, 0, 0})},
                 {"any other byte disables", {164, 1}, kAck},
                 {"disabled again", {163}, Reply({0x80, 0, 0})},
                 {"a second reset shows no power-up", {1}, kAck},
                 {"still no power-up", {163}, Reply({0x80, 0, 0})},
             });
}

// The request the host builds for each level; `prefix` gets the cipher key
// the device handed out (empty for the unsecured levels).
struct Level {
    const char* name;
    uint8_t address;
    ccsim::Framing framing;
    bool secured;
    std::function<Bytes(const Bytes& cipherKey, uint8_t count)> prefix;
    // A form the device must refuse, from the same key.
    std::function<Bytes(const Bytes& cipherKey, uint8_t count)> wrong;
};

// Addresses match the devices in kHoppers. Each wrong form differs from the right one in a single
// way: extra bytes for none, the last serial byte for level 1, the 1-2 cipher for ZTR 1-1, a count
// off by one inside the cipher for ZTR 1-2, and the reversed key for DES.
const Level kLevels[] = {
    {"none", 3, ccsim::Framing::Simple, false, [](const Bytes&, uint8_t) { return Bytes{}; },
     [](const Bytes&, uint8_t) {
         // Serial bytes before the count: the unsecured hopper at address 3 has this serial too,
         // yet it must refuse them and take the bare count only.
         return Bytes{1, 2, 3};
     }},
    {"level 1", 4, ccsim::Framing::Simple, false,
     [](const Bytes&, uint8_t) {
         // Level 1 puts the hopper's serial, 197121 as 1, 2, 3, before the count.
         return Bytes{1, 2, 3};
     },
     [](const Bytes&, uint8_t) {
         return Bytes{1, 2, 4};
     }},
    {"ZTR 1-1", 5, ccsim::Framing::Simple, true,
     [](const Bytes& k, uint8_t n) { return ZtrSecured(false, k, n); },
     [](const Bytes& k, uint8_t n) { return ZtrSecured(true, k, n); }},
    {"ZTR 1-2", 6, ccsim::Framing::Crc, true,
     [](const Bytes& k, uint8_t n) { return ZtrSecured(true, k, n); },
     [](const Bytes& k, uint8_t n) { return ZtrSecured(true, k, static_cast<uint8_t>(n + 1)); }},
    {"DES", 7, ccsim::Framing::Simple, true,
     [](const Bytes& k, uint8_t n) { return DesSecured(kDesKey, k, n); },
     [](const Bytes& k, uint8_t n) { return DesSecured(kOtherKey, k, n); }},
};

// Pump and cipher key as the host sends them; the key the device gave.
Bytes FetchKey(ccsim::Bus& bus, const Level& level) {
    // Header 161 with eight bytes is the pump, and header 160 returns the 8-byte key. An empty key
    // comes back when there is no reply, after the expectation has already failed.
    EXPECT_EQ(Ask(bus, level.address, {161, 9, 8, 7, 6, 5, 4, 3, 2}, level.framing), kAck);
    const auto key = Ask(bus, level.address, {160}, level.framing);
    EXPECT_TRUE(key && key->header == 0 && key->data.size() == 8);
    return key ? key->data : Bytes{};
}

// For example, header 167, the level 1 prefix {1, 2, 3} and count 1 give {167, 1, 2, 3, 1}.
Bytes DispenseRequest(uint8_t header, const Bytes& prefix, uint8_t count) {
    return Concat(Concat({header}, prefix), {count});
}

// A fresh bus per level, so a spent key or an event counter from one level cannot carry into the
// next.
TEST(HopperState, EachSecurityLevelTakesItsOwnFormOnly) {
    constexpr uint8_t kFraud = 8;
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.name);
        const auto bus = MakeBus(kHoppers);
        ASSERT_EQ(Ask(*bus, level.address, {164, 165}, level.framing), kAck);

        Bytes key = level.secured ? FetchKey(*bus, level) : Bytes{};
        EXPECT_EQ(
            Ask(*bus, level.address, DispenseRequest(167, level.wrong(key, 1), 1), level.framing),
            Refused(kFraud));
        if (level.secured) {
            EXPECT_EQ(Ask(*bus, level.address, DispenseRequest(167, level.prefix(key, 1), 1),
                          level.framing),
                      Refused(kFraud))
                << "a refused attempt spends its key";
            // The right form is only accepted on a key fetched after the refused attempt.
            key = FetchKey(*bus, level);
        }
        const Bytes right = DispenseRequest(167, level.prefix(key, 1), 1);
        EXPECT_EQ(Ask(*bus, level.address, right, level.framing), kAck);
        // The status bytes are event counter, coins remaining, paid and unpaid. The first read
        // still shows the coin remaining, and the second shows it paid.
        EXPECT_EQ(Ask(*bus, level.address, {166}, level.framing), Reply({1, 1, 0, 0}));
        EXPECT_EQ(Ask(*bus, level.address, {166}, level.framing), Reply({1, 0, 1, 0}));
        if (level.secured) {
            EXPECT_EQ(Ask(*bus, level.address, right, level.framing), Refused(kFraud))
                << "a key pays once";
            key = FetchKey(*bus, level);
        }
        // Header 39 sends the coins to the cashbox, in the same form.
        EXPECT_EQ(
            Ask(*bus, level.address, DispenseRequest(39, level.prefix(key, 2), 2), level.framing),
            kAck);
        // Counter 2 after the second dispense, with both coins yet to leave.
        EXPECT_EQ(Ask(*bus, level.address, {166}, level.framing), Reply({2, 2, 0, 0}));
    }
}

// The hopper at address 3 holds 2 coins (level = 2) and is asked for 3. Each status read after the
// first moves one coin from remaining to paid while coins are left, then the rest to unpaid:
// 3/0/0, 2/1/0, 1/2/0, 0/2/1. The level already reads 1 after that first read.
TEST(HopperState, CoinsLeaveOnePerStatusRequestUntilTheHopperRunsEmpty) {
    const auto bus = MakeBus(kHoppers);
    RunSteps(*bus, 3,
             {
                 {"level before", {37}, Reply({2, 0, 0, 0})},
                 {"disabled: refused", {167, 3}, Refused(4)},
                 {"enable", {164, 165}, kAck},
                 {"nothing paid yet", {166}, Reply({0, 0, 0, 0})},
                 {"pay 3 of the 2 held", {167, 3}, kAck},
                 {"busy: refused", {167, 1}, Refused(3)},
                 {"all 3 remain", {166}, Reply({1, 3, 0, 0})},
                 {"then one coin leaves", {37}, Reply({1, 0, 0, 0})},
                 {"one paid", {166}, Reply({1, 2, 1, 0})},
                 {"two paid", {166}, Reply({1, 1, 2, 0})},
                 {"empty: the last one unpaid", {166}, Reply({1, 0, 2, 1})},
                 {"done", {166}, Reply({1, 0, 2, 1})},
                 {"level after", {37}, Reply({0, 0, 0, 0})},
                 {"the next dispense counts on", {167, 0}, kAck},
                 {"and clears paid and unpaid", {166}, Reply({2, 0, 0, 0})},
                 {"reset", {1}, kAck},
                 {"counter back to 0", {166}, Reply({0, 0, 0, 0})},
             });
}

// Address 4 is level 1, so its dispenses carry the serial 1, 2, 3. Of the 5 coins asked for, the
// status after the stop shows 2 paid and the 3 unpaid the stop returned. It then reads 0xC0
// because the stop disables and no reset has cleared power-up.
TEST(HopperState, EmergencyStopLeavesTheRestUnpaidAndDisables) {
    const auto bus = MakeBus(kHoppers);
    RunSteps(*bus, 4,
             {
                 {"no level sensor", {37}, std::nullopt},
                 {"enable", {164, 165}, kAck},
                 {"pay 5", {167, 1, 2, 3, 5}, kAck},
                 {"5 remain", {166}, Reply({1, 5, 0, 0})},
                 {"1 paid", {166}, Reply({1, 4, 1, 0})},
                 {"stop: 3 unpaid", {172}, Reply({3})},
                 {"after the stop", {166}, Reply({1, 0, 2, 3})},
                 {"disabled", {163}, Reply({0xC0, 0, 0})},
                 {"so refused", {167, 1, 2, 3, 1}, Refused(4)},
                 {"a stop with nothing to pay", {172}, Reply({0})},
             });
}

// Dispenses of 0 coins only advance the counter: 255 of them reach 255, and the next one wraps to
// 1, not 0; 0 is seen before the first dispense and after a reset.
TEST(HopperState, EventCounterRunsTo255ThenStartsAgainAt1) {
    const auto bus = MakeBus(kHoppers);
    ASSERT_EQ(Ask(*bus, 3, {164, 165}), kAck);
    for (int n = 1; n <= 255; ++n) {
        ASSERT_EQ(Ask(*bus, 3, {167, 0}), kAck) << n;
    }
    EXPECT_EQ(Ask(*bus, 3, {166}), Reply({255, 0, 0, 0}));
    ASSERT_EQ(Ask(*bus, 3, {167, 0}), kAck);
    EXPECT_EQ(Ask(*bus, 3, {166}), Reply({1, 0, 0, 0}));
}

// Uses the ZTR 1-1 hopper at address 5 in simple framing, which is Ask's default.
TEST(HopperState, EveryCipherKeyIsFreshAndAResetSpendsIt) {
    const auto bus = MakeBus(kHoppers);
    const Level& ztr = kLevels[2];
    ASSERT_EQ(Ask(*bus, ztr.address, {164, 165}), kAck);
    const Bytes first = FetchKey(*bus, ztr);
    const Bytes second = FetchKey(*bus, ztr);
    EXPECT_NE(first, second);
    // Fetching the second key spent the first, so a dispense built on the first fails.
    EXPECT_EQ(Ask(*bus, ztr.address, DispenseRequest(167, ztr.prefix(first, 1), 1)), Refused(8))
        << "only the last key counts";
    const Bytes third = FetchKey(*bus, ztr);
    // The reset spends the third key and also disables the hopper. The hopper is enabled again so
    // that the dispense below can fail only on the key.
    ASSERT_EQ(Ask(*bus, ztr.address, {1}), kAck);
    ASSERT_EQ(Ask(*bus, ztr.address, {164, 165}), kAck);
    EXPECT_EQ(Ask(*bus, ztr.address, DispenseRequest(167, ztr.prefix(third, 1), 1)), Refused(8));
}

} // namespace
