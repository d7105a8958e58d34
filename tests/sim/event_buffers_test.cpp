// The event buffers of coin acceptors, bill validators and note payouts:
// the counter, the five newest pairs, events offered from the bus file and
// at run time, coins scheduled in time, the inhibits, bills in escrow, and a
// device that falls silent for a while.
#include "host_side.h"
#include "sim/devices/event_buffer.h"

namespace {

using namespace simtest;
using ccsim::Event;

// A buffer read's reply: the counter, then the pairs given (newest first)
// padded with zero pairs to five.
Answer Buffer(uint8_t counter, Bytes pairs = {}) {
    // resize both pads and truncates, so the reply always has ten pair bytes after the counter,
    // eleven bytes in total.
    pairs.resize(10, 0);
    return Reply(Concat({counter}, pairs));
}

// Worked rows: 254 plus two records goes 255 then 1; 255 plus three goes 1, 2, 3; 0 plus 256
// reaches 255 and then wraps to 1.
TEST(EventBuffer, CounterRunsFrom1To255AndSkips0) {
    const struct {
        uint8_t start;
        int records;
        uint8_t counter;
    } rows[] = {
        {0, 0, 0}, {0, 1, 1}, {0, 255, 255}, {0, 256, 1}, {254, 1, 255}, {254, 2, 1}, {255, 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.start) + " + " + std::to_string(row.records));
        ccsim::EventBuffer buffer(ccsim::BufferSetup{row.start, {}});
        for (int k = 0; k < row.records; ++k) {
            buffer.Record(1, 0);
        }
        // Byte 0 of Contents is the counter and the pairs follow it.
        EXPECT_EQ(buffer.Contents().at(0), row.counter);
    }
}

TEST(EventBuffer, KeepsTheFiveNewestPairsNewestFirst) {
    ccsim::EventBuffer buffer(ccsim::BufferSetup{});
    // Six pairs (a, 10+a) are recorded into five slots, so (1, 11) is pushed out.
    for (uint8_t a = 1; a <= 6; ++a) {
        buffer.Record(a, static_cast<uint8_t>(10 + a));
    }
    EXPECT_EQ(buffer.Contents(), (Bytes{6, 6, 16, 5, 15, 4, 14, 3, 13, 2, 12}));
    // Reset zeroes the counter as well as the pairs.
    buffer.Reset();
    EXPECT_EQ(buffer.Contents(), Bytes(11, 0));
}

// Each device's listed events are offered one per buffer read, and only land once the device's
// inhibits allow it.
const std::string kDevices = R"(
[device]
kind = Coin Acceptor
address = 2
coins = 1:EU010A 2:EU020A
coin_events = credit:1:1 credit:2:3 error:5

[device]
kind = Bill Validator
address = 40
checksum = crc
bills = 1:EU0005A 2:EU0010A 3:EU0020A
event_counter = 254
bill_events = escrow:2 credit:1 status:11

[device]
kind = Bill Validator
address = 41
interface = CC1
bills = 1:GB0005A
)";

struct Step {
    const char* what;
    Bytes request;
    Answer expected;
};

// The steps share one bus and run in order, so each step sees the state the earlier steps left
// behind.
void RunSteps(ccsim::Bus& bus, uint8_t address, ccsim::Framing framing,
              const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Ask(bus, address, step.request, framing), step.expected);
    }
}

TEST(CoinAcceptorState, CoinsWaitForTheMasterInhibitAndMeetTheMask) {
    const auto bus = MakeBus(kDevices);
    const auto simple = ccsim::Framing::Simple;
    // With the mask still all zero after the master inhibit is lifted, the offered coin of
    // position 1 lands as the error pair 0 2 instead of a credit.
    RunSteps(*bus, 2, simple,
             {
                 {"inhibited at start: the coin waits", {229}, Buffer(0)},
                 {"master inhibit off", {228, 1}, kAck},
                 {"position 1 inhibited: an error", {229}, Buffer(1, {0, 2})},
                 {"every position enabled", {231, 255, 255}, kAck},
                 {"a coin of position 2, path 3", {229}, Buffer(2, {2, 3, 0, 2})},
                 {"the error event", {229}, Buffer(3, {0, 5, 2, 3, 0, 2})},
                 {"nothing more offered", {229}, Buffer(3, {0, 5, 2, 3, 0, 2})},
             });

    // QueueEvent refuses events the device can't take: escrow on a coin acceptor, a position it
    // lacks, or an address with no device.
    EXPECT_TRUE(bus->QueueEvent(2, Event{Event::Kind::Credit, 1, 1}));
    EXPECT_TRUE(bus->QueueEvent(2, Event{Event::Kind::Credit, 2, 1}));
    EXPECT_FALSE(bus->QueueEvent(2, Event{Event::Kind::Escrow, 1, 0})) << "no escrow";
    EXPECT_FALSE(bus->QueueEvent(2, Event{Event::Kind::Credit, 17, 0})) << "no position 17";
    EXPECT_FALSE(bus->QueueEvent(9, Event{Event::Kind::Credit, 1, 0})) << "no device";
    // After the reset, the waiting credit of position 2 is still queued, but the mask is zeroed
    // again, so it lands as the error pair 0 2.
    RunSteps(*bus, 2, simple,
             {
                 {"one offered event a read", {229}, Buffer(4, {1, 1, 0, 5, 2, 3, 0, 2})},
                 {"master inhibit on", {228, 0}, kAck},
                 {"the next coin waits", {229}, Buffer(4, {1, 1, 0, 5, 2, 3, 0, 2})},
                 {"reset", {1}, kAck},
                 {"counter 0, pairs cleared", {229}, Buffer(0)},
                 {"enabled again", {228, 1}, kAck},
                 {"the mask was cleared too", {229}, Buffer(1, {0, 2})},
             });
}

TEST(CoinAcceptorState, RefusesOfferedEventsBeyondItsQueue) {
    const auto bus = MakeBus("[device]\nkind = Coin Acceptor\naddress = 2\n");
    // Fills the offered queue to exactly kMaxOffered entries.
    for (std::size_t k = 0; k < ccsim::EventBuffer::kMaxOffered; ++k) {
        ASSERT_TRUE(bus->QueueEvent(2, Event{Event::Kind::Status, 1, 0})) << k;
    }
    EXPECT_FALSE(bus->QueueEvent(2, Event{Event::Kind::Status, 1, 0}));
    // A read lands one offered event (status 1 gives the pair 0 1), which frees a slot in the
    // queue.
    EXPECT_EQ(Ask(*bus, 2, {229}), Buffer(1, {0, 1}));
    EXPECT_TRUE(bus->QueueEvent(2, Event{Event::Kind::Status, 1, 0})) << "room again";
}

// The bus's clock, moved by the test.
struct TestClock {
    // The lambda captures this, so a TestClock must outlive every call the bus makes to its clock.
    // At sets an absolute time from the epoch.
    ccsim::Bus::Clock::time_point now{};
    void Set(ccsim::Bus& bus) {
        bus.SetClock([this] { return now; });
    }
    void At(int ms) { now = ccsim::Bus::Clock::time_point{} + std::chrono::milliseconds(ms); }
};

// Scheduled coins land at their time, counted from the first enable, whether
// the buffer is read or not: six between two reads lose the oldest. A coin
// due while the acceptor is inhibited is returned; a silent spell mutes the
// device, its coins still landing.
TEST(CoinAcceptorState, ScheduledCoinsLandAtTheirTimeReadOrNot) {
    // The schedule is given out of time order, and the rows show coins landing by time. silent =
    // 1100:300 mutes the device from offset 1100 to 1400.
    const auto bus = MakeBus(R"(
[device]
kind = Coin Acceptor
address = 2
coins = 1:EU010A 2:EU020A
coin_schedule = credit:2:1@300 credit:1:1@100 credit:1:2@200 error:9@400 credit:1:1@500 credit:1:1@600 credit:2:2@700 credit:1:1@1000 credit:2:1@1250 credit:1:1@1500
silent = 1100:300
)");
    TestClock clock;
    clock.Set(*bus);
    clock.At(5000);
    // At 5000 nothing has been enabled yet, so the schedule hasn't started. The enables below,
    // both at 5000, make 5000 its zero.
    EXPECT_EQ(Ask(*bus, 2, {229}), Buffer(0)) << "the time counts from the first enable";
    EXPECT_EQ(Ask(*bus, 2, {231, 255, 255}), kAck);
    EXPECT_EQ(Ask(*bus, 2, {228, 1}), kAck);
    // nullopt marks a request the silent device doesn't answer.
    const struct {
        int at;
        Bytes request;
        std::optional<Answer> expected;
    } rows[] = {
        {5050, {229}, Buffer(0)},
        {5150, {229}, Buffer(1, {1, 1})},
        // Six more by 5700, in order of time: the buffer holds the newest five.
        {5700, {229}, Buffer(7, {2, 2, 1, 1, 1, 1, 0, 9, 2, 1})},
        {5800, {228, 0}, kAck},
        {6050, {229}, Buffer(7, {2, 2, 1, 1, 1, 1, 0, 9, 2, 1})}, // returned while inhibited
        {6080, {228, 1}, kAck},
        {6100, {229}, std::nullopt}, // silent from 1100 to 1400: nothing heard
        {6300, {228, 0}, std::nullopt},
        {6450, {229}, Buffer(8, {2, 1, 2, 2, 1, 1, 1, 1, 0, 9})}, // landed while silent
        {6550, {229}, Buffer(9, {1, 1, 2, 1, 2, 2, 1, 1, 1, 1})}, // the inhibit went unheard
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.at);
        clock.At(row.at);
        EXPECT_EQ(Ask(*bus, 2, row.request), row.expected);
    }
}

// The counter starts at event_counter 254. The escrow pair is the bill position followed by 1.
TEST(BillValidatorState, ABillInEscrowHoldsTheNextUntilItIsRouted) {
    const auto bus = MakeBus(kDevices);
    // After stacking, one read shows two records: stacked bill 2 (2 0, counter 255→1) and the
    // waiting credit of bill 1 (1 0, counter 2).
    RunSteps(*bus, 40, ccsim::Framing::Crc,
             {
                 {"a device that ran a while, inhibited", {159}, Buffer(254)},
                 {"every position enabled", {231, 255, 255}, kAck},
                 {"master inhibit off", {228, 1}, kAck},
                 {"bill 2 into escrow", {159}, Buffer(255, {2, 1})},
                 {"the next bill waits", {159}, Buffer(255, {2, 1})},
                 {"stack it", {154, 1}, kAck},
                 {"stacked after 255 comes 1; the next bill goes straight to the stacker",
                  {159},
                  Buffer(2, {1, 0, 2, 0, 2, 1})},
                 {"a status event", {159}, Buffer(3, {0, 11, 1, 0, 2, 0, 2, 1})},
                 {"no bill in escrow", {154, 1}, Reply({254})},
             });

    // The mask byte 0xFD clears only position 2. Returning bill 3 records 0 1 (counter 5), then
    // the queued bill 2 is refused as 0 4 (counter 6).
    ASSERT_TRUE(bus->QueueEvent(40, Event{Event::Kind::Escrow, 3, 0}));
    ASSERT_TRUE(bus->QueueEvent(40, Event{Event::Kind::Credit, 2, 0}));
    RunSteps(*bus, 40, ccsim::Framing::Crc,
             {
                 {"bill 3 into escrow", {159}, Buffer(4, {3, 1, 0, 11, 1, 0, 2, 0, 2, 1})},
                 {"a route code it does not know", {154, 7}, Reply({255})},
                 {"more time", {154, 255}, kAck},
                 {"still held", {159}, Buffer(4, {3, 1, 0, 11, 1, 0, 2, 0, 2, 1})},
                 {"position 2 inhibited", {231, 0xFD, 0xFF}, kAck},
                 {"return it", {154, 0}, kAck},
                 {"returned from escrow, then the waiting bill 2 refused",
                  {159},
                  Buffer(6, {0, 4, 0, 1, 3, 1, 0, 11, 1, 0})},
                 {"reset", {1}, kAck},
                 {"counter 0", {159}, Buffer(0)},
             });
}

// With interface CC1, route code 2 stacks, while route 1 gets the 255 reply that an unknown code
// gets.
TEST(BillValidatorState, ACC1ValidatorStacksWithRouteCode2) {
    const auto bus = MakeBus(kDevices);
    ASSERT_TRUE(bus->QueueEvent(41, Event{Event::Kind::Escrow, 1, 0}));
    RunSteps(*bus, 41, ccsim::Framing::Simple,
             {
                 {"enable", {231, 255, 255}, kAck},
                 {"enable", {228, 1}, kAck},
                 {"into escrow", {159}, Buffer(1, {1, 1})},
                 {"1 is no stack code here", {154, 1}, Reply({255})},
                 {"2 stacks", {154, 2}, kAck},
                 {"stacked", {159}, Buffer(2, {1, 0, 1, 1})},
             });
}

// A note payout stacks a credited bill directly as position-and-0 with no escrow, and marks a
// masked bill with 0 4, just as a validator does.
TEST(NotePayoutState, ReadsItsBillEventsUnderTheInhibitsItWasGiven) {
    const auto bus = MakeBus("[device]\nkind = Note Payout\naddress = 10\n");
    ASSERT_TRUE(bus->QueueEvent(10, Event{Event::Kind::Credit, 1, 0}));
    ASSERT_TRUE(bus->QueueEvent(10, Event{Event::Kind::Credit, 2, 0}));
    ASSERT_TRUE(bus->QueueEvent(10, Event{Event::Kind::Credit, 1, 0}));
    RunSteps(*bus, 10, ccsim::Framing::Simple,
             {
                 {"its kind", {245}, Reply(Text("Note Payout"))},
                 {"inhibited at start: the bill waits", {159}, Buffer(0)},
                 {"position 1 enabled only", {231, 1, 0}, kAck},
                 {"master inhibit off", {228, 1}, kAck},
                 {"bill 1 stacked", {159}, Buffer(1, {1, 0})},
                 {"bill 2 inhibited", {159}, Buffer(2, {0, 4, 1, 0})},
                 {"master inhibit on", {228, 0}, kAck},
                 {"the next bill waits", {159}, Buffer(2, {0, 4, 1, 0})},
             });
}

} // namespace
