// The console running Orvex hoppers and payouts: payouts and floats at every
// payout security level followed over the polls, refusals, the encrypted
// status, key switches, configuration blocks, interfaces, barcode tickets
// and the status codes a device is told to report. The command layer is
// bound to the real link, cipher and DES libraries and speaks over a
// pseudo-terminal to the simulated bus, which it finds by discovery first.
#include "console_rig.h"
#include "sim/devices/orvex_control.h"
#include "tests/support/temp_dir.h"

#include "cctalk/command_bytes.h"
#include "cctalk/config_commands.h"
#include "cctalk/constants.h"
#include "cctalk/device_commands.h"
#include "cctalk/encryption_keys.h"
#include "cctalk/interface_and_rates.h"
#include "cctalk/orvex_denominations.h"
#include "cctalk/payout.h"
#include "cctalk/polling.h"
#include "cctalk/text_format.h"
#include "platform/system/os_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>

namespace tellaro::e2e {
namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;
using test::EventEntry;
using test::ServedBus;
using test::TempDir;

// Five single-currency payouts, one per payout security level, all under
// the console's default DES key; a multi-currency hopper (CC2, comms
// revision 120) that offers two interfaces and answers with its channel
// table; a Kavel unit with stored options; a payout with BNV-encrypted
// packets in trusted mode; a payout that reports two codes at start.
const std::string kBus = R"(
[device]
kind = ORVEX_PAYOUT
address = 6
checksum = crc
serial = 610006
interface = CC2
comms_revision = 1 1 9
denominations = 500:EUR:payout:40 1000:EUR:payout:30 2000:EUR:cashbox:0
min_payouts = EUR:500
des_key = 0123456789ABCDEF

[device]
kind = ORVEX_PAYOUT
address = 7
serial = 610007
interface = CC2
denominations = 500:EUR:payout:40 1000:EUR:payout:30
min_payouts = EUR:500
security = level1
des_key = 0123456789ABCDEF

[device]
kind = ORVEX_PAYOUT
address = 8
serial = 610008
interface = CC2
denominations = 500:EUR:payout:40 1000:EUR:payout:30
min_payouts = EUR:500
security = ztr11
des_key = 0123456789ABCDEF

[device]
kind = ORVEX_PAYOUT
address = 9
serial = 610009
interface = CC2
denominations = 500:EUR:payout:40 1000:EUR:payout:30
min_payouts = EUR:500
security = ztr12
des_key = 0123456789ABCDEF

[device]
kind = ORVEX_PAYOUT
address = 10
serial = 610010
interface = CC2
denominations = 500:EUR:payout:40 1000:EUR:payout:30
min_payouts = EUR:500
security = des
des_key = 0123456789ABCDEF

[device]
kind = ORVEX_HOPPER
address = 4
checksum = crc
serial = 600004
interface = CC2
comms_revision = 1 2 0
denominations = 100:EUR:payout:180 200:EUR:payout:120 50:GBP:payout:100
min_payouts = EUR:100 GBP:50
interfaces = CCT CC2
config_block = channels
channels = EU:100:0:3:1 EU:200:1:5:68

[device]
kind = ORVEX_PAYOUT
address = 12
product_code = KV1
interface = CC2
denominations = 500:EUR:payout:10
min_payouts = EUR:500
kavel_options = 3:500:7:68

[device]
kind = ORVEX_PAYOUT
address = 13
checksum = crc+bnv
bnv_code = 123456
interface = CC2
denominations = 500:EUR:payout:10
min_payouts = EUR:500
trusted_mode = on
des_key = 0123456789ABCDEF

[device]
kind = ORVEX_PAYOUT
address = 14
interface = CC2
denominations = 500:EUR:payout:10
min_payouts = EUR:500
status = 19 33:5 10:100:250
)";

// Fixture that serves the bus above, points the console's port table at it, starts the console and
// swaps in recording event widgets. Each test can then drive devices through the command layer and
// read back both the frames sent and the entries and labels written.
class Orvex : public testing::Test {
protected:
    void SetUp() override {
        // The variable names the port table file, which is only written below, once the bus's
        // pseudo-terminal path is known; both must be in place before Start, which runs discovery.
        setenv("TELLARO_SERIALCOMM", table_.c_str(), 1);
        console_.cct.env.ciphers = &ciphers_;
        console_.cct.env.random = &random_;
        // Multi-currency for a CC2 device of comms revision 120 or later.
        console_.cct.SingleCurrency = true;
        // The bus is served first because its path goes into the table and Start discovers devices
        // by talking over it.
        bus_ = std::make_unique<ServedBus>(kBus);
        ASSERT_TRUE(bus_->ok());
        // One table line maps a device name and a COM port to the bus path; the temporary ofstream
        // is flushed and closed at the end of this statement, before Start reads the file.
        std::ofstream(table_) << "\\Device\\VCP0 COM3 " << bus_->path() << "\n";
        ASSERT_TRUE(console_.Start()) << console_.Messages();
        // Start can succeed and still post messages, so any message fails setup; later tests can
        // then take an empty message list as showing their own calls posted nothing.
        ASSERT_TRUE(console_.op.messages.empty()) << console_.Messages();
        // Replaced after Start because discovery builds the device records; the helpers below cast
        // these back to the recording types to read what was written.
        for (DeviceRecord& d : cct().Devices) {
            d.eventBox = std::make_shared<test::RecordingBox>();
            d.eventLabel = std::make_shared<test::RecordingLabel>();
        }
    }

    Cct& cct() { return console_.cct; }

    DeviceRecord& At(uint8_t address) {
        for (DeviceRecord& d : cct().Devices) {
            if (d.address == address) {
                return d;
            }
        }
        ADD_FAILURE() << "no device at " << int(address);
        // A failure is recorded, but a reference must still be returned, so the first record keeps
        // the caller running; at throws if discovery found no device at all.
        return cct().Devices.at(0);
    }

    static std::string Label(const DeviceRecord& d) { return d.eventLabel->text(); }
    static std::vector<EventEntry> Entries(const DeviceRecord& d) {
        // The cast holds only because SetUp installed a RecordingBox on every record.
        return static_cast<const test::RecordingBox&>(*d.eventBox).entries();
    }
    static void ClearEntries(DeviceRecord& d) {
        static_cast<test::RecordingBox&>(*d.eventBox).text.clear();
    }

    // Polls until an entry titled `title` is written; the labels of the
    // polls, the last one's included.
    Strings PollUntil(DeviceRecord& d, const std::string& title) {
        Strings labels;
        // Cleared first so that an entry left by an earlier poll cannot end the wait at once.
        ClearEntries(d);
        // Twelve polls bound the wait, so an operation that never finishes fails the test instead
        // of hanging it.
        for (int polls = 0; polls < 12; ++polls) {
            EXPECT_TRUE(PollDevice(cct(), d));
            labels.push_back(Label(d));
            // Only entries written since the clear are searched, so a match belongs to one of
            // these polls.
            for (const EventEntry& e : Entries(d)) {
                if (e.title == title) {
                    return labels;
                }
            }
        }
        ADD_FAILURE() << "no " << title << " entry";
        return labels;
    }

    // The entry titled `title` among the last poll's entries.
    static std::optional<EventEntry> Entry(const DeviceRecord& d, const std::string& title) {
        // Returns the first matching entry or nullopt, so a test can check presence by converting
        // the result to bool.
        for (const EventEntry& e : Entries(d)) {
            if (e.title == title) {
                return e;
            }
        }
        return std::nullopt;
    }

    // The value held in the denominations routed to payout.
    static int32_t PayoutStock(const DeviceRecord& d) {
        int32_t total = 0;
        // Value times level for each denomination routed to payout; the rest add nothing. For
        // device 6 at start: 500 x 40 + 1000 x 30 = 50000, the 2000 cashbox denomination left out.
        for (std::size_t i = 0; i < d.denomValues.size(); ++i) {
            if (d.denomRoutes[i] == route::Payout) {
                total += d.denomValues[i] * d.denomLevels[i];
            }
        }
        return total;
    }

    void WithDevice(uint8_t address, const std::function<void(ccsim::OrvexControl&)>& act) {
        // Runs the action on the simulator's control for the device at that address; a false
        // return fails the test.
        ASSERT_TRUE(ccsim::WithOrvex(bus_->bus(), address, act));
    }

    // A mark is the count of exchanges logged so far; SentSince returns the frames transmitted
    // after it, so a test sees exactly what one call put on the wire.
    std::size_t Mark() const { return console_.link.exchanges.size(); }
    std::vector<Bytes> SentSince(std::size_t mark) const {
        std::vector<Bytes> sent;
        const auto& all = console_.link.exchanges;
        for (std::size_t i = mark; i < all.size(); ++i) {
            sent.push_back(all[i].tx);
        }
        return sent;
    }

    TempDir dir_;
    // Built from dir_, which is declared just above and so is constructed first.
    std::string table_ = (dir_.path() / "serialcomm").string();
    // Binds the cipher library at the configured path; every error it reports becomes a test
    // failure.
    BoundCipherLibrary ciphers_{TELLARO_FENNICK_PATH,
                                [](const std::string& m) { ADD_FAILURE() << m; }};
    OsRandom random_;
    std::unique_ptr<ServedBus> bus_;
    Console console_; // closes its port before the line goes
};

// One way of taking money out of a payout, with the label and entry it must produce and how far
// the payout stock must drop.
struct Operation {
    const char* name;
    std::function<bool(Cct&, DeviceRecord&)> send;
    const char* running; // the label while it runs
    const char* done;    // the entry when it is done
    int32_t moved;       // hundredths that leave the payout stock
};

// Each operation on a device holding 500 x 40 and 1000 x 30 in payout.
std::vector<Operation> Operations() {
    return {
        {"pay a value",
         [](Cct& cct, DeviceRecord& d) {
             // 1500 hundredths, 15.00: whether paid as one 500 and one 1000 or three 500s, the
             // stock falls by 1500.
             d.payoutValue = 1500;
             return PayoutAmount(cct, d);
         },
         "DISPENSING ", "DISPENSED", 1500},
        {"float",
         [](Cct& cct, DeviceRecord& d) {
             // Floats the payout stock down to 20000 with 500 as the smallest piece; what leaves
             // depends on the stock at that moment, which is why moved is zero in this row.
             d.floatMinPayout = 500;
             d.floatValue = 20000;
             return FloatAmount(cct, d);
         },
         "FLOATING ", "FLOATED", 0}, // moved: computed from the stock, below
        {"pay by denomination",
         [](Cct& cct, DeviceRecord& d) {
             // Two of denomination 0 and one of denomination 1: 2 x 500 + 1 x 1000 = 2000.
             d.payCounts = {2, 1};
             d.payCountTotal = 3;
             // The last argument picks paying these counts (0) or floating to counts (1), as the
             // two rows that call it show.
             return PayByDenomination(cct, d, 0);
         },
         "DISPENSING ", "DISPENSED", 2000},
        {"float by denomination",
         [](Cct& cct, DeviceRecord& d) {
             // Floats each denomination to a count, here everything held less one piece of
             // denomination 0, so exactly one 500 leaves.
             d.floatCounts = {d.denomLevels[0] - 1, d.denomLevels[1]};
             return PayByDenomination(cct, d, 1);
         },
         "FLOATING ", "FLOATED", 500},
    };
}

// The poll asks for the status list of the device's currency mode; an
// Orvex payout is enabled and inhibited through its masks, a hopper with
// nothing sent at all.
TEST_F(Orvex, PollAndEnableSendTheRequestsOfEachOrvexKind) {
    // Each row lists, header byte first, the frames one device must be sent for a poll, an enable
    // and an inhibit; payloads are compared byte for byte.
    const struct {
        uint8_t address;
        std::vector<Bytes> poll, enable, inhibit;
    } rows[] = {
        {4, {{47}}, {}, {}}, // multi-currency hopper
        {6, {{29}}, {{231, 255, 255}, {228, 1}}, {{231, 255, 255}, {228, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.address));
        DeviceRecord& d = At(row.address);
        // first marks the start of all three calls so that the reply check below covers every
        // exchange they made.
        const std::size_t first = Mark();
        EXPECT_TRUE(PollDevice(cct(), d));
        EXPECT_EQ(SentSince(first), row.poll);
        std::size_t mark = Mark();
        EXPECT_TRUE(SetDeviceInhibit(cct(), d, 0));
        EXPECT_EQ(SentSince(mark), row.enable);
        mark = Mark();
        EXPECT_TRUE(SetDeviceInhibit(cct(), d, 1));
        EXPECT_EQ(SentSince(mark), row.inhibit);
        const auto& all = console_.link.exchanges;
        // Every exchange since first must have had a reply that was not a NAK; the header byte
        // tells which frame failed.
        for (std::size_t i = first; i < all.size(); ++i) {
            EXPECT_EQ(all[i].status, kReplyReceived) << "header " << int(all[i].tx.at(0));
            EXPECT_FALSE(all[i].nak) << "header " << int(all[i].tx.at(0));
        }
    }
}

TEST_F(Orvex, EveryOperationIsTakenAtEveryLevelAndFollowedToItsEnd) {
    const struct {
        uint8_t address;
        uint8_t level;
    } devices[] = {
        {6, level::None},  {7, level::Level1}, {8, level::Ztr11},
        {9, level::Ztr12}, {10, level::Des},
    };
    for (const auto& device : devices) {
        DeviceRecord& d = At(device.address);
        SCOPED_TRACE(SecurityLevelName(device.level));
        // A multi-currency record takes another status list, so single-currency mode is a
        // precondition of the labels and texts checked here.
        ASSERT_FALSE(d.multiCurrency);
        d.securityLevel = device.level; // as the host options set it
        // These devices have taken no operation before this loop, so the first acknowledgement is
        // expected to carry 1 and each later one the next number.
        uint8_t eventNumber = 0;
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(op.name);
            // Taken before each operation because the four run one after another on the same
            // stock.
            const int32_t before = PayoutStock(d);
            ASSERT_TRUE(op.send(cct(), d));
            ASSERT_FALSE(NakReceived(d.cmd)) << PayoutNakText(d.cmd.rxData[0]);
            EXPECT_EQ(d.cmd.rxData[0], ++eventNumber) << "the acknowledgement's event number";

            // The labels run from the operation's running text to IDLE, so at least two are needed
            // for a first and a last that differ.
            const Strings labels = PollUntil(d, op.done);
            ASSERT_GE(labels.size(), 2u);
            EXPECT_TRUE(labels.front().starts_with(op.running)) << labels.front();
            EXPECT_EQ(labels.back(), "IDLE ");
            // The finished operation asks for a level refresh and a re-enable; the refresh below
            // is what brings the stock held in the record up to date.
            EXPECT_TRUE(d.refreshLevelsRequest);
            EXPECT_TRUE(d.reenableRequest);
            ASSERT_TRUE(RefreshDeviceLevels(cct(), d));
            // On device 6: 50000 at start, 48500 after paying 1500, so the float to 20000 moves
            // 28500; then 2000 and 500 follow.
            const int32_t moved = op.moved != 0 ? op.moved : before - 20000;
            EXPECT_EQ(PayoutStock(d), before - moved);
            // The entry holds the moved amount in units, 1500 being shown as FormatAmount gives
            // 15.00.
            EXPECT_EQ(Entry(d, op.done)->text, FormatAmount(moved / 100.0));
        }
    }
    EXPECT_TRUE(console_.op.messages.empty()) << console_.Messages();
}

TEST_F(Orvex, AMultiCurrencyDeviceReportsEachCurrencyItMoves) {
    DeviceRecord& d = At(4);
    ASSERT_TRUE(d.multiCurrency);
    ASSERT_EQ(d.denomCodes, (Strings{"EUR", "EUR", "GBP"}));

    // Device 4 holds EUR 100 x 180 and 200 x 120 and GBP 50 x 100; the levels at the end show
    // these 300 hundredths left as one 100 and one 200.
    d.payoutValue = 300;
    d.valueCurrency = "EUR";
    ASSERT_TRUE(PayoutAmount(cct(), d));
    ASSERT_FALSE(NakReceived(d.cmd));
    Strings labels = PollUntil(d, "DISPENSED");
    EXPECT_EQ(labels.front(), "DISPENSING EUR3.00 ");
    EXPECT_EQ(Entry(d, "DISPENSED")->text, "EUR3.00 ");

    // One EUR 1.00 and two GBP 0.50; the label and entry give one amount per currency, each with
    // its code.
    d.payCounts = {1, 0, 2};
    d.payCountTotal = 3;
    ASSERT_TRUE(PayByDenomination(cct(), d, 0));
    ASSERT_FALSE(NakReceived(d.cmd));
    labels = PollUntil(d, "DISPENSED");
    EXPECT_EQ(labels.front(), "DISPENSING EUR1.00 GBP1.00 ");
    EXPECT_EQ(Entry(d, "DISPENSED")->text, "EUR1.00 GBP1.00 ");

    // Floated down to 10.00 GBP: 20 of the 98 coins of 0.50 left.
    d.floatMinPayout = 50;
    d.floatValue = 1000;
    d.valueCurrency = "GBP";
    ASSERT_TRUE(FloatAmount(cct(), d));
    ASSERT_FALSE(NakReceived(d.cmd));
    PollUntil(d, "FLOATED");
    // 98 coins of 0.50 hold 49.00; floating to 10.00 keeps 20 coins and moves 78 of them, which is
    // 39.00.
    EXPECT_EQ(Entry(d, "FLOATED")->text, "GBP39.00 ");
    ASSERT_TRUE(RefreshDeviceLevels(cct(), d));
    // EUR 1.00 lost one to the 3.00 payout and one to the count payout, 180 to 178; EUR 2.00 lost
    // one, 120 to 119; GBP ended at the 20 left by the float.
    EXPECT_EQ(d.denomLevels, (std::vector<int32_t>{178, 119, 20}));
}

TEST_F(Orvex, APayoutInAWrongFormIsRefusedAndMovesNothing) {
    const struct {
        const char* name;
        uint8_t address;
        uint8_t level;
        const char* desKey;
        bool otherSerial;
    } rows[] = {
        {"DES under another key", 10, level::Des, "1123456789ABCDEF", false},
        {"ZTR 1-1 bytes to a ZTR 1-2 device", 9, level::Ztr11, "0123456789ABCDEF", false},
        {"another serial number", 7, level::Level1, "0123456789ABCDEF", true},
        {"no security bytes at all", 8, level::None, "0123456789ABCDEF", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceRecord& d = At(row.address);
        // The record's level is set per row against the device's own level from the bus file, so a
        // mismatch sends the wrong kind of security bytes.
        d.securityLevel = row.level;
        // Each row loads a key into the record; only the first differs from the key the devices
        // were configured with.
        DesKeyFromText(row.desKey, d.cmd.desKey);
        if (row.otherSerial) {
            // Flipping the low bit of one serial byte makes the security bytes name another
            // device.
            d.serialBytes[1] ^= 1;
        }
        const int32_t before = PayoutStock(d);
        d.payoutValue = 1500;
        EXPECT_TRUE(PayoutAmount(cct(), d)) << "a NAK is a reply";
        ASSERT_TRUE(NakReceived(d.cmd));
        EXPECT_EQ(PayoutNakText(d.cmd.rxData[0]), "FRAUD_ATTEMPT");
        // A refused payout starts nothing: one poll already shows idle and the refreshed stock is
        // unchanged.
        ASSERT_TRUE(PollDevice(cct(), d));
        EXPECT_EQ(Label(d), "IDLE ");
        ASSERT_TRUE(RefreshDeviceLevels(cct(), d));
        EXPECT_EQ(PayoutStock(d), before);
    }
}

TEST_F(Orvex, APumpWithoutReplyEndsTheOperationWithOnlyThePumpSent) {
    DeviceRecord& d = At(8);
    d.securityLevel = level::Ztr11;
    // With one try, each silent pump costs one time-out and leaves the single message compared
    // below.
    d.cmd.retries = 1; // one time-out per silent pump
    ccsim::Fault silence;
    silence.kind = ccsim::FaultKind::Silence;
    // No times count is set, so the device stays silent to header 161 for every operation in the
    // loop.
    bus_->bus().SetFault(8, 161, silence);
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.name);
        // Cleared per operation so that the message text compared below belongs to this operation
        // alone.
        console_.op.messages.clear();
        const std::size_t mark = Mark();
        EXPECT_FALSE(op.send(cct(), d));
        const std::vector<Bytes> sent = SentSince(mark);
        // Only the pump went out, nine bytes under header 161; the payout or float command that
        // would follow it was never sent.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), 9u);
        EXPECT_EQ(sent[0][0], 161);
        EXPECT_EQ(console_.Messages(), "No response to cc_PUMP_RNG\n");
    }
    // Nothing but the unanswered pump reached the device, so it is still idle.
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "IDLE ");
}

TEST_F(Orvex, RefusalsNameWhatStopsThePayout) {
    DeviceRecord& d = At(6);
    // Returns the NAK reason text or "accepted"; PayoutAmount is expected to return true either
    // way.
    const auto payout = [&](int32_t value) {
        d.payoutValue = value;
        EXPECT_TRUE(PayoutAmount(cct(), d));
        return NakReceived(d.cmd) ? PayoutNakText(d.cmd.rxData[0]) : std::string("accepted");
    };
    // 50001 is one more than the 50000 held in payout; 1250 is no sum of 500s and 1000s; 1000
    // starts a payout, so the 500 right after finds the device still paying.
    EXPECT_EQ(payout(50001), "LEVEL_NOT_SUFFICIENT");
    EXPECT_EQ(payout(1250), "NOT_EXACT_AMOUNT");
    EXPECT_EQ(payout(1000), "accepted");
    EXPECT_EQ(payout(500), "HOPPER_BUSY");
    // Lets the accepted payout finish so that the busy state does not carry into the checks that
    // follow.
    PollUntil(d, "DISPENSED");

    ASSERT_TRUE(SetDeviceInhibit(cct(), d, 1));
    EXPECT_TRUE(d.refreshLevelsRequest);
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "DISABLED ");
    EXPECT_EQ(payout(500), "HOPPER_DISABLED");
    ASSERT_TRUE(SetDeviceInhibit(cct(), d, 0));
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "IDLE ");

    const std::pair<uint8_t, const char*> faults[] = {
        {5, "LID_OPEN"}, {6, "JAMMED"}, {7, "CALIBRATION_ERROR"}};
    for (const auto& [reason, text] : faults) {
        // Each reason set through the simulator comes back as its NAK text; the setting holds
        // until replaced, and nullopt clears it.
        WithDevice(6, [reason = reason](ccsim::OrvexControl& c) { c.RefusePayouts(reason); });
        EXPECT_EQ(payout(500), text);
    }
    WithDevice(6, [](ccsim::OrvexControl& c) { c.RefusePayouts(std::nullopt); });
    EXPECT_EQ(payout(500), "accepted");
}

TEST_F(Orvex, TheEncryptedStatusVerdictTellsAGoodReplyFromAFaultedOne) {
    const struct {
        const char* name;
        bool corrupt;
        int eventOffset; // the host's last event counter against the device's
        const char* verdict;
    } rows[] = {
        {"a correct device", false, 0, "OK"},
        {"a reply spoiled on its way", true, 0, "CRC CHECK FAIL!!!!"},
        {"an event the host did not see", false, 1, "EVENT COUNT FAIL!!!!"},
    };
    DeviceRecord& d = At(9);
    d.securityLevel = level::Ztr12;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        d.floatMinPayout = 0;
        // Floating to 500 below the stock moves one 500 per row, so each row gets a fresh
        // acknowledgement and event number.
        d.floatValue = PayoutStock(d) - 500;
        ASSERT_TRUE(FloatAmount(cct(), d));
        ASSERT_FALSE(NakReceived(d.cmd));
        // The host's counter is the acknowledged event number less the offset; an offset of 1
        // leaves the host one event behind the device.
        d.lastEventCounter = static_cast<uint8_t>(d.cmd.rxData[0] - row.eventOffset);
        PollUntil(d, "FLOATED");
        ASSERT_TRUE(RefreshDeviceLevels(cct(), d));
        if (row.corrupt) {
            ccsim::Fault spoil;
            spoil.kind = ccsim::FaultKind::CorruptData;
            // Spoils only the next reply to header 109 from device 9, so later rows see clean
            // replies.
            spoil.times = 1;
            bus_->bus().SetFault(9, 109, spoil);
        }
        // Cleared so the status request's verdict is the only entry left to compare.
        ClearEntries(d);
        ASSERT_TRUE(RequestEncryptedStatus(cct(), d));
        EXPECT_EQ(Entries(d), (std::vector<EventEntry>{{"REQUEST VERIFY", row.verdict}}));
    }
}

TEST_F(Orvex, AfterASwitchOfItsDesKeyTheDeviceSpeaksUnderTheNewOne) {
    DeviceRecord& d = At(10);
    d.securityLevel = level::Des;
    // d.cmd still holds the old key after this call, while the device takes the new key at once.
    ASSERT_TRUE(SwitchDesKey(cct(), d, "A11A8242A972E442"));
    ASSERT_FALSE(NakReceived(d.cmd));

    d.payoutValue = 500;
    ASSERT_TRUE(PayoutAmount(cct(), d));
    // The record's key is still the old one, so the device treats this payout as fraud.
    EXPECT_EQ(PayoutNakText(d.cmd.rxData[0]), "FRAUD_ATTEMPT") << "under the old key";
    DesKeyFromText("A11A8242A972E442", d.cmd.desKey);
    ASSERT_TRUE(PayoutAmount(cct(), d));
    EXPECT_FALSE(NakReceived(d.cmd));
    // The host counter must match the accepted payout's event number for the verify to read OK.
    d.lastEventCounter = d.cmd.rxData[0];
    ClearEntries(d);
    ASSERT_TRUE(RequestEncryptedStatus(cct(), d));
    EXPECT_EQ(Entries(d), (std::vector<EventEntry>{{"REQUEST VERIFY", "OK"}}));

    // A switch that does not name the device's key is refused.
    EXPECT_TRUE(SwitchDesKey(cct(), d, "0123456789ABCDEF") && !NakReceived(d.cmd));
    DesKeyFromText("1111111111111111", d.cmd.desKey);
    // Unlike PayoutAmount, SwitchDesKey returns false when the reply is a NAK; here the record
    // holds a key the device does not have.
    EXPECT_FALSE(SwitchDesKey(cct(), d, "2222222222222222"));
    EXPECT_TRUE(NakReceived(d.cmd));
}

TEST_F(Orvex, AfterABnvCodeSwitchExchangesGoOnUnderTheNewCode) {
    DeviceRecord& d = At(13);
    // The crc+bnv checksum setting of device 13 turns BNV encryption on for its packets.
    ASSERT_EQ(d.cmd.bnvEncryption, 1);
    const std::size_t mark = Mark();
    ASSERT_TRUE(SwitchBnvKey(cct(), d, "654321"));
    // The new code goes out as three bytes, followed by a bare one-byte command.
    EXPECT_EQ(SentSince(mark), (std::vector<Bytes>{{137, 0x56, 0x34, 0x12}, {136}}));
    EXPECT_FALSE(NakReceived(d.cmd));

    // A poll and a payout under the record's code show that the console changed its own BNV code
    // along with the device's.
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "IDLE ");
    d.payoutValue = 500;
    ASSERT_TRUE(PayoutAmount(cct(), d));
    EXPECT_FALSE(NakReceived(d.cmd));
    EncryptionSupport support;
    ASSERT_TRUE(RequestEncryptionSupport(cct(), d, support));
    EXPECT_EQ(support.trustedMode, 1);
    EXPECT_EQ(support.bnvKeyText, "654321");
    EXPECT_EQ(support.desKeyText, "0123456789ABCDEF");

    // The old code is no longer understood.
    DeviceRecord old = d;
    BnvKeyFromText("123456", old.cmd.bnvKey);
    old.cmd.retries = 1;
    EXPECT_FALSE(PollDevice(cct(), old));
    EXPECT_EQ(console_.Messages(), "No response to cc_REQUEST_STATUS\n");
}

TEST_F(Orvex, EachConfigurationBlockIsReadAndWrittenBackAsItStands) {
    // The channel table of the hopper.
    DeviceRecord& hopper = At(4);
    HopperConfig channels;
    // Reads the channel table configured on the bus: two channels.
    ASSERT_TRUE(GetOrvexHopperOptions(cct(), hopper, channels));
    ASSERT_EQ(channels.channelCount, 2);
    EXPECT_EQ(channels.channels[1].id, "EU");
    EXPECT_EQ(channels.channels[1].value, 200);
    EXPECT_EQ(channels.channels[1].state, 1);
    EXPECT_EQ(channels.channels[1].address, 5);
    EXPECT_EQ(channels.channels[1].bnvEncryptionText, "Enabled");
    // Channel 1 comes from EU:200:1:5:68 in the bus file, the option byte 68 giving both texts.
    EXPECT_EQ(channels.channels[1].checksumText, "16 bit");
    // ConfigAddress is set before the first write; the frame checked below is what that write
    // sends.
    cct().ConfigAddress = 4;
    const std::size_t mark = Mark();
    ASSERT_TRUE(SetOrvexHopperOptions(cct(), hopper, channels));
    EXPECT_EQ(SentSince(mark), (std::vector<Bytes>{{255, 131, 2, 0, 1, 3, 5, 1, 68}}));
    EXPECT_FALSE(NakReceived(hopper.cmd));
    // Channel 0 moves to address 9, and the read-back shows whether the device kept the write.
    channels.channels[0].address = 9;
    ASSERT_TRUE(SetOrvexHopperOptions(cct(), hopper, channels));
    HopperConfig again;
    ASSERT_TRUE(GetOrvexHopperOptions(cct(), hopper, again));
    ASSERT_EQ(again.channelCount, 2);
    EXPECT_EQ(again.channels[0].address, 9) << "the write is held";
    EXPECT_EQ(again.channels[1].options, 68);

    // The 64-byte options block of a payout: its address and option byte.
    DeviceRecord& payout = At(6);
    ASSERT_TRUE(GetConfigOptionsBlock(cct(), payout));
    // A reply shorter than 64 bytes stops the test before the copy reads past it.
    ASSERT_EQ(payout.cmd.rxLength, 64);
    OptionsBlock block;
    std::copy_n(payout.cmd.rxData, 64, block.begin());
    EXPECT_EQ(block[16], 6);
    EXPECT_EQ(block[56], 0x40) << "16-bit CRC, no payout security";
    // Byte 20 gets an arbitrary value so the re-read proves the write took hold, and comparing the
    // whole block shows nothing else changed.
    block[20] = 77;
    ASSERT_TRUE(SetConfigOptionsBlock(cct(), payout, block));
    EXPECT_FALSE(NakReceived(payout.cmd));
    ASSERT_TRUE(GetConfigOptionsBlock(cct(), payout));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), payout.cmd.rxData));

    // The Kavel unit's stored options.
    DeviceRecord& kavel = At(12);
    KavelOptions options;
    // The values come from kavel_options = 3:500:7:68 in the bus file.
    ASSERT_TRUE(GetKavelOptions(cct(), kavel, options));
    EXPECT_EQ(options.noteStored, 3);
    EXPECT_EQ(options.hoppers[0].value, 500);
    EXPECT_EQ(options.hoppers[0].address, 7);
    EXPECT_EQ(options.hoppers[0].options, 68);
    EXPECT_EQ(options.hoppers[0].desText, "Disabled");
    // Writes back what was read, then compares the stored fields one by one rather than the
    // derived texts.
    ASSERT_TRUE(SetKavelOptions(cct(), kavel, options));
    EXPECT_FALSE(NakReceived(kavel.cmd));
    KavelOptions read;
    ASSERT_TRUE(GetKavelOptions(cct(), kavel, read));
    EXPECT_EQ(read.noteStored, options.noteStored);
    EXPECT_EQ(read.hoppers[0].value, options.hoppers[0].value);
    EXPECT_EQ(read.hoppers[0].address, options.hoppers[0].address);
    EXPECT_EQ(read.hoppers[0].options, options.hoppers[0].options);
    EXPECT_TRUE(console_.op.messages.empty()) << console_.Messages();
}

TEST_F(Orvex, TheInterfaceListOffersWhatTheDeviceCanBeSwitchedTo) {
    DeviceRecord& d = At(4);
    ASSERT_TRUE(GetInterfaceList(cct(), d));
    // The reply is 126 bytes: its last byte counts the names, and the two names offered sit at
    // offsets 112 and 96, read here as three characters each.
    ASSERT_EQ(d.cmd.rxLength, 126);
    EXPECT_EQ(d.cmd.rxData[125], 2);
    EXPECT_EQ(ReplyText(d.cmd, 112, 3), "CCT");
    EXPECT_EQ(ReplyText(d.cmd, 96, 3), "CC2");

    // SetInterface returns true even on a NAK; CC5 is not in the device's interfaces list, so it
    // is refused and the current interface stays CC2.
    ASSERT_TRUE(SetInterface(cct(), d, "CC5"));
    EXPECT_TRUE(NakReceived(d.cmd)) << "not offered";
    EXPECT_EQ(GetCurrentInterface(cct(), d), "CC2");
    ASSERT_TRUE(SetInterface(cct(), d, "CCT"));
    EXPECT_FALSE(NakReceived(d.cmd));
    EXPECT_EQ(GetCurrentInterface(cct(), d), "CCT");
}

TEST_F(Orvex, EmptyStopAndResetShowInTheStatus) {
    DeviceRecord& d = At(6);
    // Emptying pays out everything, so the poll that shows EMPTIED also reports EMPTY, and every
    // level reads zero afterwards.
    ASSERT_TRUE(EmptyDevice(cct(), d));
    ASSERT_FALSE(NakReceived(d.cmd));
    const Strings labels = PollUntil(d, "EMPTIED");
    EXPECT_EQ(labels.front(), "EMPTYING ");
    EXPECT_TRUE(Entry(d, "EMPTY")) << "nothing left to pay";
    ASSERT_TRUE(RefreshDeviceLevels(cct(), d));
    EXPECT_EQ(d.denomLevels, (std::vector<int32_t>{0, 0, 0}));

    // Stopped with 25 of the 30 notes still to go.
    ASSERT_TRUE(SetDenominationLevel(cct(), d, 1, 30));
    d.payoutValue = 30000;
    ASSERT_TRUE(PayoutAmount(cct(), d));
    ASSERT_FALSE(NakReceived(d.cmd));
    // One poll already shows 100.00 paid, ten notes; the stop leaves 20, which the
    // acknowledgement's first byte and the refreshed level both report.
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "DISPENSING 100.00");
    ASSERT_TRUE(EmergencyStop(cct(), d));
    EXPECT_EQ(d.cmd.rxData[0], 20) << "notes left unpaid";
    ClearEntries(d);
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "IDLE ");
    // The poll after the stop reports the halt and then the incomplete payout as paid of
    // requested.
    EXPECT_EQ(Entries(d), (std::vector<EventEntry>{{"HALTED", "100.00"},
                                                   {"INCOMPLETE PAYOUT ", "100.00 of 300.00"}}));
    ASSERT_TRUE(RefreshDeviceLevels(cct(), d));
    EXPECT_EQ(d.denomLevels[1], 20);

    // The next poll reports the reset as an entry with empty text.
    ASSERT_TRUE(ResetDevice(cct(), d));
    ClearEntries(d);
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Entries(d), (std::vector<EventEntry>{{"DEVICE RESET", ""}}));
}

TEST_F(Orvex, RoutesAndLevelsDecideWhatPays) {
    DeviceRecord& d = At(6);
    // Denomination 1 is routed to cashbox and denomination 0 is cut to 2, leaving 2 x 500 = 1000
    // payable.
    ASSERT_TRUE(SetDenominationRoute(cct(), d, 1, route::Cashbox));
    ASSERT_TRUE(SetDenominationLevel(cct(), d, 0, 2));
    ASSERT_TRUE(RefreshDeviceLevels(cct(), d));
    EXPECT_EQ(d.denomLevels, (std::vector<int32_t>{2, 30, 0}));
    ASSERT_TRUE(GetDeviceSetup(cct(), d));
    // GetDeviceSetup fills the routes as text.
    EXPECT_EQ(d.denomRoutes, (Strings{"Payout", "Cashbox", "Cashbox"}));

    d.payoutValue = 1500;
    ASSERT_TRUE(PayoutAmount(cct(), d));
    EXPECT_EQ(PayoutNakText(d.cmd.rxData[0]), "LEVEL_NOT_SUFFICIENT") << "only 2 x 5.00 pay";
    d.payoutValue = 1000;
    ASSERT_TRUE(PayoutAmount(cct(), d));
    EXPECT_FALSE(NakReceived(d.cmd));
    PollUntil(d, "DISPENSED");
    EXPECT_TRUE(Entry(d, "EMPTY")) << "the last piece that pays is gone";
}

TEST_F(Orvex, ABarcodeTicketIsReadInEscrowAndAfterItIsStacked) {
    DeviceRecord& d = At(6);
    bool inserted = false;
    // The ticket is fed in through the simulator's control; the console learns of it only by
    // polling.
    WithDevice(6, [&](ccsim::OrvexControl& c) { inserted = c.InsertTicket("TKT-0042-7731"); });
    ASSERT_TRUE(inserted);
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "BARCODE ESCROW ");
    EXPECT_EQ(d.barcodeState, barcode::InEscrow);
    // An escrowed ticket sets stackRequest on the record.
    EXPECT_TRUE(d.stackRequest);
    ClearEntries(d);
    // The last argument is 1 for the escrowed ticket's data and 0 for the stacked one's, as the
    // two entry titles show.
    ASSERT_TRUE(ReadBarcodeData(cct(), d, 1));
    EXPECT_EQ(Entries(d), (std::vector<EventEntry>{{"Barcode Escrow :", "TKT-0042-7731"}}));

    // Routing with 1 stacks the ticket; a second route with nothing in escrow is answered with a
    // NAK while the call still returns true.
    ASSERT_TRUE(RouteBill(cct(), d, 1));
    EXPECT_FALSE(NakReceived(d.cmd));
    ASSERT_TRUE(PollDevice(cct(), d));
    EXPECT_EQ(Label(d), "IDLE BARCODE STACKED ");
    EXPECT_EQ(d.barcodeState, barcode::Stacked);
    ClearEntries(d);
    ASSERT_TRUE(ReadBarcodeData(cct(), d, 0));
    EXPECT_EQ(Entries(d), (std::vector<EventEntry>{{"Barcode Stacked :", "TKT-0042-7731"}}));
    ASSERT_TRUE(RouteBill(cct(), d, 1));
    EXPECT_TRUE(NakReceived(d.cmd)) << "nothing in escrow";
}

TEST_F(Orvex, StatusCodesOnDemandReachTheConsoleInEitherCurrencyMode) {
    // From the bus file, at the first status request.
    DeviceRecord& started = At(14);
    // The codes on the bus file's status line are queued at start and all come out at the first
    // poll, in the order given, each as its own entry.
    ASSERT_TRUE(PollDevice(cct(), started));
    EXPECT_EQ(Entries(started), (std::vector<EventEntry>{{"DEVICE RESET", ""},
                                                         {"LID OPENED 5", ""},
                                                         {"INCOMPLETE PAYOUT ", "1.00 of 2.50"}}));
    EXPECT_EQ(Label(started), "LID OPENED ");

    // Told while running, to a single- and a multi-currency device.
    const ccsim::orvex::StatusEntry incomplete{10, {{100, 250, "EUR"}, {50, 60, "GBP"}}, 0};
    const struct {
        uint8_t address;
        const char* text;
    } rows[] = {{6, "1.00 of 2.50"}, {4, "EUR1.00 of EUR2.50GBP0.50 of GBP0.60"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.address));
        DeviceRecord& d = At(row.address);
        WithDevice(row.address, [&](ccsim::OrvexControl& c) {
            c.QueueStatus(incomplete);
            // All three queued codes are reported by the next poll: two become entries and one
            // shows only in the label.
            c.QueueStatus({36, {}, 2});
            c.QueueStatus({30, {}, 0});
        });
        ClearEntries(d);
        ASSERT_TRUE(PollDevice(cct(), d));
        EXPECT_EQ(Entries(d), (std::vector<EventEntry>{{"INCOMPLETE PAYOUT ", row.text},
                                                       {"CALIBRATION ERROR", "SENSOR_EXIT"}}));
        EXPECT_EQ(Label(d), "IDLE CASHBOX FULL ");
        ASSERT_TRUE(PollDevice(cct(), d));
        EXPECT_EQ(Label(d), "IDLE ") << "each reported once";
    }
}

} // namespace
} // namespace tellaro::e2e
