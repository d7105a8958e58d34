// The polling engine for a long run of ticks against the simulated demo bus,
// with coins and bills paid in and payouts filed along the way: every tick
// re-arms the timer, every logged exchange is numbered in the packet log,
// the log list keeps its bound, the credits add up, and the resident memory
// stops growing once the run is warm. The loop is the timer at interval 0.
#include "soak_rig.h"
#include "tests/support/temp_dir.h"

#include "sim/bus_file/bus_file.h"

#include "cctalk/device_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

// Under AddressSanitizer freed blocks wait in a quarantine of 256 MiB before
// they are reused, so a run that only churns would look as if it grew. A
// small quarantine keeps the resident set a measure of what is kept.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELLARO_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TELLARO_SOAK_ASAN)
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4:thread_local_quarantine_size_kb=64";
}
#endif

namespace tellaro::soak {
namespace {

using test::ServedBus;
using test::TempDir;

constexpr long kDefaultTicks = 20000;
constexpr long kWarmTicks = 2000; // the memory figure is taken from here on
constexpr long kQuietTicks = 200; // at the end nothing new, so every event is read
constexpr long kMaxGrowthKiB = 8 * 1024;
constexpr std::size_t kLogBound = 2009; // cleared once it holds 2000, then ten lines added

long TicksToRun() {
    if (const char* text = std::getenv("TELLARO_SOAK_TICKS")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && n > 0) {
            return n;
        }
        ADD_FAILURE() << "TELLARO_SOAK_TICKS is not a positive number: " << text;
    }
    return kDefaultTicks;
}

// What is paid in and out of the demo bus, from its bus file: the coin
// acceptor at 2 (coins in hundredths), the hopper at 3, the Orvex hopper at
// 4 and payout at 6, the bill validators at 40 and 41 (bills in units, after
// their scaling).
constexpr uint8_t kCoinAcceptor = 2;
constexpr uint8_t kHopper = 3;
constexpr uint8_t kOrvexHopper = 4;
constexpr uint8_t kOrvexPayout = 6;
constexpr uint8_t kBillValidator = 40;
constexpr uint8_t kNoteRecycler = 41;
// Payouts in turn, in hundredths: what the stock of each device pays
// exactly, many times over in the default run.
constexpr std::array<int32_t, 3> kOrvexHopperPayouts{100, 200, 300};
constexpr std::array<int32_t, 3> kOrvexPayoutPayouts{500, 1000, 2000};
constexpr std::array<double, 6> kCoinUnits{0.05, 0.10, 0.20, 0.50, 1.00, 2.00};
constexpr std::array<double, 5> kBillUnits{5, 10, 20, 50, 100};
constexpr std::array<double, 4> kRecyclerUnits{5, 10, 20, 50};

// The figures of a run, printed at its end.
struct Figures {
    long ticks = 0;
    long earlyEnds = 0;
    std::optional<long> firstEarlyEnd;
    int firstEarlyDevice = -1; // the address of the current device then
    long coins = 0, bills = 0, escrows = 0, hopperPayouts = 0, orvexPayouts = 0;
    double creditQueued = 0;
    long rssWarmKiB = 0, rssEndKiB = 0;
    double seconds = 0;
};

// The payouts as the devices answered them, seen on the link.
struct Payouts {
    long hopperSent = 0;
    long hopperCoins = 0; // asked for in dispenses the hopper took
    long hopperRefused = 0;
    long orvexSent = 0;
    std::map<uint8_t, long> orvexValue; // by address: the value of payouts taken
    std::map<uint8_t, long> orvexRefused;

    void See(const CctCommand& c) {
        const uint8_t header = c.txData[0];
        const bool refused = c.nakReceived != 0;
        if (c.destAddress == kHopper && header == 167 && c.txLength >= 2) {
            ++hopperSent;
            if (refused) {
                ++hopperRefused;
            } else {
                hopperCoins += c.txData[c.txLength - 1];
            }
        }
        // The value is the last four bytes, or the four before the currency.
        const bool single = header == 22, multi = header == 39;
        if ((c.destAddress == kOrvexHopper || c.destAddress == kOrvexPayout) && (single || multi)) {
            ++orvexSent;
            if (refused) {
                ++orvexRefused[c.destAddress];
                return;
            }
            const int end = c.txLength - (multi ? 3 : 0);
            long value = 0;
            for (int k = 1; k <= 4; ++k) {
                value = value << 8 | c.txData[end - k];
            }
            orvexValue[c.destAddress] += value;
        }
    }
};

// What an Orvex device holds, as the console last read its levels.
long ValueHeld(const DeviceRecord& d) {
    long held = 0;
    const std::size_t n = std::min(d.denomLevels.size(), d.denomValues.size());
    for (std::size_t i = 0; i < n; ++i) {
        held += long{d.denomLevels[i]} * d.denomValues[i];
    }
    return held;
}

class Soak : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        std::optional<ccsim::BusConfig> config =
            ccsim::LoadBusFile(SIM_BUS_DIR "/default.bus", error);
        ASSERT_TRUE(config) << error;
        // The hopper takes its dispenses in the ZTR 1-2 form, and the
        // console sends them so: a pump, a cipher key and a poll with each.
        for (ccsim::DeviceConfig& device : config->devices) {
            if (device.address == kHopper) {
                device.hopper.security = ccsim::PayoutSecurity::Ztr12;
                ASSERT_TRUE(device.hopper.level) << "the hopper holds a known number of coins";
                hopperCoinsAtStart_ = *device.hopper.level;
            }
        }
        console_.settings.Set("PAYENC", "16");
        served_ = std::make_unique<ServedBus>(*config);
        ASSERT_TRUE(served_->ok());
        served_->NameAsCom1(dir_.path() / "serialcomm");
    }

    DeviceRecord& At(uint8_t address) {
        for (DeviceRecord& d : console_.cct.Devices) {
            if (d.address == address) {
                return d;
            }
        }
        ADD_FAILURE() << "no device at address " << int(address);
        return console_.cct.Devices.front();
    }

    // Every `k` ticks something happens at one of the devices, in a round of
    // ten turns: four coins, two hopper payouts, three bills (one through
    // escrow) and an Orvex payout.
    void Feed(long tick, Figures& f) {
        constexpr long k = 20;
        if (tick % k != 0) {
            return;
        }
        ccsim::Bus& bus = served_->bus();
        const long turn = tick / k;
        switch (turn % 10) {
        case 0:
        case 2:
        case 4:
        case 6: { // a coin
            const auto position = static_cast<std::size_t>(f.coins % kCoinUnits.size());
            ASSERT_TRUE(bus.QueueEvent(kCoinAcceptor, Credit(position, 1))) << "tick " << tick;
            f.creditQueued += kCoinUnits[position];
            ++f.coins;
            break;
        }
        case 1: { // a bill straight to the stacker
            const auto position = static_cast<std::size_t>(f.bills % kBillUnits.size());
            ASSERT_TRUE(bus.QueueEvent(kBillValidator, Credit(position, 0))) << "tick " << tick;
            f.creditQueued += kBillUnits[position];
            ++f.bills;
            break;
        }
        case 5: { // a bill held in escrow until the engine stacks it
            const auto position = static_cast<std::size_t>(f.escrows % kRecyclerUnits.size());
            ccsim::Event held{ccsim::Event::Kind::Escrow, static_cast<uint8_t>(position + 1), 0};
            ASSERT_TRUE(bus.QueueEvent(kNoteRecycler, held)) << "tick " << tick;
            f.creditQueued += kRecyclerUnits[position];
            ++f.escrows;
            break;
        }
        case 3:
        case 7: { // a payout from the coin hopper
            const auto coins = static_cast<int32_t>(1 + f.hopperPayouts % 3);
            At(kHopper).coinsToPay = coins;
            console_.cct.SystemPayRequest = true;
            ++f.hopperPayouts;
            if (onPayoutFiled_) onPayoutFiled_(kHopper, 167, coins);
            break;
        }
        case 8: { // a payout from an Orvex device, the two in turn
            const long n = f.orvexPayouts++;
            const bool hopper = n % 2 == 0;
            DeviceRecord& d = At(hopper ? kOrvexHopper : kOrvexPayout);
            const auto at = static_cast<std::size_t>(n / 2 % 3);
            d.payoutValue = hopper ? kOrvexHopperPayouts[at] : kOrvexPayoutPayouts[at];
            d.valueCurrency = "EUR";
            d.payoutRequest = true;
            if (onPayoutFiled_) onPayoutFiled_(d.address, d.multiCurrency ? 39 : 22, d.payoutValue);
            break;
        }
        case 9: { // a bill at the note recycler, straight to its stacker
            const auto position = static_cast<std::size_t>(f.bills % kRecyclerUnits.size());
            ASSERT_TRUE(bus.QueueEvent(kNoteRecycler, Credit(position, 0))) << "tick " << tick;
            f.creditQueued += kRecyclerUnits[position];
            ++f.bills;
            break;
        }
        }
    }

    static ccsim::Event Credit(std::size_t position, uint8_t path) {
        return {ccsim::Event::Kind::Credit, static_cast<uint8_t>(position + 1), path};
    }

    TempDir dir_;
    std::unique_ptr<ServedBus> served_;
    long hopperCoinsAtStart_ = 0;
    // Called as a payout is filed: the device, the header of its command and
    // its coins or value.
    std::function<void(uint8_t, uint8_t, long)> onPayoutFiled_;
    Console console_; // closes its port before the bus goes
};

void Print(const Figures& f, const Payouts& p, const Console& c, std::size_t served) {
    std::printf("soak: %ld ticks in %.1f s (%.2f ms a tick), %ld ended early\n", f.ticks, f.seconds,
                f.ticks > 0 ? 1000.0 * f.seconds / double(f.ticks) : 0.0, f.earlyEnds);
    std::printf("soak: %zu exchanges (%zu unlogged, %zu unanswered, %zu NAK), %zu packets served, "
                "packet counter %d\n",
                c.link.sends, c.link.unlogged, c.link.unanswered, c.link.naks, served,
                c.cct.PacketCounter);
    std::printf("soak: log list %zu lines added, cleared %zu times, at most %zu lines\n",
                c.log.list.added, c.log.list.clears, c.log.list.mostLines);
    std::printf("soak: %ld coins, %ld bills, %ld bills through escrow; credit %.2f queued, "
                "%.2f counted\n",
                f.coins, f.bills, f.escrows, f.creditQueued, c.cct.CreditTotal);
    std::printf("soak: %ld hopper payouts (%ld coins taken, %ld refused), %ld Orvex payouts "
                "(%ld + %ld hundredths taken, %ld + %ld refused)\n",
                f.hopperPayouts, p.hopperCoins, p.hopperRefused, f.orvexPayouts,
                p.orvexValue.count(kOrvexHopper) ? p.orvexValue.at(kOrvexHopper) : 0,
                p.orvexValue.count(kOrvexPayout) ? p.orvexValue.at(kOrvexPayout) : 0,
                p.orvexRefused.count(kOrvexHopper) ? p.orvexRefused.at(kOrvexHopper) : 0,
                p.orvexRefused.count(kOrvexPayout) ? p.orvexRefused.at(kOrvexPayout) : 0);
    std::printf("soak: VmRSS %ld KiB after warm-up, %ld KiB at the end, growth %ld KiB\n",
                f.rssWarmKiB, f.rssEndKiB, f.rssEndKiB - f.rssWarmKiB);
    std::fflush(stdout);
}

TEST_F(Soak, TheEngineRunsLongWithoutLosingAnExchangeOrGrowing) {
    Cct& cct = console_.cct;
    cct.PacketLogOn = true;
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    ASSERT_EQ(cct.DeviceCount, 6);
    ASSERT_EQ(console_.op.messages, 0u) << console_.Messages();
    // Run: every device enabled, then the timer.
    for (DeviceRecord& d : cct.Devices) {
        ASSERT_TRUE(SetDeviceInhibit(cct, d, 0)) << d.kind;
    }
    cct.RunFlag = true;
    // Identification probes for answers some devices do not give; from here
    // on every device answers everything.
    const std::size_t unansweredBefore = console_.link.unanswered;
    const long orvexHopperHeld = ValueHeld(At(kOrvexHopper));
    const long orvexPayoutHeld = ValueHeld(At(kOrvexPayout));
    Payouts payouts;
    console_.link.onExchange = [&payouts](const CctCommand& c) { payouts.See(c); };

    const long ticks = TicksToRun();
    const long warm = std::min(kWarmTicks, ticks / 2);
    TimerHost host;
    PollingEngine engine;
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    for (long tick = 0; tick < ticks; ++tick) {
        if (tick < ticks - kQuietTicks) {
            ASSERT_NO_FATAL_FAILURE(Feed(tick, f));
        }
        const int current = cct.Devices[static_cast<std::size_t>(engine.PollIndex)].address;
        host.armed = false;
        tmrSystem_Timer(cct, engine, host);
        ++f.ticks;
        if (!host.armed && ++f.earlyEnds == 1) {
            f.firstEarlyEnd = tick;
            f.firstEarlyDevice = current;
        }
        if (tick + 1 == warm) {
            f.rssWarmKiB = ResidentKiB();
        }
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.rssEndKiB = ResidentKiB();
    const std::size_t served = served_->server().PacketsReceived();
    Print(f, payouts, console_, served);

    // Every tick went through to its re-arm; nothing asked the operator.
    EXPECT_EQ(f.earlyEnds, 0) << "first at tick " << f.firstEarlyEnd.value_or(-1)
                              << ", current device at " << f.firstEarlyDevice;
    EXPECT_EQ(console_.op.messages, 0u) << console_.Messages();
    EXPECT_EQ(console_.link.unanswered, unansweredBefore);
    // Each exchange reached the simulator once: nothing was sent again.
    EXPECT_EQ(served, console_.link.sends);

    // Every exchange but the unlogged ones has its number in the packet log,
    // in order, ten lines each, and the list kept its bound while it was
    // cleared many times over.
    const CountingList& list = console_.log.list;
    EXPECT_EQ(static_cast<std::size_t>(cct.PacketCounter),
              console_.link.sends - console_.link.unlogged);
    EXPECT_EQ(list.added, 10u * static_cast<std::size_t>(cct.PacketCounter));
    EXPECT_EQ(list.lastPacket, cct.PacketCounter);
    EXPECT_EQ(list.numberBreaks, 0u);
    EXPECT_LE(list.mostLines, kLogBound);
    EXPECT_GE(list.clears, static_cast<std::size_t>(ticks) / 200);

    // Every coin and bill paid in was credited once.
    EXPECT_NEAR(cct.CreditTotal, f.creditQueued, 1e-6);

    // Every payout filed was sent and taken, and what left each device is
    // what the console reads of it now. The stock lasts for the default
    // run; a longer one may empty a device, which then refuses or leaves
    // coins unpaid.
    if (ticks <= kDefaultTicks) {
        EXPECT_EQ(payouts.hopperRefused, 0);
        EXPECT_TRUE(payouts.orvexRefused.empty());
    }
    EXPECT_EQ(payouts.hopperSent, f.hopperPayouts);
    EXPECT_EQ(payouts.orvexSent, f.orvexPayouts);
    EXPECT_EQ(At(kHopper).hopperLevel, std::max(0L, hopperCoinsAtStart_ - payouts.hopperCoins));
    EXPECT_EQ(ValueHeld(At(kOrvexHopper)), orvexHopperHeld - payouts.orvexValue[kOrvexHopper]);
    EXPECT_EQ(ValueHeld(At(kOrvexPayout)), orvexPayoutHeld - payouts.orvexValue[kOrvexPayout]);

    // The long run kept nothing of its ticks.
    EXPECT_GT(f.rssWarmKiB, 0);
    EXPECT_LT(f.rssEndKiB - f.rssWarmKiB, kMaxGrowthKiB);
}

// The same run on a bad line: every few ticks an event read meets silence,
// a NAK, a corrupt checksum or a partial frame, and every payout but one in
// five meets one of them too. A lost event reply is read again; a NAK to an
// event read is no buffer; a payout goes out once whatever became of its
// reply. Every coin and bill is still credited once, each payout the devices
// made is what they hold less of, and the memory does not grow.
//
// A reply lost costs a time-out, so the run is long: it is cut into quarters
// of its ticks, each a run of its own from a start-up, that run at once. Each
// quarter takes its ticks' turns of the schedule of coins, bills, payouts and
// faults, so the four together meet what the whole run met.
constexpr long kBadLineShards = 4;

class SoakOnABadLine : public Soak, public testing::WithParamInterface<long> {};

TEST_P(SoakOnABadLine, NothingIsCountedTwiceOrPaidTwice) {
    using ccsim::FaultKind;
    Cct& cct = console_.cct;
    cct.PacketLogOn = true;
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    ASSERT_EQ(cct.DeviceCount, 6);
    for (DeviceRecord& d : cct.Devices) {
        ASSERT_TRUE(SetDeviceInhibit(cct, d, 0)) << d.kind;
    }
    cct.RunFlag = true;
    const std::size_t messagesBefore = console_.op.messages;
    const long orvexHopperHeld = ValueHeld(At(kOrvexHopper));
    const long orvexPayoutHeld = ValueHeld(At(kOrvexPayout));

    // What the console sent, by device and header, to set against what the
    // bus heard.
    std::map<std::pair<uint8_t, uint8_t>, std::size_t> sent;
    console_.link.onExchange = [&sent](const CctCommand& c) {
        ++sent[{c.destAddress, c.txData[0]}];
    };
    auto fault = [](FaultKind kind) {
        ccsim::Fault f;
        f.kind = kind;
        f.times = 1;
        return f;
    };
    constexpr std::array<FaultKind, 4> kKinds{FaultKind::Silence, FaultKind::Nak,
                                              FaultKind::CorruptChecksum, FaultKind::Partial};

    // A payout meets no fault or one of the four, in turn. The device pays
    // unless the fault is silence (it never heard) or a NAK (it refused).
    struct PayoutFaults {
        long filed = 0, lostReplies = 0, refused = 0, unheard = 0;
        long hopperCoinsPaid = 0;
        std::map<uint8_t, long> orvexValuePaid;
    } payouts;
    onPayoutFiled_ = [&](uint8_t address, uint8_t header, long amount) {
        const long turn = payouts.filed++ % 5;
        bool pays = true;
        if (turn > 0) {
            const FaultKind kind = kKinds[static_cast<std::size_t>(turn - 1)];
            served_->bus().SetFault(address, header, fault(kind));
            pays = kind != FaultKind::Silence && kind != FaultKind::Nak;
            payouts.lostReplies += kind != FaultKind::Nak;
            payouts.refused += kind == FaultKind::Nak;
            payouts.unheard += kind == FaultKind::Silence;
        }
        if (!pays) return;
        if (address == kHopper)
            payouts.hopperCoinsPaid += amount;
        else
            payouts.orvexValuePaid[address] += amount;
    };
    // An event read meets a fault every 29 ticks, the three readers and the
    // four kinds in turn; each reader's fault is taken by its next read. (A
    // silence or a frame cut short costs a reply time-out, so the faults are
    // not denser.)
    constexpr std::array<std::pair<uint8_t, uint8_t>, 3> kReads{
        {{kCoinAcceptor, 229}, {kBillValidator, 159}, {kNoteRecycler, 159}}};
    long readFaults = 0;

    const long total = TicksToRun();
    const long first = total * GetParam() / kBadLineShards;
    const long end = total * (GetParam() + 1) / kBadLineShards;
    const long warm = first + std::min(kWarmTicks, (end - first) / 2);
    TimerHost host;
    PollingEngine engine;
    Figures f;
    const auto start = std::chrono::steady_clock::now();
    for (long tick = first; tick < end; ++tick) {
        if (tick < end - kQuietTicks) {
            ASSERT_NO_FATAL_FAILURE(Feed(tick, f));
            if (tick % 29 == 3) {
                const auto [address, header] = kReads[static_cast<std::size_t>(readFaults % 3)];
                const FaultKind kind = kKinds[static_cast<std::size_t>(readFaults / 3 % 4)];
                served_->bus().SetFault(address, header, fault(kind));
                ++readFaults;
            }
        }
        const int current = cct.Devices[static_cast<std::size_t>(engine.PollIndex)].address;
        host.armed = false;
        tmrSystem_Timer(cct, engine, host);
        ++f.ticks;
        if (!host.armed && ++f.earlyEnds == 1) {
            f.firstEarlyEnd = tick;
            f.firstEarlyDevice = current;
        }
        if (tick + 1 == warm) {
            f.rssWarmKiB = ResidentKiB();
        }
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.rssEndKiB = ResidentKiB();
    const ccsim::PtyServer& server = served_->server();
    std::printf("soak: %ld ticks in %.1f s with %ld event read faults and %ld payouts faulted "
                "(%ld replies lost, %ld refused, %ld unheard) of %ld\n",
                f.ticks, f.seconds, readFaults, payouts.filed - (payouts.filed + 4) / 5,
                payouts.lostReplies, payouts.refused, payouts.unheard, payouts.filed);
    std::printf("soak: %ld coins, %ld bills, %ld through escrow: credit %.2f queued, %.2f "
                "counted\n",
                f.coins, f.bills, f.escrows, f.creditQueued, cct.CreditTotal);
    std::printf(
        "soak: dispenses sent %zu, heard %zu; Orvex payouts sent %zu, heard %zu\n",
        sent[{kHopper, 167}], server.PacketsReceived(kHopper, 167),
        sent[{kOrvexHopper, 22}] + sent[{kOrvexHopper, 39}] + sent[{kOrvexPayout, 22}] +
            sent[{kOrvexPayout, 39}],
        server.PacketsReceived(kOrvexHopper, 22) + server.PacketsReceived(kOrvexHopper, 39) +
            server.PacketsReceived(kOrvexPayout, 22) + server.PacketsReceived(kOrvexPayout, 39));
    std::printf("soak: %zu exchanges, %zu packets heard, %zu messages; VmRSS %ld KiB after "
                "warm-up, %ld KiB at the end, growth %ld KiB\n",
                console_.link.sends, server.PacketsReceived(), console_.op.messages, f.rssWarmKiB,
                f.rssEndKiB, f.rssEndKiB - f.rssWarmKiB);
    std::fflush(stdout);

    // A fault taken by a retry or a NAK ends no tick.
    EXPECT_EQ(f.earlyEnds, 0) << "first at tick " << f.firstEarlyEnd.value_or(-1)
                              << ", current device at " << f.firstEarlyDevice;
    EXPECT_GT(readFaults, 0);
    // Each coin and bill credited once: none lost to a NAK, none twice.
    EXPECT_NEAR(cct.CreditTotal, f.creditQueued, 1e-6);
    // Every payout command went on the line once, whatever its reply.
    for (const auto& key : {std::pair<uint8_t, uint8_t>{kHopper, 167},
                            {kOrvexHopper, 22},
                            {kOrvexHopper, 39},
                            {kOrvexPayout, 22},
                            {kOrvexPayout, 39}}) {
        EXPECT_EQ(server.PacketsReceived(key.first, key.second), sent[key])
            << "device " << int(key.first) << " header " << int(key.second);
    }
    const std::size_t dispenses = sent[{kHopper, 167}];
    EXPECT_EQ(dispenses, static_cast<std::size_t>(f.hopperPayouts));
    // No message box held a tick: a lost reply is told in the device's row.
    EXPECT_EQ(console_.op.messages - messagesBefore, 0u) << console_.Messages();
    EXPECT_GT(payouts.lostReplies, 0);
    // What the devices paid is what they hold less of, as the console reads
    // them at the end.
    EXPECT_EQ(At(kHopper).hopperLevel, std::max(0L, hopperCoinsAtStart_ - payouts.hopperCoinsPaid));
    EXPECT_EQ(ValueHeld(At(kOrvexHopper)), orvexHopperHeld - payouts.orvexValuePaid[kOrvexHopper]);
    EXPECT_EQ(ValueHeld(At(kOrvexPayout)), orvexPayoutHeld - payouts.orvexValuePaid[kOrvexPayout]);
    // The long run kept nothing of its ticks.
    EXPECT_GT(f.rssWarmKiB, 0);
    EXPECT_LT(f.rssEndKiB - f.rssWarmKiB, kMaxGrowthKiB);
}

INSTANTIATE_TEST_SUITE_P(Quarters, SoakOnABadLine, testing::Range(0L, kBadLineShards),
                         [](const testing::TestParamInfo<long>& quarter) {
                             return "Quarter" + std::to_string(quarter.param + 1);
                         });

} // namespace
} // namespace tellaro::soak
