/*
 * Drives IdentifyDevice and DetectChecksumMode against a FakeDevice served on a Bench's FakeLink.
 * The tests check the requests sent, in order, with their labels and retries, plus the fields
 * written into the DeviceRecord and the shared Cct. Rig builds one device at address 3; its
 * Identify registers the nine identity replies just before each run, after any branch setup, and
 * adds the `silenced` requests last so they win. Rows build a fresh Rig or Bench because the link,
 * settings and operator keep state across calls. Indexes into `sent` rely on the nine identity
 * requests coming first, and the log checks rely on ten list lines per packet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cctalk/identify.h"
#include "tests/cctalk/fakes.h"
#include "tests/cctalk/real_ciphers.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

// What a device answers to the identity requests and the interface query.
struct Identity {
    // The defaults describe a device of a kind identification does not branch on, so only the nine
    // identity and interface requests are sent for it.
    std::string kind = "Changer";
    std::string manufacturer = "TLR";
    // One digit per byte: these three bytes become the revision text "146".
    Bytes comms{1, 4, 6};
    std::string product = "XP1";
    std::string software = "SW2.1";
    std::string build = "STD";
    // Read little-endian: 0x39 + 0x30 * 256 = 57 + 12288 = 12345, the number the Orvex PIN setting
    // key PKEY12345 is built from.
    Bytes serial{0x39, 0x30, 0x00}; // 12345
    // nullopt leaves the interface query unanswered, which identification records as "CCT".
    std::optional<std::string> interface = "CC2";
};

// One device at address 3 behind the fake link, and the state it is
// identified into. Not movable: the link and the environment point into it.
struct Rig {
    // Declared first, so the link and settings exist before the constructor serves the device onto
    // the link.
    Bench b;
    ZindelDesLibrary des;
    FakeDevice device;
    DeviceRecord dev;
    Identity id;
    std::vector<Bytes> silenced;

    Rig() {
        // Gives the shared state a DES library, which the encrypted monetary id test needs in
        // order to decipher its replies.
        b.cct.env.des = &des;
        // The code the probe leaves under the installation's default BKEY.
        const uint8_t probed[6] = {1, 2, 3, 4, 5, 6};
        // The BNV code DetectChecksumMode leaves under the default BKEY (see
        // TakesTheBnvCodeFromBkey). Identify starts with the kind request and sends no probe, so
        // this code is preset here; the bill validator tests compare the stored BNV code against
        // it.
        std::copy(std::begin(probed), std::end(probed), std::begin(dev.cmd.bnvKey));
        dev.address = 3;
        dev.cmd.destAddress = 3;
        dev.cmd.portNumber = 1;
        // The responder captures a pointer to `device`, which is why a Rig can be neither copied
        // nor moved.
        device.Serve(b.link);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Registering at each call lets a test edit `id` after a branch setup and still have the edit
    // apply. Because On replaces earlier entries, a reply set earlier for any of these nine
    // requests is overwritten; the `silenced` entries come last and override everything.
    bool Identify(int16_t index = 0) {
        device.On({245}, TextReply(id.kind))
            .On({246}, TextReply(id.manufacturer))
            .On({4}, DataReply(id.comms))
            .On({244}, TextReply(id.product))
            .On({169}, DataReply({0x10}))
            .On({241}, TextReply(id.software))
            .On({192}, TextReply(id.build))
            .On({242}, DataReply(id.serial))
            .On({255, 129, 15},
                id.interface ? std::optional(TextReply(*id.interface)) : std::nullopt);
        for (const Bytes& request : silenced) device.On(request, std::nullopt);
        // Returns false as soon as a required request goes unanswered;
        // FirstRequestWithoutReplyEndsIt relies on this.
        return IdentifyDevice(b.cct, dev, index);
    }

    void AsHopper() {
        id.kind = "Payout";
        // The rates reply reads 0xE8 + 0x03 * 256 = 1000, the detection rate the hopper test
        // expects.
        device.On({171}, TextReply("GB050B")).On({255, 132}, DataReply({0xE8, 0x03}));
    }
    void AsCoinAcceptor() {
        id.kind = "Coin Acceptor";
        // Every coin position other than 1 and 5 answers the single byte 255, and that answer
        // leaves the channel empty.
        device.OnHeader(184, DataReply({255}))
            .On({184, 1}, TextReply("EU200A"))
            .On({184, 5}, TextReply("EU050A"));
    }
    // Bills 1 and 2 of 5.00 and 10.00 (codes 0001 and 0002, scaling 500).
    void AsBillValidator(std::string interface = "CC2") {
        id.kind = "Bill Validator";
        id.interface = interface;
        // Revision 123 is below the 126 at which encryption support is asked over CC2, so by
        // default bill ids are read in plain.
        id.comms = {1, 2, 3};
        // The scaling reply's first two bytes give 0xF4 + 0x01 * 256 = 500, so codes 0001 and 0002
        // become 500 and 1000. The support reply {0, 0} leaves command level 0, and the simple
        // poll answers, so the stored BNV code check passes.
        device.OnHeader(157, DataReply({0}))
            .On({157, 1}, TextReply("EU0001A"))
            .On({157, 2}, TextReply("EU0002A"))
            .OnHeader(156, DataReply({0xF4, 0x01, 2}))
            .On({111, 170, 85, 0, 0, 85, 170}, DataReply({0, 0}))
            .On({33, 0}, TextReply("RC1.2"))
            .On({254}, DataReply({}));
    }
    // Denominations 5.00 and 10.00 EUR, on either setup.
    void AsOrvex(std::string kind = "ORVEX_HOPPER") {
        id.kind = std::move(kind);
        id.product = "OH1";
        // Revision 119 keeps the device single-currency; the multi-currency test raises it to 120
        // or more.
        id.comms = {1, 1, 9};
        // The setup reply holds the currency, the count 2 and two values of four little-endian
        // bytes each (0x01F4 = 500, 0x03E8 = 1000). Each value is then echoed into a routing
        // request {21, ...} and a value request {26, ...}. The {46} reply lists the same values,
        // each followed by its currency.
        device.On({216}, DataReply({}))
            .OnHeader(218, DataReply({}))
            .On({28}, DataReply({'E', 'U', 'R', 2, 0xF4, 0x01, 0, 0, 0xE8, 0x03, 0, 0}))
            .OnHeader(21, DataReply({0}))
            .OnHeader(26, DataReply({7, 0}))
            .On({46},
                DataReply({2, 0xF4, 0x01, 0, 0, 'E', 'U', 'R', 0xE8, 0x03, 0, 0, 'E', 'U', 'R'}))
            .OnHeader(38, DataReply({0}))
            .OnHeader(42, DataReply({7, 0}))
            .On({31}, DataReply({0x12, 0x34}))
            .On({153, 255}, DataReply({}))
            .On({25}, DataReply({0xF4, 0x01}))
            .OnHeader(41, DataReply({0xE8, 0x03}));
    }

    std::vector<Bytes> SentBytes() const {
        std::vector<Bytes> out;
        for (const SentPacket& s : b.link.sent) out.push_back(s.tx);
        return out;
    }
    // The requests after the identity requests and the interface query.
    std::vector<std::pair<Bytes, std::string>> BranchRequests() const {
        std::vector<std::pair<Bytes, std::string>> out;
        // Starts at 9, skipping the eight identity requests and the interface query.
        for (std::size_t i = 9; i < b.link.sent.size(); ++i)
            out.emplace_back(b.link.sent[i].tx, b.link.sent[i].commandName.value_or("<null>"));
        return out;
    }
    // Empty requests never match a header.
    std::size_t CountHeader(uint8_t header) const {
        return static_cast<std::size_t>(
            std::count_if(b.link.sent.begin(), b.link.sent.end(),
                          [&](const SentPacket& s) { return !s.tx.empty() && s.tx[0] == header; }));
    }
    // The head line of packet log entry k (from 0).
    std::string LogHead(std::size_t k) const {
        const auto& lines = b.log.list.lines;
        return 10 * k < lines.size() ? lines[10 * k] : "<none>";
    }
};

// Port 1 and address 3 are the Rig's; with an empty name, two blanks fall between the packet
// number and "COM".
std::string HeadStart(int packet, std::string_view name) {
    return "Packet# " + std::to_string(packet) + " " + std::string(name) + " COM 1 Address: 3 ";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// ---- the checksum probe ---------------------------------------------------

struct Mode {
    uint8_t checksumType, bnvEncryption;
    bool operator==(const Mode&) const = default;
};

// Each row's device answers only in one checksum and encryption pair. The probe tries 8-bit, then
// CRC, then CRC with BNV encryption, stopping at the first answer; so the probe count is that
// mode's place (1, 2 or 3), and a silent device gets all three.
TEST(ChecksumProbe, FindsTheModeTheDeviceAnswersIn) {
    struct Row {
        const char* name;
        std::optional<Mode> answersIn;
        bool found;
        std::size_t probes;
        Mode kept;
        uint8_t retries;
    } rows[] = {
        {"8-bit checksum", Mode{0, 0}, true, 1, {0, 0}, 3},
        {"16-bit CRC", Mode{1, 0}, true, 2, {1, 0}, 3},
        {"CRC with BNV encryption", Mode{1, 1}, true, 3, {1, 1}, 3},
        {"silent device", std::nullopt, false, 3, {1, 1}, 1},
    };
    const Mode order[] = {{0, 0}, {1, 0}, {1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b;
        DeviceRecord dev;
        dev.cmd.destAddress = 7;
        // Starting values that no row expects: retries 9, CRC with encryption, and copy lengths of
        // 9. They show the probe sends with retries 1 and clears the copies before each send, and
        // that afterwards retries are 3 on success but stay 1 on failure.
        dev.cmd.retries = 9;
        dev.cmd.checksumType = 1;
        dev.cmd.bnvEncryption = 1;
        for (auto& p : dev.cmdInfo.packets) p.length = 9;
        // Captures `row` by reference; it is valid only within this iteration, which is why each
        // iteration builds a fresh Bench.
        b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (row.answersIn && Mode{s.checksumType, s.bnvEncryption} == *row.answersIn)
                return DataReply({});
            return std::nullopt;
        };

        EXPECT_EQ(DetectChecksumMode(b.cct, dev), row.found);
        ASSERT_EQ(b.link.sent.size(), row.probes);
        for (std::size_t k = 0; k < row.probes; ++k) {
            const SentPacket& s = b.link.sent[k];
            EXPECT_EQ(s.tx, Bytes{254});
            EXPECT_EQ(s.commandName, "cc_SIMPLE_POLL");
            EXPECT_EQ(s.retries, 1);
            EXPECT_EQ(s.destAddress, 7);
            EXPECT_EQ((Mode{s.checksumType, s.bnvEncryption}), order[k]);
            EXPECT_EQ(s.copyLengthsOnEntry, (std::array<int, 4>{0, 0, 0, 0}));
        }
        // A silent device leaves the last mode tried, CRC with encryption, in place.
        EXPECT_EQ((Mode{dev.cmd.checksumType, dev.cmd.bnvEncryption}), row.kept);
        EXPECT_EQ(dev.cmd.retries, row.retries);
        EXPECT_TRUE(b.op.messages.empty()) << "the probes are sent directly";
        // One yield per probe run, however many probes are sent.
        EXPECT_EQ(b.op.yields, 1);
        EXPECT_TRUE(b.log.list.lines.empty()) << "packet logging is off";
    }
}

TEST(ChecksumProbe, LogsEachProbeUnderItsTestName) {
    Bench b;
    b.cct.PacketLogOn = true;
    DeviceRecord dev;
    dev.cmd.destAddress = 3;
    dev.cmd.portNumber = 1;
    EXPECT_FALSE(DetectChecksumMode(b.cct, dev));
    // With logging on, each of the three probes takes ten lines, and the head lines carry the test
    // name instead of a device kind.
    ASSERT_EQ(b.log.list.lines.size(), 30u);
    EXPECT_TRUE(StartsWith(b.log.list.lines[0], HeadStart(1, "8 BIT CHECKSUM TEST")));
    EXPECT_TRUE(StartsWith(b.log.list.lines[10], HeadStart(2, "16 BIT CHECKSUM TEST")));
    EXPECT_TRUE(
        StartsWith(b.log.list.lines[20], HeadStart(3, "16 BIT CHECKSUM WITH ENCRYPTION TEST")));
    EXPECT_EQ(b.log.list.lines[1], "Command name: cc_SIMPLE_POLL");
    EXPECT_TRUE(b.op.messages.empty());
}

TEST(ChecksumProbe, TakesTheBnvCodeFromBkey) {
    // BKEY text becomes six bytes, one per character, as the character's hex digit value in either
    // case; "9g8Z7b" gives 9, 0, 8, 0, 7, 11, so a non-hex character yields 0. Short text is
    // padded with zeros and characters past the sixth are dropped; unset uses the Bench default
    // "123456".
    struct Row {
        std::optional<std::string> bkey;
        std::array<uint8_t, 6> key;
    } rows[] = {
        {std::nullopt, {1, 2, 3, 4, 5, 6}}, // the installation's default
        {"A1F", {10, 1, 15, 0, 0, 0}},           {"9g8Z7b", {9, 0, 8, 0, 7, 11}},
        {"fedcba987", {15, 14, 13, 12, 11, 10}}, {"", {0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bkey.value_or("<unset>"));
        Bench b;
        if (row.bkey) b.settings.Set("BKEY", *row.bkey);
        DeviceRecord dev;
        // Pre-filled with 0xEE, so any byte the probe failed to write would show.
        std::fill(std::begin(dev.cmd.bnvKey), std::end(dev.cmd.bnvKey), uint8_t{0xEE});
        // With no responder every probe goes unanswered; the key is set anyway.
        DetectChecksumMode(b.cct, dev);
        EXPECT_TRUE(std::equal(row.key.begin(), row.key.end(), std::begin(dev.cmd.bnvKey)));
    }
}

// ---- identity -------------------------------------------------------------

TEST(Identify, ReadsTheIdentityInOrderThenTheInterface) {
    Rig r;
    r.b.cct.PacketLogOn = true;
    // The identity requests are still sent with 3 retries, whatever the record held before.
    r.dev.cmd.retries = 1;
    // The top bit of the third byte checks that the serial is read unsigned: 0xFF + 0x01 * 256 +
    // 0x80 * 65536 = 255 + 256 + 8388608 = 8389119.
    r.id.serial = {0xFF, 0x01, 0x80};
    ASSERT_TRUE(r.Identify());

    const std::vector<std::pair<Bytes, std::string>> expected = {
        {{245}, "cc_REQUEST_EQUIP_CAT_ID"},
        {{246}, "cc_REQUEST_MANF_ID"},
        {{4}, "cc_REQUEST_COMMS_REV"},
        {{244}, "cc_REQUEST_PRODUCT_CODE"},
        {{169}, "cc_REQUEST_ADDRESS_MODE"},
        {{241}, "cc_REQUEST_SOFTWARE_REVISION"},
        {{192}, "cc_REQUEST_BUILD_CODE"},
        {{242}, "cc_SERIAL_NUMBER"},
        {{255, 129, 15}, "cct_GET_CURRENT_INTERFACE"},
    };
    ASSERT_EQ(r.b.link.sent.size(), expected.size()) << "an unknown kind asks nothing more";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(r.b.link.sent[i].tx, expected[i].first);
        EXPECT_EQ(r.b.link.sent[i].commandName, expected[i].second);
        EXPECT_EQ(r.b.link.sent[i].retries, 3);
    }
    EXPECT_EQ(r.dev.kind, "Changer");
    EXPECT_EQ(r.dev.manufacturerId, "TLR");
    EXPECT_EQ(r.dev.commsRevision, "146");
    EXPECT_EQ(r.dev.productCode, "XP1");
    EXPECT_EQ(r.dev.softwareRevision, "SW2.1");
    EXPECT_EQ(r.dev.buildCode, "STD");
    EXPECT_EQ(r.dev.serialBytes, (std::array<uint8_t, 3>{0xFF, 0x01, 0x80}));
    EXPECT_EQ(r.dev.serialNumber, 255 + 256 + 0x80 * 65536);
    EXPECT_EQ(r.dev.interfaceCode, "CC2");
    EXPECT_EQ(r.dev.denomCount, 1);
    EXPECT_EQ(r.b.cct.KavelAddress, 0);
    EXPECT_EQ(r.b.cct.PayRowCount, 0);
    EXPECT_EQ(r.b.cct.OrvexDeviceCount, 0);
    EXPECT_TRUE(r.b.op.messages.empty());

    // The kind names the device in the log once it is known; the interface
    // query is logged without a name.
    EXPECT_TRUE(StartsWith(r.LogHead(0), HeadStart(1, "")));
    EXPECT_TRUE(StartsWith(r.LogHead(1), HeadStart(2, "Changer")));
    EXPECT_TRUE(StartsWith(r.LogHead(7), HeadStart(8, "Changer")));
    EXPECT_TRUE(StartsWith(r.LogHead(8), HeadStart(9, "")));
}

TEST(Identify, SilentInterfaceQueryMeansCct) {
    Rig r;
    r.id.interface = std::nullopt;
    EXPECT_TRUE(r.Identify());
    EXPECT_EQ(r.dev.interfaceCode, "CCT");
    EXPECT_TRUE(r.b.op.messages.empty());

    // The reply "CC4Z" is cut to its first three bytes, "CC4".
    Rig longer; // only the first three reply bytes are the interface
    longer.id.interface = "CC4Z";
    EXPECT_TRUE(longer.Identify());
    EXPECT_EQ(longer.dev.interfaceCode, "CC4");
}

// Each row silences one request on a branch's path. That request must be the last one sent, and
// exactly one exclamation box must name its label.
TEST(Identify, FirstRequestWithoutReplyEndsIt) {
    struct Row {
        const char* name;
        void (*prepare)(Rig&);
        Bytes silent;
        const char* label;
    } rows[] = {
        {"kind", [](Rig&) {}, {245}, "cc_REQUEST_EQUIP_CAT_ID"},
        {"comms revision", [](Rig&) {}, {4}, "cc_REQUEST_COMMS_REV"},
        {"serial number", [](Rig&) {}, {242}, "cc_SERIAL_NUMBER"},
        {"coin id 5", [](Rig& r) { r.AsCoinAcceptor(); }, {184, 5}, "cct_REQUEST_COIN_ID"},
        {"bill id 1", [](Rig& r) { r.AsBillValidator(); }, {157, 1}, "cc_REQUEST_BILL_ID"},
        {"country scaling",
         [](Rig& r) { r.AsBillValidator(); },
         {156, 'E', 'U'},
         "cc_REQUEST_COUNTRY_SCALING"},
        {"encryption support",
         [](Rig& r) {
             // Revision 126 over CC2 is the first at which the encryption support request is sent.
             r.AsBillValidator();
             r.id.comms = {1, 2, 6};
         },
         {111, 170, 85, 0, 0, 85, 170},
         "cc_REQUEST_ENCRYPTION_SUPPORT"},
        {"encrypted monetary id",
         [](Rig& r) {
             r.AsBillValidator();
             r.id.comms = {1, 2, 6};
             // A support reply whose second byte is 101 switches to encrypted monetary ids, so the
             // silenced request is the first of these, position 1.
             r.device.On({111, 170, 85, 0, 0, 85, 170}, DataReply({0, 101}));
         },
         {108, 1, 0},
         "cc_REQUEST_ENCRYPTED_MONETARY_ID"},
        {"recycler version",
         [](Rig& r) { r.AsBillValidator("CC6"); },
         {33, 0},
         "cc_KT37_REQUEST_RC_VERSION"},
        {"data storage", [](Rig& r) { r.AsOrvex(); }, {216}, "cc_REQUEST_DATA_STOREAGE"},
        {"pin", [](Rig& r) { r.AsOrvex(); }, {218, 0, 0, 0, 0}, "cc_ENTER_PIN_NUMBER"},
        {"setup", [](Rig& r) { r.AsOrvex(); }, {28}, "cc_GET_DEVICE_SETUP"},
        {"second level",
         [](Rig& r) { r.AsOrvex(); },
         {26, 0xE8, 0x03, 0, 0},
         "cc_GET_VALUE_AMOUNT"},
        {"payout options", [](Rig& r) { r.AsOrvex(); }, {31}, "cc_GET_PAYOUT_OPTIONS"},
        {"minimum payout", [](Rig& r) { r.AsOrvex(); }, {25}, "cc_GET_MIN_PAYOUT"},
        {"payout 153", [](Rig& r) { r.AsOrvex("ORVEX_PAYOUT"); }, {153, 255}, "153"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh per row, because the silenced list and the link's record would otherwise carry
        // over.
        Rig r;
        row.prepare(r);
        r.silenced.push_back(row.silent);
        EXPECT_FALSE(r.Identify());
        ASSERT_FALSE(r.b.link.sent.empty());
        EXPECT_EQ(r.b.link.sent.back().tx, row.silent) << "nothing is sent after it";
        ASSERT_EQ(r.b.op.messages.size(), 1u);
        EXPECT_EQ(r.b.op.messages[0].text, std::string("No response to ") + row.label);
        EXPECT_EQ(r.b.op.messages[0].icon, MessageIcon::Exclamation);
    }
}

// ---- hoppers --------------------------------------------------------------

TEST(IdentifyHopper, ReadsItsCoinLevelAndRate) {
    Rig r;
    r.AsHopper();
    // PAYENC is the hopper's security level, read back below as 2.
    r.b.settings.Set("PAYENC", "2");
    r.b.cct.PacketLogOn = true;
    // The index passed in is what PayRowDevice records.
    ASSERT_TRUE(r.Identify(4));

    const std::vector<std::pair<Bytes, std::string>> expected = {{{171}, "cc_REQUEST_HOPPER_COIN"},
                                                                 {{255, 132}, "cct_GET_RATES"}};
    EXPECT_EQ(r.BranchRequests(), expected);
    EXPECT_TRUE(StartsWith(r.LogHead(9), HeadStart(10, "Payout")));
    EXPECT_TRUE(StartsWith(r.LogHead(10), HeadStart(11, "Payout")));

    EXPECT_EQ(r.dev.channelIds[0], "GB050B");
    // The digits "050" of the coin id give the value 50.
    EXPECT_DOUBLE_EQ(r.dev.channelValues[0], 50);
    EXPECT_EQ(r.dev.denomCodes, (std::vector<std::string>{"GB", ""}));
    EXPECT_EQ(r.dev.currencyCount, 1);
    EXPECT_EQ(r.dev.currencies[0], "GB");
    EXPECT_EQ(r.dev.channelCount, 1);
    EXPECT_EQ(r.dev.securityLevel, 2);
    EXPECT_TRUE(r.dev.ratesSupported);
    EXPECT_EQ(r.dev.detectionRate, 1000);
    EXPECT_EQ(r.b.cct.PayRowCount, 1);
    EXPECT_EQ(r.b.cct.PayRowDevice[0], 4);
    EXPECT_EQ(r.b.cct.ConfigAddress, 3);
    EXPECT_TRUE(r.b.cct.ConfigurableDevicePresent);
    EXPECT_EQ(r.b.cct.OrvexDeviceCount, 0);
}

TEST(IdentifyHopper, KavelUnitIsAHopper) {
    Rig r;
    r.AsHopper();
    // A kind of "KAVEL" is renamed to "Payout" and then identified along the hopper branch.
    r.id.kind = "KAVEL";
    ASSERT_TRUE(r.Identify(2));
    EXPECT_EQ(r.dev.kind, "Payout");
    EXPECT_EQ(r.CountHeader(171), 1u);
    EXPECT_EQ(r.dev.channelIds[0], "GB050B");
    EXPECT_EQ(r.b.cct.PayRowCount, 1);
    EXPECT_EQ(r.b.cct.PayRowDevice[0], 2);
    EXPECT_EQ(r.b.cct.ConfigAddress, 3);
    EXPECT_TRUE(r.b.cct.ConfigurableDevicePresent);
}

TEST(IdentifyHopper, WithoutCoinReplyTakesTheDefaultCoin) {
    Rig r;
    r.AsHopper();
    // The hopper coin request is optional: without a reply the default coin "EU100A" (value 100)
    // is taken, and no box is shown.
    r.silenced.push_back({171});
    ASSERT_TRUE(r.Identify());
    EXPECT_EQ(r.dev.channelIds[0], "EU100A");
    EXPECT_EQ(r.dev.denomCodes[0], "EU");
    EXPECT_EQ(r.dev.currencies[0], "EU");
    EXPECT_DOUBLE_EQ(r.dev.channelValues[0], 100);
    EXPECT_TRUE(r.b.op.messages.empty());
}

TEST(IdentifyHopper, RatesFollowProductSoftwareAndReply) {
    // Rates are not asked for product KV1, or for software starting with "KT". No reply leaves
    // them unsupported; a NAK counts as supported with rate 0. The reply 0xFFFF = 65535 does not
    // fit the int16 field and is stored as 32767.
    struct Row {
        const char* name;
        std::string product, software;
        std::optional<ScriptedReply> rates;
        bool asked, supported;
        int16_t rate;
    } rows[] = {
        {"rate 1000", "XP1", "SW2.1", DataReply({0xE8, 0x03}), true, true, 1000},
        {"product KV1", "KV1", "SW2.1", DataReply({0xE8, 0x03}), false, false, 0},
        {"software KT", "XP1", "KT12", DataReply({0xE8, 0x03}), false, false, 0},
        {"KT not at the start", "XP1", "SKT1", DataReply({0xE8, 0x03}), true, true, 1000},
        {"no reply", "XP1", "SW2.1", std::nullopt, true, false, 0},
        {"a NAK is a reply", "XP1", "SW2.1", NakReply(), true, true, 0},
        {"beyond the field", "XP1", "SW2.1", DataReply({0xFF, 0xFF}), true, true, 32767},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.AsHopper();
        r.id.product = row.product;
        r.id.software = row.software;
        r.device.On({255, 132}, row.rates);
        // Starting values opposite to each row's expectation, so every row shows identification
        // writing ratesSupported; detectionRate 77 is checked only where rates were asked.
        r.dev.ratesSupported = !row.supported;
        r.dev.detectionRate = 77;
        ASSERT_TRUE(r.Identify());
        // The interface query also starts with 255, so an asked rates request makes the count 2.
        EXPECT_EQ(r.CountHeader(255), row.asked ? 2u : 1u);
        EXPECT_EQ(r.dev.ratesSupported, row.supported);
        if (row.asked) {
            EXPECT_EQ(r.dev.detectionRate, row.rate);
        }
        EXPECT_TRUE(r.b.op.messages.empty());
        // Product KV1 records the device's address as the Kavel address.
        EXPECT_EQ(r.b.cct.KavelAddress, row.product == "KV1" ? 3 : 0);
    }
}

// ---- coin acceptors -------------------------------------------------------

TEST(IdentifyCoinAcceptor, KeepsEachCoinAtItsPosition) {
    Rig r;
    r.AsCoinAcceptor();
    // An empty reply leaves position 9 empty, just as the byte 255 does.
    r.device.On({184, 9}, DataReply({})); // no bytes: empty as well
    ASSERT_TRUE(r.Identify(1));

    const auto requests = r.BranchRequests();
    ASSERT_EQ(requests.size(), 16u);
    for (uint8_t n = 1; n <= 16; ++n) {
        EXPECT_EQ(requests[n - 1u].first, (Bytes{184, n}));
        EXPECT_EQ(requests[n - 1u].second, "cct_REQUEST_COIN_ID");
    }
    EXPECT_EQ(r.dev.channelCount, 2);
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // Positions are 1-based in the requests but 0-based in the arrays: coin 1 lands at index 0
        // and coin 5 at index 4.
        const std::string id = i == 0 ? "EU200A" : i == 4 ? "EU050A" : "";
        EXPECT_EQ(r.dev.channelIds[i], id);
        EXPECT_DOUBLE_EQ(r.dev.channelValues[i], i == 0 ? 200 : i == 4 ? 50 : 0);
        EXPECT_EQ(r.dev.denomCodes[i], id.substr(0, 2));
    }
    // denomCodes holds one entry per coin position plus one more, 17 for 16 positions.
    EXPECT_EQ(r.dev.denomCodes.size(), 17u);
    EXPECT_EQ(r.dev.currencyCount, 1);
    EXPECT_EQ(r.dev.currencies[0], "EU");
    EXPECT_EQ(r.dev.inhibitMask, (std::array<uint8_t, 2>{255, 255}));
    EXPECT_EQ(r.b.cct.PayRowCount, 1);
    EXPECT_EQ(r.b.cct.PayRowDevice[0], 1);
    // Unlike a hopper, a coin acceptor neither sets the config address nor counts as configurable.
    EXPECT_EQ(r.b.cct.ConfigAddress, 0);
    EXPECT_FALSE(r.b.cct.ConfigurableDevicePresent);
}

TEST(Identify, IdBytesOf128AndMoreAreOneCharacterEach) {
    {
        SCOPED_TRACE("coin id");
        Rig r;
        r.AsCoinAcceptor();
        // Byte 0xD6 is one character and is stored as its two-byte UTF-8 form C3 96, so the
        // two-character country code holds three string bytes.
        r.device.On({184, 1}, DataReply({'E', 0xD6, '2', '0', '0', 'A'}));
        ASSERT_TRUE(r.Identify());
        EXPECT_EQ(r.dev.denomCodes[0], "E\xC3\x96");
        EXPECT_EQ(r.dev.currencies[0], "E\xC3\x96");
        EXPECT_DOUBLE_EQ(r.dev.channelValues[0], 200);
    }
    {
        SCOPED_TRACE("bill id");
        Rig r;
        r.AsBillValidator();
        r.device.On({157, 1}, DataReply({0xC4, 'U', '0', '0', '0', '2', 'A'}));
        ASSERT_TRUE(r.Identify());
        EXPECT_EQ(r.CountHeader(156), 1u);
        const auto scaling = std::find_if(r.b.link.sent.begin(), r.b.link.sent.end(),
                                          [](const SentPacket& s) { return s.tx[0] == 156; });
        // The scaling request sends the raw reply bytes 0xC4 and 'U', not their converted text.
        EXPECT_EQ(scaling->tx, (Bytes{156, 0xC4, 'U'})) << "the first two reply bytes";
        EXPECT_EQ(r.dev.denomCodes[0], "\xC3\x84U");
        // The bill digits 0002 times the scaling 500.
        EXPECT_DOUBLE_EQ(r.dev.channelValues[0], 2 * 500);
    }
}

// ---- bill validators ------------------------------------------------------

TEST(IdentifyBillValidator, ScalesPlainBillsAndLoadsTheSettingsOfTheFirstValue) {
    Rig r;
    r.AsBillValidator();
    // Settings for value 500, the first channel's, alongside decoys for value 0, so the checks
    // show which value's keys are loaded.
    r.b.settings.Set("SEC500", "2");
    r.b.settings.Set("BNV500", "ABCDEF");
    r.b.settings.Set("DES500", "FEDCBA9876543210");
    r.b.settings.Set("SEC0", "1");
    r.b.settings.Set("BNV0", "111111");
    r.b.settings.Set("DES0", "1111111111111111");
    ASSERT_TRUE(r.Identify(6));

    const auto requests = r.BranchRequests();
    // 16 bill id requests, the country scaling request, then the simple poll under the stored BNV
    // code.
    ASSERT_EQ(requests.size(), 18u);
    for (uint8_t n = 1; n <= 16; ++n) {
        EXPECT_EQ(requests[n - 1u].first, (Bytes{157, n}));
        EXPECT_EQ(requests[n - 1u].second, "cc_REQUEST_BILL_ID");
    }
    EXPECT_EQ(requests[16].first, (Bytes{156, 'E', 'U'}));
    EXPECT_EQ(requests[16].second, "cc_REQUEST_COUNTRY_SCALING");

    EXPECT_EQ(r.dev.countryScaling, 500);
    EXPECT_EQ(r.dev.channelIds[0], "EU0001A");
    EXPECT_EQ(r.dev.channelIds[1], "EU0002A");
    EXPECT_EQ(r.dev.channelIds[2], "");
    EXPECT_DOUBLE_EQ(r.dev.channelValues[0], 500);
    EXPECT_DOUBLE_EQ(r.dev.channelValues[1], 1000);
    EXPECT_DOUBLE_EQ(r.dev.channelValues[2], 0);
    EXPECT_EQ(r.dev.channelCount, 2);
    EXPECT_EQ(r.dev.denomCodes.size(), 17u);
    EXPECT_EQ(r.dev.denomCodes[1], "EU");
    EXPECT_EQ(r.dev.currencyCount, 1);
    EXPECT_EQ(r.dev.currencies[0], "EU");
    EXPECT_EQ(r.b.cct.BillValidatorAddress, 3);
    EXPECT_EQ(r.dev.inhibitMask, (std::array<uint8_t, 2>{255, 255}));
    EXPECT_EQ(r.b.cct.PayRowCount, 1);
    EXPECT_EQ(r.b.cct.PayRowDevice[0], 6);

    EXPECT_EQ(r.dev.securityLevel, 2);
    EXPECT_EQ(r.dev.bnvKeyText, "ABCDEF");
    EXPECT_EQ(r.dev.desKeyText, "FEDCBA9876543210");
    const uint8_t bnv[6] = {10, 11, 12, 13, 14, 15};
    EXPECT_TRUE(std::equal(std::begin(bnv), std::end(bnv), std::begin(r.dev.cmd.bnvKey)));
    // Command level 0 from the support reply leaves DES off even though a DES key was loaded.
    EXPECT_EQ(r.dev.cmd.desEnabled, 0) << "no encrypted ids without command level 101";
    // The positions were read under the probe's BNV code, not under BNV0;
    // then a poll under the stored code, which the device answers.
    const std::array<uint8_t, 6> probed = r.b.link.sent[0].bnvKey;
    // Every request from the first bill id up to but not including the final poll uses the probed
    // BNV code.
    for (std::size_t i = 9; i + 1 < r.b.link.sent.size(); ++i)
        EXPECT_EQ(r.b.link.sent[i].bnvKey, probed) << "request " << i;
    EXPECT_EQ(requests[17], (std::pair<Bytes, std::string>{{254}, "cc_SIMPLE_POLL"}));
    EXPECT_EQ(r.b.link.sent.back().bnvKey, (std::array<uint8_t, 6>{10, 11, 12, 13, 14, 15}));
    EXPECT_FALSE(r.dev.storedBnvCodeRefused);
}

TEST(IdentifyBillValidator, CountryOfTheFirstProgrammedPosition) {
    {
        SCOPED_TRACE("first position empty");
        Rig r;
        r.AsBillValidator();
        // Position 1 empty and position 2 "GB0010A": the first programmed value is 10 x 500 =
        // 5000, so the SEC5000, DES5000 and BNV5000 settings apply and the scaling request carries
        // 'G', 'B'.
        r.device.On({157, 1}, DataReply({0})).On({157, 2}, TextReply("GB0010A"));
        // The settings of the first programmed value, 10 x 500, not of value 0.
        r.b.settings.Set("SEC5000", "2");
        r.b.settings.Set("DES5000", "FEDCBA9876543210");
        r.b.settings.Set("BNV5000", "123456");
        r.b.settings.Set("SEC0", "1");
        r.b.settings.Set("DES0", "1111111111111111");
        r.b.settings.Set("BNV0", "111111");
        ASSERT_TRUE(r.Identify());
        EXPECT_EQ(r.dev.securityLevel, 2);
        EXPECT_EQ(r.dev.desKeyText, "FEDCBA9876543210");
        EXPECT_EQ(r.dev.bnvKeyText, "123456");
        EXPECT_EQ(r.b.link.sent.back().tx, (Bytes{156, 'G', 'B'}));
        EXPECT_EQ(r.dev.currencies[0], "GB");
        EXPECT_EQ(r.dev.channelIds[0], "");
        EXPECT_DOUBLE_EQ(r.dev.channelValues[1], 10 * 500);
        EXPECT_EQ(r.dev.channelCount, 1);
    }
    {
        SCOPED_TRACE("no position programmed");
        Rig r;
        r.AsBillValidator();
        r.device.On({157, 1}, DataReply({0})).On({157, 2}, DataReply({}));
        ASSERT_TRUE(r.Identify());
        // With no programmed position no country is known, so no scaling request is sent.
        EXPECT_EQ(r.CountHeader(156), 0u);
        EXPECT_EQ(r.dev.channelCount, 0);
        EXPECT_EQ(r.dev.currencies[0], "");
        EXPECT_EQ(r.dev.currencyCount, 1);
        EXPECT_EQ(r.b.cct.BillValidatorAddress, 3);
    }
}

TEST(IdentifyBillValidator, TheStoredBnvCodeIsTakenOnlyWhenTheDeviceAnswersUnderIt) {
    using Key = std::array<uint8_t, 6>;
    const Key probed{1, 2, 3, 4, 5, 6}, stored{10, 11, 12, 13, 14, 15};
    // Each row sets BNV500 or leaves it unset. When it is unset, the stored code equals the probed
    // one, so no check poll is sent and the probed code stays.
    struct Row {
        const char* name;
        std::optional<std::string> storedText; // BNV500; unset: the probed code
        bool answersStored;
        bool checked;
        Key kept;
        std::string keptText;
    } rows[] = {
        {"answers under the stored code", "ABCDEF", true, true, stored, "ABCDEF"},
        {"answers only the probed code", "ABCDEF", false, true, probed, "123456"},
        {"the same code", std::nullopt, false, false, probed, "123456"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        // On CC4 the recycler version request follows the check, and its BNV code shows which code
        // was kept.
        r.AsBillValidator("CC4"); // the recycler version follows the check
        if (row.storedText) r.b.settings.Set("BNV500", *row.storedText);
        // Replaces the responder Serve installed: a request under any other BNV code goes
        // unanswered, and the rest reach the device as usual.
        r.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.bnvKey != probed && !(row.answersStored && s.bnvKey == stored))
                return std::nullopt;
            return r.device.Answer(s);
        };
        ASSERT_TRUE(r.Identify());
        EXPECT_EQ(r.CountHeader(254), row.checked ? 1u : 0u);
        EXPECT_TRUE(std::equal(row.kept.begin(), row.kept.end(), std::begin(r.dev.cmd.bnvKey)));
        EXPECT_EQ(r.dev.bnvKeyText, row.keptText);
        // A refusal is recorded only when the check ran and the device stayed silent under the
        // stored code.
        EXPECT_EQ(r.dev.storedBnvCodeRefused, row.checked && !row.answersStored);
        EXPECT_EQ(r.b.link.sent.back().tx, (Bytes{33, 0}));
        EXPECT_EQ(r.b.link.sent.back().bnvKey, row.kept) << "later exchanges get through";
        EXPECT_TRUE(r.b.op.messages.empty());
    }
}

TEST(IdentifyBillValidator, EncryptionSupportOnlyBeyondCc1WithANewerRevision) {
    // In these rows CC1 is never asked, even at 129. CC2 is asked at 126 but not at 125, and a
    // silent interface query or CC4 is asked at 126.
    struct Row {
        const char* name;
        std::optional<std::string> interface;
        Bytes comms;
        bool asked;
    } rows[] = {
        {"CC1, newer revision", "CC1", {1, 2, 9}, false},
        {"CC2, minor revision 5", "CC2", {1, 2, 5}, false},
        {"CC2, minor revision 6", "CC2", {1, 2, 6}, true},
        {"no interface reply", std::nullopt, {1, 2, 6}, true},
        {"CC4", "CC4", {1, 2, 6}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.AsBillValidator();
        r.id.interface = row.interface;
        r.id.comms = row.comms;
        // CRC with encryption beforehand, so the checks show the support request is sent plain and
        // the switches come back for the following request.
        r.dev.cmd.checksumType = 1;
        r.dev.cmd.bnvEncryption = 1;
        ASSERT_TRUE(r.Identify());
        const auto it = std::find_if(r.b.link.sent.begin(), r.b.link.sent.end(),
                                     [](const SentPacket& s) { return s.tx[0] == 111; });
        ASSERT_EQ(it != r.b.link.sent.end(), row.asked);
        if (row.asked) {
            EXPECT_EQ(it->tx, (Bytes{111, 170, 85, 0, 0, 85, 170}));
            EXPECT_EQ(it->commandName, "cc_REQUEST_ENCRYPTION_SUPPORT");
            EXPECT_EQ(it->checksumType, 0) << "a plain 8-bit exchange";
            EXPECT_EQ(it->bnvEncryption, 0);
            EXPECT_EQ((it + 1)->checksumType, 1) << "the switches are restored";
            EXPECT_EQ((it + 1)->bnvEncryption, 1);
        }
        EXPECT_EQ(r.dev.cmd.checksumType, 1);
        EXPECT_EQ(r.dev.cmd.bnvEncryption, 1);
        EXPECT_EQ(r.CountHeader(157), 16u) << "command level 0: plain bill ids";
    }
}

TEST(IdentifyBillValidator, SilentEncryptionSupportLeavesTheSwitchesCleared) {
    Rig r;
    r.AsBillValidator();
    r.id.comms = {1, 2, 6};
    r.dev.cmd.checksumType = 1;
    r.dev.cmd.bnvEncryption = 1;
    // The failed support request ends identification before the switches are restored, so they
    // stay cleared.
    r.silenced.push_back({111, 170, 85, 0, 0, 85, 170});
    EXPECT_FALSE(r.Identify());
    EXPECT_EQ(r.dev.cmd.checksumType, 0);
    EXPECT_EQ(r.dev.cmd.bnvEncryption, 0);
}

TEST(IdentifyBillValidator, RecyclersGetNoPayRowButTheirVersionIsRead) {
    for (const char* interface : {"CC4", "CC6", "CC2"}) {
        SCOPED_TRACE(interface);
        // CC4 and CC6 get no pay row but have their recycler version read last; CC2 gets a pay row
        // and no version request.
        const bool recycler = std::string(interface) != "CC2";
        Rig r;
        r.AsBillValidator(interface);
        ASSERT_TRUE(r.Identify());
        EXPECT_EQ(r.b.cct.PayRowCount, recycler ? 0 : 1);
        EXPECT_EQ(r.CountHeader(33), recycler ? 1u : 0u);
        if (recycler) {
            EXPECT_EQ(r.b.link.sent.back().tx, (Bytes{33, 0}));
            EXPECT_EQ(r.b.link.sent.back().commandName, "cc_KT37_REQUEST_RC_VERSION");
        }
        EXPECT_EQ(r.dev.recyclerVersion, recycler ? "RC1.2" : "");
        EXPECT_EQ(r.b.cct.BillValidatorAddress, 3);
    }
}

// A plain monetary id: country in bytes 2..4, the power of ten in byte 5,
// the value digits in bytes 9..12, two more id characters in 13..14; the
// other bytes are filler the id does not use.
std::array<uint8_t, 16> MonetaryId(std::string_view country, uint8_t power, std::string_view digits,
                                   std::string_view tail) {
    // Empty views copy nothing, so MonetaryId({}, 0, {}, {}) leaves country, digits and tail as
    // zero bytes.
    std::array<uint8_t, 16> b{0x5A, 0xA5, 0, 0, 0, power, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0x77};
    std::copy(country.begin(), country.end(), b.begin() + 2);
    std::copy(digits.begin(), digits.end(), b.begin() + 9);
    std::copy(tail.begin(), tail.end(), b.begin() + 13);
    return b;
}

// One key schedule is built, then each 8-byte half goes through desEnc separately, so the two
// blocks are enciphered independently of each other.
Bytes Encipher(const std::array<uint8_t, 8>& key, const std::array<uint8_t, 16>& plain) {
    DesCipherRecord r{};
    std::copy(key.begin(), key.end(), r.keyBytes);
    const int32_t encipher = 0;
    ::desKeyGen(&r, &encipher);
    Bytes out;
    for (std::size_t block = 0; block < 2; ++block) {
        std::copy_n(plain.begin() + 8 * block, 8, r.dataBlock);
        ::desEnc(&r);
        out.insert(out.end(), std::begin(r.dataBlock), std::end(r.dataBlock));
    }
    return out;
}

TEST(IdentifyBillValidator, DeciphersEncryptedMonetaryIds) {
    Rig r;
    r.AsBillValidator();
    r.id.comms = {1, 2, 6};
    // The support reply's second byte 101 selects encrypted monetary ids in place of plain bill
    // ids and scaling.
    r.device.On({111, 170, 85, 0, 0, 85, 170}, DataReply({0, 101}));
    // The ids are read before any value is known, under the DES key of
    // value 0; the level and BNV code then come from the first value, 500.
    r.b.settings.Set("SEC0", "2");
    r.b.settings.Set("BNV0", "111111");
    r.b.settings.Set("DES0", "133457799BBCDFF1");
    r.b.settings.Set("SEC500", "1");
    r.b.settings.Set("BNV500", "ABCDEF");
    r.b.settings.Set("DES500", "0000000000000000");
    // The key bytes are the pairs of the text, last pair first.
    const std::array<uint8_t, 8> key{0xF1, 0xDF, 0xBC, 0x9B, 0x79, 0x57, 0x34, 0x13};
    // Every position first gets an id with no country and no digits; positions 1 to 4 are then
    // replaced, because On overwrites the reply for the same request bytes.
    for (uint8_t n = 1; n <= 16; ++n)
        r.device.On({108, n, 0}, DataReply(Encipher(key, MonetaryId({}, 0, {}, {}))));
    // Digits times ten to the power: 5 x 10^2 = 500 and 120 x 10^1 = 1200; position 4 has power 0,
    // so 0020 gives 20.
    r.device.On({108, 1, 0}, DataReply(Encipher(key, MonetaryId("EUR", 2, "0005", "AB"))));
    r.device.On({108, 2, 0}, DataReply(Encipher(key, MonetaryId("EUR", 1, "0120", "CD"))));
    // Byte 3 zero: an empty position although the rest is filled.
    const char country3[] = {'E', 0, 'R'};
    r.device.On({108, 3, 0}, DataReply(Encipher(key, MonetaryId({country3, 3}, 2, "0050", "EF"))));
    // A digit right after the value digits is not one of them.
    r.device.On({108, 4, 0}, DataReply(Encipher(key, MonetaryId("EUR", 0, "0020", "9Z"))));
    ASSERT_TRUE(r.Identify());

    const auto requests = r.BranchRequests();
    // The support request, 16 encrypted id requests, then the poll.
    ASSERT_EQ(requests.size(), 18u) << "and the poll under the stored BNV code";
    for (uint8_t n = 1; n <= 16; ++n) {
        // Index 0 is the support request, so id n sits at index n.
        EXPECT_EQ(requests[n].first, (Bytes{108, n, 0}));
        EXPECT_EQ(requests[n].second, "cc_REQUEST_ENCRYPTED_MONETARY_ID");
    }
    // The key text's pairs taken last pair first: "133457799BBCDFF1" gives F1 DF BC 9B 79 57 34
    // 13.
    EXPECT_TRUE(std::equal(key.begin(), key.end(), std::begin(r.dev.cmd.desKey)));
    EXPECT_EQ(r.dev.channelIds[0], "EUR0005AB");
    EXPECT_DOUBLE_EQ(r.dev.channelValues[0], 500);
    EXPECT_EQ(r.dev.channelIds[1], "EUR0120CD");
    EXPECT_DOUBLE_EQ(r.dev.channelValues[1], 1200);
    EXPECT_EQ(r.dev.channelIds[2], "");
    EXPECT_DOUBLE_EQ(r.dev.channelValues[2], 0);
    EXPECT_EQ(r.dev.denomCodes[2], "");
    EXPECT_EQ(r.dev.channelIds[3], "EUR00209Z");
    EXPECT_DOUBLE_EQ(r.dev.channelValues[3], 20);
    EXPECT_EQ(r.dev.channelCount, 3);
    EXPECT_EQ(r.dev.denomCodes[0], "EUR");
    EXPECT_EQ(r.dev.currencyCount, 1);
    EXPECT_EQ(r.dev.currencies[0], "EUR");
    EXPECT_EQ(r.b.cct.BillValidatorAddress, 3);
    // No plain bill id or country scaling request is sent once ids are encrypted.
    EXPECT_EQ(r.CountHeader(157) + r.CountHeader(156), 0u);
    EXPECT_EQ(r.dev.cmd.desEnabled, 1);
    EXPECT_EQ(r.dev.securityLevel, 1);
    EXPECT_EQ(r.dev.bnvKeyText, "ABCDEF");
    // The DES text stays that of value 0, not the DES500 setting, while the level and BNV text
    // come from value 500.
    EXPECT_EQ(r.dev.desKeyText, "133457799BBCDFF1") << "the key that deciphered the ids";
    const std::array<uint8_t, 6> probed = r.b.link.sent[0].bnvKey;
    // Requests 10 to 25 are the sixteen id requests, all sent under the probed BNV code.
    for (uint8_t n = 1; n <= 16; ++n) EXPECT_EQ(r.b.link.sent[9 + n].bnvKey, probed) << int{n};
}

// ---- Orvex devices --------------------------------------------------------

TEST(IdentifyOrvex, HopperReadsSecurityPinSetupOptionsAndMinimumPayout) {
    Rig r;
    r.AsOrvex();
    // OHENC is the Orvex security level; 1 turns DES on with the DKEY text, whose pairs are stored
    // last pair first.
    r.b.settings.Set("OHENC", "1");
    r.b.settings.Set("DKEY", "0011223344556677");
    // PKEY followed by the serial number holds the PIN; "12345678" is sent as 0x78, 0x56, 0x34,
    // 0x12.
    r.b.settings.Set("PKEY12345", "12345678");
    ASSERT_TRUE(r.Identify(6));

    // Each value in the setup reply gets a routing request and a value amount request, each
    // carrying that value as four little-endian bytes.
    const std::vector<std::pair<Bytes, std::string>> expected = {
        {{216}, "cc_REQUEST_DATA_STOREAGE"},
        {{218, 0x78, 0x56, 0x34, 0x12}, "cc_ENTER_PIN_NUMBER"},
        {{28}, "cc_GET_DEVICE_SETUP"},
        {{21, 0xF4, 0x01, 0, 0}, "cc_GET_ROUTING"},
        {{26, 0xF4, 0x01, 0, 0}, "cc_GET_VALUE_AMOUNT"},
        {{21, 0xE8, 0x03, 0, 0}, "cc_GET_ROUTING"},
        {{26, 0xE8, 0x03, 0, 0}, "cc_GET_VALUE_AMOUNT"},
        {{31}, "cc_GET_PAYOUT_OPTIONS"},
        {{25}, "cc_GET_MIN_PAYOUT"},
    };
    EXPECT_EQ(r.BranchRequests(), expected);

    EXPECT_FALSE(r.dev.multiCurrency);
    EXPECT_EQ(r.dev.securityLevel, 1);
    EXPECT_EQ(r.dev.cmd.desEnabled, 1);
    EXPECT_EQ(r.dev.desKeyText, "0011223344556677");
    const uint8_t key[8] = {0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    EXPECT_TRUE(std::equal(std::begin(key), std::end(key), std::begin(r.dev.cmd.desKey)));
    EXPECT_EQ(r.dev.inhibitMask, (std::array<uint8_t, 2>{255, 255}));
    EXPECT_EQ(r.dev.pinText, "12345678");
    EXPECT_EQ(r.dev.denomCount, 2);
    EXPECT_EQ(r.dev.payoutOptions1, 0x12);
    EXPECT_EQ(r.dev.payoutOptions2, 0x34);
    EXPECT_EQ(r.dev.currencyLimits[0].currency, "EUR");
    EXPECT_EQ(r.dev.currencyLimits[0].minPayout, 500);
    // An Orvex device records its table index and address in the Orvex list, not in the pay rows
    // or the config address.
    EXPECT_EQ(r.b.cct.OrvexAddress, 3);
    EXPECT_TRUE(r.b.cct.ConfigurableDevicePresent);
    EXPECT_EQ(r.b.cct.OrvexDeviceCount, 1);
    EXPECT_EQ(r.b.cct.OrvexDeviceIndex[0], 6);
    EXPECT_EQ(r.b.cct.PayRowCount, 0);
    EXPECT_EQ(r.b.cct.ConfigAddress, 0);
    EXPECT_TRUE(r.b.op.messages.empty());
}

TEST(IdentifyOrvex, MultiCurrencyNeedsCc2TheSettingAndRevision120) {
    // Multi-currency needs interface CC2, cct.SingleCurrency true and revision 120 or more. It
    // swaps the setup request 28 for 46 and the minimum payout request 25 for 41 with the
    // currency.
    struct Row {
        const char* name;
        std::optional<std::string> interface;
        bool singleCurrencySetting;
        Bytes comms;
        bool multi;
    } rows[] = {
        {"CC2, setting on, 120", "CC2", true, {1, 2, 0}, true},
        {"CC2, setting on, 200", "CC2", true, {2, 0, 0}, true},
        {"CC2, setting on, 119", "CC2", true, {1, 1, 9}, false},
        {"CC2, setting off, 120", "CC2", false, {1, 2, 0}, false},
        {"CC1, setting on, 120", "CC1", true, {1, 2, 0}, false},
        {"no interface reply, 120", std::nullopt, true, {1, 2, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.AsOrvex();
        r.id.interface = row.interface;
        r.id.comms = row.comms;
        r.b.cct.SingleCurrency = row.singleCurrencySetting;
        ASSERT_TRUE(r.Identify());
        EXPECT_EQ(r.dev.multiCurrency, row.multi);
        EXPECT_EQ(r.CountHeader(46), row.multi ? 1u : 0u);
        EXPECT_EQ(r.CountHeader(28), row.multi ? 0u : 1u);
        const SentPacket& last = r.b.link.sent.back();
        if (row.multi) {
            EXPECT_EQ(last.tx, (Bytes{41, 'E', 'U', 'R'}));
            EXPECT_EQ(last.commandName, "cc_MC_GET_MINIMUM_PAYOUT");
            // The {41} reply 0xE8 + 0x03 * 256 = 1000, unlike 500 from the single-currency
            // request.
            EXPECT_EQ(r.dev.currencyLimits[0].minPayout, 1000);
        } else {
            EXPECT_EQ(last.tx, Bytes{25});
            EXPECT_EQ(r.dev.currencyLimits[0].minPayout, 500);
        }
        EXPECT_EQ(r.dev.currencyLimits[0].currency, "EUR");
    }
}

TEST(IdentifyOrvex, SecurityLevelAndKeyFromTheSettings) {
    // Unset or unusable levels give 0 with DES off, and levels are not masked, so 16 stays 16. The
    // key text falls back to the Bench default. Product KV1 reads SECKV1 and DESKV1 instead of
    // OHENC and DKEY, defaulting to level 2.
    struct Row {
        const char* name;
        std::string product;
        std::map<std::string, std::string> settings;
        uint8_t level;
        uint8_t desEnabled;
        std::string keyText;
    } rows[] = {
        {"nothing stored", "OH1", {}, 0, 0, "0123456789ABCDEF"},
        {"level 0 with a key",
         "OH1",
         {{"OHENC", "0"}, {"DKEY", "FEDCBA9876543210"}},
         0,
         0,
         "FEDCBA9876543210"},
        {"level 3", "OH1", {{"OHENC", "3"}}, 3, 1, "0123456789ABCDEF"},
        {"level 16 is not masked", "OH1", {{"OHENC", "16"}}, 16, 1, "0123456789ABCDEF"},
        {"level beyond a byte", "OH1", {{"OHENC", "300"}}, 0, 0, "0123456789ABCDEF"},
        {"level not a number", "OH1", {{"OHENC", "two"}}, 0, 0, "0123456789ABCDEF"},
        {"KV1 defaults",
         "KV1",
         {{"OHENC", "0"}, {"DKEY", "FEDCBA9876543210"}},
         2,
         1,
         "0123456789ABCDEF"},
        {"KV1 keys",
         "KV1",
         {{"SECKV1", "0"}, {"DESKV1", "0011223344556677"}},
         0,
         0,
         "0011223344556677"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        r.AsOrvex();
        r.id.product = row.product;
        // Set stores each key under the Startup section of the product name.
        for (const auto& [key, value] : row.settings) r.b.settings.Set(key, value);
        ASSERT_TRUE(r.Identify());
        EXPECT_EQ(r.dev.securityLevel, row.level);
        EXPECT_EQ(r.dev.cmd.desEnabled, row.desEnabled);
        EXPECT_EQ(r.dev.desKeyText, row.keyText);
    }
}

TEST(IdentifyOrvex, PinOfTheSerialNumberGoesLastPairFirst) {
    // PIN text is read in pairs of hex digits placed last pair first; a short text fills from the
    // end ("123" gives 0, 0, 0x03, 0x12), and unset uses the Bench default "00000000".
    struct Row {
        std::optional<std::string> pin;
        Bytes request;
    } rows[] = {
        {std::nullopt, {218, 0, 0, 0, 0}}, // the installation's default
        {"12345678", {218, 0x78, 0x56, 0x34, 0x12}},
        {"a1b2c3d4", {218, 0xD4, 0xC3, 0xB2, 0xA1}},
        {"123", {218, 0, 0, 0x03, 0x12}}, // a pair reads up to its end
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pin.value_or("<unset>"));
        Rig r;
        r.AsOrvex();
        // 0x40 + 0xE2 * 256 + 0x01 * 65536 = 64 + 57856 + 65536 = 123456.
        r.id.serial = {0x40, 0xE2, 0x01}; // 123456
        // A decoy for the Rig's default serial, so only PKEY123456 can supply the PIN.
        r.b.settings.Set("PKEY12345", "FFFFFFFF");
        if (row.pin) r.b.settings.Set("PKEY123456", *row.pin);
        ASSERT_TRUE(r.Identify());
        // Index 10 follows the nine identity requests and the data storage request.
        EXPECT_EQ(r.b.link.sent[10].tx, row.request);
        EXPECT_EQ(r.dev.pinText, row.pin.value_or("00000000"));
    }
}

TEST(IdentifyOrvex, RefusedMinimumPayoutIsMinusOne) {
    Rig r;
    r.AsOrvex();
    // A NAK to the minimum payout request is not a failure; the limit is stored as -1.
    r.device.On({25}, NakReply());
    ASSERT_TRUE(r.Identify());
    EXPECT_EQ(r.dev.currencyLimits[0].minPayout, -1);
    EXPECT_EQ(r.dev.currencyLimits[0].currency, "EUR");
    EXPECT_TRUE(r.b.op.messages.empty());
}

TEST(IdentifyOrvex, PayoutSends153InsteadOfOptions) {
    Rig r;
    r.AsOrvex("ORVEX_PAYOUT");
    ASSERT_TRUE(r.Identify());
    // ORVEX_PAYOUT sends {153, 255} in place of the payout options request; minimum payout still
    // comes last.
    EXPECT_EQ(r.CountHeader(31), 0u);
    const auto requests = r.BranchRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].first, (Bytes{153, 255}));
    EXPECT_EQ(requests[requests.size() - 2].second, "153");
    EXPECT_EQ(requests.back().first, Bytes{25});
    EXPECT_EQ(r.b.cct.OrvexDeviceCount, 1);
}

TEST(IdentifyOrvex, DevicesAreListedInTableOrder) {
    Rig r;
    r.AsOrvex();
    ASSERT_TRUE(r.Identify(2));
    // A second device, at address 9, on the same bus and shared state.
    FakeDevice second;
    // Serving this device replaces the Rig's responder, so from here on only it answers; the
    // shared Cct keeps the first device's entries.
    second.On({245}, TextReply("ORVEX_PAYOUT"))
        .OnHeader(246, TextReply("x"))
        .OnHeader(4, DataReply({1, 1, 9}))
        .OnHeader(244, TextReply("OP1"))
        .OnHeader(169, DataReply({0}))
        .OnHeader(241, TextReply("1"))
        .OnHeader(192, TextReply("1"))
        .OnHeader(242, DataReply({1, 0, 0}))
        .OnHeader(255, TextReply("CC2"))
        .OnHeader(216, DataReply({}))
        .OnHeader(218, DataReply({}))
        .On({28}, DataReply({'G', 'B', 'P', 0}))
        .On({153, 255}, DataReply({}))
        .On({25}, DataReply({1}));
    second.Serve(r.b.link);
    DeviceRecord dev;
    dev.address = 9;
    dev.cmd.destAddress = 9;
    ASSERT_TRUE(IdentifyDevice(r.b.cct, dev, 5));
    // The Orvex list keeps identification order with each device's table index, while OrvexAddress
    // holds the last device identified.
    EXPECT_EQ(r.b.cct.OrvexDeviceCount, 2);
    EXPECT_EQ(r.b.cct.OrvexDeviceIndex[0], 2);
    EXPECT_EQ(r.b.cct.OrvexDeviceIndex[1], 5);
    EXPECT_EQ(r.b.cct.OrvexAddress, 9);
    EXPECT_EQ(r.b.cct.PayRowCount, 0);
}

TEST(Identify, ListsHoldTwentyOneDevices) {
    for (const char* kind : {"Payout", "ORVEX_HOPPER"}) {
        SCOPED_TRACE(kind);
        Rig r;
        if (std::string(kind) == "Payout")
            r.AsHopper();
        else
            r.AsOrvex();
        // 22 devices are identified, one more than the lists hold; the 22nd still succeeds without
        // a box, but it is not listed.
        for (int16_t index = 0; index < 22; ++index) {
            // A fresh record each time, so no field from the previous device carries over.
            r.dev = DeviceRecord{};
            r.dev.address = 3;
            r.dev.cmd.destAddress = 3;
            ASSERT_TRUE(r.Identify(index)) << "device " << index;
        }
        const auto& cct = r.b.cct;
        const bool hopper = std::string(kind) == "Payout";
        EXPECT_EQ(hopper ? cct.PayRowCount : cct.OrvexDeviceCount, 21);
        const auto& list = hopper ? cct.PayRowDevice : cct.OrvexDeviceIndex;
        for (int16_t i = 0; i < 21; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)], i);
        EXPECT_TRUE(r.b.op.messages.empty());
    }
}

} // namespace
} // namespace tellaro::test
