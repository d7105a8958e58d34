// The console running a simulated bus: polls, enable and inhibit, secured
// payouts, key switches, note dispenses and credits, through the command
// layer bound to the real link, cipher and DES libraries over a
// pseudo-terminal. Every test finds its bus by discovery first, as the
// console does.
#include "console_rig.h"
#include "tests/support/temp_dir.h"

#include "cctalk/command_bytes.h"
#include "cctalk/config_commands.h"
#include "cctalk/constants.h"
#include "cctalk/device_commands.h"
#include "cctalk/encryption_keys.h"
#include "cctalk/payout.h"
#include "cctalk/polling.h"
#include "platform/system/os_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tellaro::e2e {
namespace {

using Bytes = std::vector<uint8_t>;
using Requests = std::vector<Bytes>;
using ccsim::Event;
using test::ServedBus;
using test::TempDir;

class Polling : public testing::Test {
protected:
    void SetUp() override {
        // The variable names the port table file, which Start writes only once a bus is being
        // served; the final 1 overwrites any value an earlier test left in the process
        // environment.
        setenv("TELLARO_SERIALCOMM", table_.c_str(), 1);
        // The console keeps these by pointer. ciphers_ and random_ are declared before console_,
        // so they are destroyed after it and stay valid for the console's whole life.
        console_.cct.env.ciphers = &ciphers_;
        console_.cct.env.random = &random_;
    }

    // Serves the bus as the only port and runs discovery on it.
    void Start(const std::string& busText) {
        // ServedBus builds the simulated devices from the bus text and serves them on a
        // pseudo-terminal. An ASSERT here returns only from Start, so tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop.
        bus_ = std::make_unique<ServedBus>(busText);
        ASSERT_TRUE(bus_->ok());
        // The temporary stream is flushed and closed at the end of this statement, so the one-line
        // table naming the bus path is complete before the console reads it during discovery.
        std::ofstream(table_) << "\\Device\\VCP0 COM3 " << bus_->path() << "\n";
        // Start runs discovery over the port in the table; on failure the collected operator
        // messages are printed to explain why.
        ASSERT_TRUE(console_.Start()) << console_.Messages();
        // A clean discovery leaves no operator messages, so later tests can compare the message
        // list exactly.
        ASSERT_TRUE(console_.op.messages.empty()) << console_.Messages();
    }

    // Searches the discovered devices linearly by address. On a miss it records a non-fatal
    // failure and returns the first device; at throws std::out_of_range if discovery found none.
    DeviceRecord& At(uint8_t address) {
        for (DeviceRecord& d : console_.cct.Devices) {
            if (d.address == address) {
                return d;
            }
        }
        ADD_FAILURE() << "no device at " << int(address);
        return console_.cct.Devices.at(0);
    }

    Cct& cct() { return console_.cct; }

    // Marks the exchanges so far; Since gives the requests sent after it.
    std::size_t Mark() const { return console_.link.exchanges.size(); }
    // Copies the exchanges logged from mark to the end. Exchanges are only appended, so a mark
    // from Mark() never exceeds the current size.
    std::vector<Exchange> Since(std::size_t mark) const {
        const auto& all = console_.link.exchanges;
        return std::vector<Exchange>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    }
    // Keeps only the transmitted bytes of each exchange, header first, so tests compare whole
    // requests byte for byte.
    Requests SentSince(std::size_t mark) const {
        Requests sent;
        for (const Exchange& e : Since(mark)) {
            sent.push_back(e.tx);
        }
        return sent;
    }
    // Every exchange after the mark brought a reply that is no NAK.
    void ExpectAllAnswered(std::size_t mark) const {
        for (const Exchange& e : Since(mark)) {
            // The header byte in each message tells which request of a sequence went unanswered or
            // was refused.
            EXPECT_EQ(e.status, kReplyReceived) << "header " << int(e.tx.at(0));
            EXPECT_FALSE(e.nak) << "header " << int(e.tx.at(0));
        }
    }

    // The event waits in the simulated device until a later poll reads it; a full queue fails the
    // test but returns only from Offer.
    void Offer(uint8_t address, const Event& event) {
        ASSERT_TRUE(bus_->bus().QueueEvent(address, event));
    }

    TempDir dir_;
    // Initialised from dir_, so dir_ must stay declared above it; members are built in declaration
    // order.
    std::string table_ = (dir_.path() / "serialcomm").string();
    // An error message from the cipher library becomes a test failure instead of passing
    // unnoticed.
    BoundCipherLibrary ciphers_{TELLARO_FENNICK_PATH,
                                [](const std::string& m) { ADD_FAILURE() << m; }};
    OsRandom random_;
    std::unique_ptr<ServedBus> bus_;
    Console console_; // closes its port before the line goes
};

// One device of each kind the console polls; two note recyclers, the
// second at the DES command level with the console's default DES key; a
// note payout.
const std::string kBus = R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT
coins = 1:EU010A 5:EU200A

[device]
kind = Payout
address = 3
checksum = crc
interface = CCT
coin = EU100A
rate = 1000
level = 40

[device]
kind = Bill Validator
address = 40
checksum = crc+bnv
bnv_code = 123456
comms_revision = 1 4 6
interface = CCT
bills = 1:EU0005A 2:EU0010A
scaling = EU:100:2

[device]
kind = Bill Validator
address = 41
checksum = crc
comms_revision = 1 4 6
interface = CC4
bills = 1:EU0005A 2:EU0010A
scaling = EU:100:2
recycler_version = RC4.02
stored_channel = 1
recycler_notes = 5

[device]
kind = Bill Validator
address = 42
checksum = crc
comms_revision = 1 4 6
interface = CC4
encryption_level = 101
des_key = 0123456789ABCDEF
monetary_ids = 1:EUR0005A1:2 2:EUR0010A1:2
recycler_version = RC4.02
stored_channel = 1
recycler_notes = 5

[device]
kind = Note Payout
address = 50
interface = CCT
)";

// The status request the DES recycler at address 42 is expected to send, where the recycler at 41
// sends 29, 0.
const Bytes kDesStatusRequest{18, 0, kCC4EchoBytes[0], kCC4EchoBytes[1], kCC4EchoBytes[2]};

TEST_F(Polling, EachKindIsPolledWithTheRequestsOfItsKind) {
    ASSERT_NO_FATAL_FAILURE(Start(kBus));
    const struct {
        uint8_t address;
        Requests sent;
    } rows[] = {
        {2, {{229}}},
        // Its first poll without coins to pay refreshes the rates chart.
        {3, {{163}, {37}, {166}, {255, 132}}},
        {40, {{159}}},
        {41, {{159}, {29, 0}}},
        {42, {{159}, kDesStatusRequest}},
        {50, {{159}}},
    };
    // Each device is polled once, with its own mark, so only that poll's requests are compared
    // with the row.
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.address));
        const std::size_t mark = Mark();
        EXPECT_TRUE(PollDevice(cct(), At(row.address)));
        EXPECT_EQ(SentSince(mark), row.sent);
        ExpectAllAnswered(mark);
    }
    const DeviceRecord& hopper = At(3);
    // 40 is the level given to the hopper in kBus; nothing has been paid yet.
    EXPECT_EQ(hopper.hopperLevel, 40);
    EXPECT_EQ(hopper.statusBytes[0], 0xC0) << "power-up, payout disabled";
    EXPECT_EQ(hopper.hopperStatus, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    // The hopper's answers during this poll leave the console's flag for an unsupported level
    // request unset.
    EXPECT_FALSE(cct().LevelRequestUnsupported);
    for (const uint8_t address : {uint8_t{41}, uint8_t{42}}) {
        SCOPED_TRACE(int(address));
        // Index 4 holds 5, the recycler_notes both recyclers are configured with in kBus.
        EXPECT_EQ(At(address).cc4Counters, (std::array<uint8_t, 6>{0, 0, 0, 0, 5, 0}));
    }
}

TEST_F(Polling, EnableAndInhibitSendEachKindsSequenceInOrder) {
    ASSERT_NO_FATAL_FAILURE(Start(kBus));
    const struct {
        uint8_t address;
        Requests enable;
        Requests inhibit;
    } rows[] = {
        {2, {{228, 1}, {231, 255, 255}}, {{228, 0}, {231, 255, 255}}},
        // The hopper reports its power-up until the reset before the enable.
        {3, {{163}, {1}, {164, 165}}, {{163}, {164, 0}}},
        {40, {{231, 255, 255}, {228, 1}}, {{231, 255, 255}, {228, 0}}},
        {41, {{231, 255, 255}, {228, 1}, {27, 165}}, {{231, 255, 255}, {228, 0}, {27, 0}}},
        // Identification reads no positions of a note payout: its mask is 0 0.
        {50, {{231, 0, 0}, {228, 1}}, {{231, 0, 0}, {228, 0}}},
    };
    // For each device, argument 0 enables it and 1 inhibits it again, each compared with its own
    // expected sequence.
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.address));
        DeviceRecord& dev = At(row.address);
        std::size_t mark = Mark();
        EXPECT_TRUE(SetDeviceInhibit(cct(), dev, 0));
        EXPECT_EQ(SentSince(mark), row.enable);
        ExpectAllAnswered(mark);
        mark = Mark();
        EXPECT_TRUE(SetDeviceInhibit(cct(), dev, 1));
        EXPECT_EQ(SentSince(mark), row.inhibit);
        ExpectAllAnswered(mark);
    }
    DeviceRecord& hopper = At(3);
    // The loop left the hopper inhibited, so it is enabled again before the poll that reads its
    // status.
    ASSERT_TRUE(SetDeviceInhibit(cct(), hopper, 0));
    ASSERT_TRUE(PollDevice(cct(), hopper));
    // After the enable and its reset, the status byte has dropped from 0xC0 to 0 and the hopper
    // reports ready.
    EXPECT_EQ(hopper.statusBytes[0], 0);
    EXPECT_TRUE(hopper.hopperReady);
}

// Hoppers at each payout security level, a DES hopper keyed 0123456789ABCDEF,
// and one that never answers a pump. Serial 197121 is the bytes 1, 2, 3.
// Each reports its coin and rate, so that identification need not wait for
// either.
const std::string kHoppers = R"(
[device]
kind = Payout
address = 3
interface = CCT
rate = 900
coin = EU100A
serial = 197121
level = 40

[device]
kind = Payout
address = 4
checksum = crc
interface = CCT
rate = 900
coin = EU100A
serial = 197121
security = level1
level = 40

[device]
kind = Payout
address = 5
interface = CCT
rate = 900
coin = EU100A
security = ztr11
level = 40

[device]
kind = Payout
address = 6
checksum = crc
interface = CCT
rate = 900
coin = EU100A
security = ztr12
level = 40

[device]
kind = Payout
address = 7
interface = CCT
rate = 900
coin = EU100A
security = des
des_key = 0123456789ABCDEF
level = 40

[device]
kind = Payout
address = 8
interface = CCT
rate = 900
coin = EU100A
security = ztr11
fault.161 = silence
)";

// One reading of a payout: hopperStatus[1] as coins remaining and hopperStatus[2] as coins paid.
// The defaulted equality lets whole sequences of readings be compared.
struct Payout {
    uint8_t remaining;
    uint8_t paid;
    friend bool operator==(const Payout&, const Payout&) = default;
};

// Lets gtest print readings readably when an expected sequence differs.
std::ostream& operator<<(std::ostream& out, const Payout& p) {
    return out << int(p.remaining) << " remaining, " << int(p.paid) << " paid";
}

TEST_F(Polling, AHopperPayoutIsTakenAtEachSecurityLevelAndPolledToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(Start(kHoppers));
    const struct {
        const char* name;
        uint8_t address;
        uint8_t level;
        std::vector<uint8_t> headers; // the first byte of each request sent
        std::size_t dispenseLength;   // header, security bytes, count
    } rows[] = {
        {"None", 3, level::None, {167}, 2},
        {"Level 1", 4, level::Level1, {167}, 5},
        {"ZTR 1-1", 5, level::Ztr11, {161, 160, 167, 163, 37, 166}, 10},
        {"ZTR 1-2", 6, level::Ztr12, {161, 160, 167, 163, 37, 166}, 10},
        {"DES", 7, level::Des, {161, 160, 167}, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceRecord& dev = At(row.address);
        dev.securityLevel = row.level; // as the host options set it
        // Every row gets the key configured for the DES hopper at address 7, so the DES row can be
        // keyed the same way as the others.
        DesKeyFromText("0123456789ABCDEF", dev.cmd.desKey);
        // Each hopper is enabled before its dispense.
        ASSERT_TRUE(SetDeviceInhibit(cct(), dev, 0));

        const std::size_t mark = Mark();
        // The count of 3 must come out as the last byte of the dispense request, as checked below.
        dev.coinsToPay = 3;
        ASSERT_TRUE(DispenseHopperCoins(cct(), dev, 167));
        std::vector<uint8_t> headers;
        for (const Bytes& tx : SentSince(mark)) {
            headers.push_back(tx.at(0));
            if (tx.at(0) == 167) {
                EXPECT_EQ(tx.size(), row.dispenseLength);
                EXPECT_EQ(tx.back(), 3);
            }
        }
        EXPECT_EQ(headers, row.headers);
        ExpectAllAnswered(mark);

        // A ZTR dispense is polled once on its own: all three coins remain.
        const bool polled = row.headers.back() == 166;
        std::vector<Payout> seen;
        if (polled) {
            seen.push_back({dev.hopperStatus[1], dev.hopperStatus[2]});
        }
        // Polls until no coins remain, with at most six readings. Expected is {3,0}, {2,1}, {1,2},
        // {0,3}: one coin per poll, taking the level from 40 to 37.
        while (seen.empty() || seen.back().remaining > 0) {
            ASSERT_LT(seen.size(), 6u) << "the payout never ends";
            ASSERT_TRUE(PollDevice(cct(), dev));
            seen.push_back({dev.hopperStatus[1], dev.hopperStatus[2]});
        }
        EXPECT_EQ(seen, (std::vector<Payout>{{3, 0}, {2, 1}, {1, 2}, {0, 3}}));
        EXPECT_EQ(dev.hopperStatus[0], 1) << "one dispense counted";
        EXPECT_EQ(dev.hopperStatus[3], 0) << "nothing unpaid";
        EXPECT_EQ(dev.hopperLevel, 37);
        EXPECT_TRUE(dev.payoutDoneShown);
    }
    // No row, at any security level, may leave an operator message.
    EXPECT_TRUE(console_.op.messages.empty()) << console_.Messages();
}

// The hopper takes the dispense and pays, but its reply is spoiled on the
// line. The dispense went out once: the console neither sends it again (the
// hopper would pay twice, or refuse the copy and the console call a paid
// dispense refused) nor shows it as taken; it tells the operator, and the
// polls show the coins paid.
TEST_F(Polling, ADispenseWhoseReplyIsLostIsSentOnceAndThePollsShowItPaid) {
    ASSERT_NO_FATAL_FAILURE(Start(kHoppers));
    using ccsim::FaultKind;
    const struct {
        const char* name;
        uint8_t address;
        uint8_t level;
        FaultKind fault;
    } rows[] = {
        {"None", 3, level::None, FaultKind::CorruptChecksum},
        {"Level 1", 4, level::Level1, FaultKind::Partial},
        {"ZTR 1-1", 5, level::Ztr11, FaultKind::CorruptChecksum},
        {"ZTR 1-2", 6, level::Ztr12, FaultKind::Partial},
        {"DES", 7, level::Des, FaultKind::CorruptChecksum},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceRecord& dev = At(row.address);
        dev.securityLevel = row.level;
        DesKeyFromText("0123456789ABCDEF", dev.cmd.desKey);
        // The recording label keeps the text and tooltip the console shows for this device's
        // events.
        auto label = std::make_shared<test::RecordingLabel>();
        dev.eventLabel = label;
        ASSERT_TRUE(SetDeviceInhibit(cct(), dev, 0));
        // Messages from enabling are dropped so that only the dispense's message is compared.
        console_.op.messages.clear();

        ccsim::Fault lost;
        lost.kind = row.fault;
        lost.times = 1;
        // The fault spoils a single reply to request 167 from this device; later replies arrive
        // intact.
        bus_->bus().SetFault(row.address, 167, lost);
        const std::size_t mark = Mark();
        // Counts the packets the simulated bus has received before the dispense, to compare
        // against the exchanges logged after it.
        const std::size_t served = bus_->server().PacketsReceived();
        dev.coinsToPay = 3;
        // The dispense returns false because its reply was lost, even though the hopper paid.
        EXPECT_FALSE(DispenseHopperCoins(cct(), dev, 167));

        std::size_t dispenses = 0;
        for (const Bytes& tx : SentSince(mark)) dispenses += tx.at(0) == 167 ? 1 : 0;
        EXPECT_EQ(dispenses, 1u);
        // Equal counts show that no packet was retransmitted below the command layer.
        EXPECT_EQ(bus_->server().PacketsReceived() - served, Since(mark).size())
            << "every packet went on the wire once";
        EXPECT_EQ(console_.Messages(), "No response to cc_DISPENSE_HOPPER_COINS\n");
        EXPECT_EQ(label->shown, kReplyLostBrief);
        EXPECT_EQ(label->toolTip,
                  "cc_DISPENSE_HOPPER_COINS was sent once; its reply was lost and it is not sent "
                  "again. The next status poll shows what was paid");

        // The hopper paid the three coins anyway; the polls only have to reach {0,3} and the level
        // 37.
        std::vector<Payout> seen;
        while (seen.empty() || seen.back().remaining > 0) {
            ASSERT_LT(seen.size(), 6u) << "the payout never ends";
            ASSERT_TRUE(PollDevice(cct(), dev));
            seen.push_back({dev.hopperStatus[1], dev.hopperStatus[2]});
        }
        EXPECT_EQ(seen.back(), (Payout{0, 3}));
        EXPECT_EQ(dev.hopperStatus[0], 1) << "one dispense counted";
        EXPECT_EQ(dev.hopperLevel, 37);
    }
}

TEST_F(Polling, ADispenseUnderAWrongDesKeyIsRefusedAndPaysNothing) {
    ASSERT_NO_FATAL_FAILURE(Start(kHoppers));
    DeviceRecord& dev = At(7);
    dev.securityLevel = level::Des;
    // This key differs from the des_key the simulated hopper at address 7 was given.
    DesKeyFromText("FEDCBA9876543210", dev.cmd.desKey);
    ASSERT_TRUE(SetDeviceInhibit(cct(), dev, 0));
    dev.coinsToPay = 2;
    // DispenseHopperCoins returns true for any reply, including a NAK, so the refusal is read with
    // NakReceived.
    EXPECT_TRUE(DispenseHopperCoins(cct(), dev, 167)) << "a NAK is a reply";
    EXPECT_TRUE(NakReceived(dev.cmd));
    // The first reply data byte of the NAK carries the reason, which PayoutNakText turns into
    // text.
    EXPECT_EQ(PayoutNakText(dev.cmd.rxData[0]), "FRAUD_ATTEMPT");
    ASSERT_TRUE(PollDevice(cct(), dev));
    // The refused dispense paid nothing: the status stays all zeros and the level stays at 40.
    EXPECT_EQ(dev.hopperStatus, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(dev.hopperLevel, 40);

    // With the hopper's own key restored, the same device accepts a dispense.
    DesKeyFromText("0123456789ABCDEF", dev.cmd.desKey);
    ASSERT_TRUE(DispenseHopperCoins(cct(), dev, 167));
    EXPECT_FALSE(NakReceived(dev.cmd)) << "the right key pays";
}

TEST_F(Polling, APumpWithoutReplyEndsThePayoutWithOnlyThePumpSent) {
    ASSERT_NO_FATAL_FAILURE(Start(kHoppers));
    // Device 8 is configured with fault.161 = silence, so its pump never gets an answer.
    DeviceRecord& dev = At(8);
    dev.securityLevel = level::Ztr11;
    ASSERT_TRUE(SetDeviceInhibit(cct(), dev, 0));
    const std::size_t mark = Mark();
    dev.coinsToPay = 1;
    EXPECT_FALSE(DispenseHopperCoins(cct(), dev, 167));
    const auto sent = Since(mark);
    // The payout ends at the unanswered pump: only the 9-byte pump was sent and the dispense never
    // followed.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tx.at(0), 161);
    EXPECT_EQ(sent[0].tx.size(), 9u);
    EXPECT_EQ(sent[0].status, kNoReply);
    // The operator message names cc_PUMP_RNG, the request left without a reply.
    EXPECT_EQ(console_.Messages(), "No response to cc_PUMP_RNG\n");
}

TEST_F(Polling, AfterABnvCodeSwitchTheValidatorSpeaksUnderTheNewCode) {
    ASSERT_NO_FATAL_FAILURE(Start(kBus));
    DeviceRecord& dev = At(40);
    const std::size_t mark = Mark();
    // The new code goes out with the first digit of each pair in the low nibble: 654321 becomes
    // 0x56, 0x34, 0x12.
    ASSERT_TRUE(SwitchBnvKey(cct(), dev, "654321"));
    EXPECT_EQ(SentSince(mark), (Requests{{137, 0x56, 0x34, 0x12}, {136}}));
    ExpectAllAnswered(mark);
    // The console now keeps the new code as the six digits 6, 5, 4, 3, 2, 1.
    EXPECT_EQ(Bytes(dev.cmd.bnvKey, dev.cmd.bnvKey + 6), (Bytes{6, 5, 4, 3, 2, 1}));

    const std::size_t after = Mark();
    EXPECT_TRUE(SetDeviceInhibit(cct(), dev, 0));
    EXPECT_TRUE(PollDevice(cct(), dev));
    // Three requests: the two of this validator's enable and its one poll, all understood under
    // the new code.
    EXPECT_EQ(SentSince(after).size(), 3u);
    ExpectAllAnswered(after);

    // The old code is no longer understood.
    CctCommand old = dev.cmd;
    CctCommandInfoText info{};
    BnvKeyFromText("123456", old.bnvKey);
    old.retries = 1;
    old.replyTimeoutMs = 200;
    old.txLength = 1;
    old.txData[0] = 254;
    info.commandName = "cc_SIMPLE_POLL";
    console_.realLink.CCTSendPacket(old, info);
    // The validator no longer understands the old code, so the poll gets no reply.
    EXPECT_EQ(old.responseStatus, kNoReply);
    // A send made directly on the link adds no operator message.
    EXPECT_TRUE(console_.op.messages.empty()) << console_.Messages();
}

TEST_F(Polling, ACC4DispenseOfThreeNotesIsPaidOutOverThePolls) {
    ASSERT_NO_FATAL_FAILURE(Start(kBus));
    const struct {
        const char* name;
        uint8_t address;
        Bytes status; // the CC4 status request of each poll
    } rows[] = {
        {"cipher library", 41, {29, 0}},
        {"DES", 42, kDesStatusRequest},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeviceRecord& dev = At(row.address);
        // Only the recycler at address 42 runs at the DES command level.
        EXPECT_EQ(dev.cmd.desEnabled, row.address == 42 ? 1 : 0);
        ASSERT_TRUE(SetDeviceInhibit(cct(), dev, 0));
        const std::size_t mark = Mark();
        dev.billsToPay = 3;
        // Dispenses the three notes given in billsToPay; the count goes out as the last byte of
        // the 11-byte request 28.
        CC4DispenseBills(cct(), dev);
        const Requests sent = SentSince(mark);
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[0].at(0), 22);
        EXPECT_EQ(sent[1], (Bytes{23}));
        EXPECT_EQ(sent[2], (Bytes{27, 165}));
        EXPECT_EQ(sent[3].size(), 11u);
        EXPECT_EQ(sent[3].at(0), 28);
        EXPECT_EQ(sent[3].back(), 3);
        ExpectAllAnswered(mark);
        // The console clears billsToPay once the dispense is taken.
        EXPECT_EQ(dev.billsToPay, 0);

        // Remaining, paid and held, as the note payout window shows them.
        std::vector<Bytes> seen;
        // Four polls, each ending with the status request of its row, take the recycler from three
        // notes remaining to none.
        for (int poll = 0; poll < 4; ++poll) {
            const std::size_t before = Mark();
            ASSERT_TRUE(PollDevice(cct(), dev)) << "poll " << poll;
            EXPECT_EQ(SentSince(before).back(), row.status);
            seen.push_back({dev.cc4Counters[1], dev.cc4Counters[2], dev.cc4Counters[4]});
        }
        // One note per poll: remaining falls from 3, paid rises to 3, and the 5 notes held fall to
        // 2.
        EXPECT_EQ(seen, (std::vector<Bytes>{{3, 0, 5}, {2, 1, 4}, {1, 2, 3}, {0, 3, 2}}));
        // The recycler's own counts agree: 3 dispensed and 2 stored.
        ASSERT_TRUE(RequestRecyclerCounts(cct(), dev));
        EXPECT_EQ(dev.billsDispensed, 3);
        EXPECT_EQ(dev.recyclerStored, 2);
        EXPECT_EQ(dev.recyclerCurrent, 0);
    }
    EXPECT_TRUE(console_.op.messages.empty()) << console_.Messages();
}

TEST_F(Polling, CoinsAndBillsReachTheCreditTotal) {
    ASSERT_NO_FATAL_FAILURE(Start(kBus));
    DeviceRecord& coins = At(2);
    DeviceRecord& bills = At(40);
    // Read once before they are enabled, as the system pay window's load
    // reads them before Run: that first read only takes their counters.
    ASSERT_TRUE(PollDevice(cct(), coins));
    ASSERT_TRUE(PollDevice(cct(), bills));
    ASSERT_TRUE(SetDeviceInhibit(cct(), coins, 0));
    ASSERT_TRUE(SetDeviceInhibit(cct(), bills, 0));
    // Channel 1 is EU010A and channel 5 EU200A, so the two credits add 0.10 and then 2.00, one per
    // poll.
    Offer(2, Event{Event::Kind::Credit, 1, 1});
    Offer(2, Event{Event::Kind::Credit, 5, 2});
    // A note of channel 2, EU0010A, waits in escrow; it is credited only after it is routed.
    Offer(40, Event{Event::Kind::Escrow, 2, 0});

    ASSERT_TRUE(PollDevice(cct(), coins));
    EXPECT_DOUBLE_EQ(cct().CreditTotal, 0.10);
    ASSERT_TRUE(PollDevice(cct(), coins));
    EXPECT_DOUBLE_EQ(cct().CreditTotal, 2.10);
    EXPECT_EQ(coins.lastEventCounter, 2);

    ASSERT_TRUE(PollDevice(cct(), bills));
    EXPECT_TRUE(bills.stackRequest) << "a bill in escrow";
    EXPECT_DOUBLE_EQ(cct().CreditTotal, 2.10);
    // Routing the escrowed bill lets the next poll add 10.00 to the credit total.
    ASSERT_TRUE(RouteBill(cct(), bills, 1));
    ASSERT_TRUE(PollDevice(cct(), bills));
    EXPECT_DOUBLE_EQ(cct().CreditTotal, 12.10);
    EXPECT_EQ(bills.lastEventCounter, 2);
}

TEST_F(Polling, TheEventCounterGoesFrom255To1WithoutLosingACredit) {
    ASSERT_NO_FATAL_FAILURE(Start(R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT
coins = 1:EU010A 5:EU200A
event_counter = 254
coin_events = credit:1:1 credit:5:1
)"));
    DeviceRecord& dev = At(2);
    auto status = std::make_shared<test::RecordingLabel>();
    dev.statusLabel = status;
    // The device starts at counter 254. The first read only takes that counter, so the two queued
    // credits are not yet counted.
    ASSERT_TRUE(PollDevice(cct(), dev));
    EXPECT_EQ(status->shown, "Ready ") << "the first read takes the counter of a device that "
                                          "has run a while";
    EXPECT_EQ(dev.lastEventCounter, 254);
    EXPECT_DOUBLE_EQ(cct().CreditTotal, 0);

    ASSERT_TRUE(SetDeviceInhibit(cct(), dev, 0));
    const struct {
        uint8_t counter;
        double total;
    } polls[] = {{255, 0.10}, {1, 2.10}, {1, 2.10}};
    for (const auto& poll : polls) {
        ASSERT_TRUE(PollDevice(cct(), dev));
        EXPECT_EQ(dev.lastEventCounter, poll.counter);
        EXPECT_DOUBLE_EQ(cct().CreditTotal, poll.total);
    }
    // The counter wrap leaves the status label as it was.
    EXPECT_EQ(status->shown, "Ready ");
}

} // namespace
} // namespace tellaro::e2e
