// An Orvex device's status list, payout security and stock, checked against
// the console's own command layer: its status decoder reads what the device
// writes, and its payout commands, handed to the device in-process, are what
// the device must accept.
#include "sim/bus_file/bus_file.h"
#include "sim/bus_file/orvex_keys.h"
#include "sim/devices/device.h"
#include "sim/devices/orvex_config.h"
#include "sim/devices/orvex_control.h"
#include "sim/devices/orvex_status.h"
#include "sim/devices/orvex_stock.h"

#include "cctalk/command_bytes.h"
#include "cctalk/device_commands.h"
#include "cctalk/orvex_status.h"
#include "cctalk/payout.h"
#include "tests/cctalk/fakes.h"
#include "tests/cctalk/real_ciphers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using ccsim::orvex::Amount;
using ccsim::orvex::Layout;
using ccsim::orvex::Refusal;
using ccsim::orvex::StatusEntry;
namespace test = tellaro::test;

// The bytes of the string, with no terminator.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Takes a by value, appends b to that copy and returns it.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two amounts. The first field is the value the status carries and the second is the part total
// used by part-amount codes: 150 of 250 EUR and 25 of 50 GBP.
const std::vector<Amount> kTwoCurrencies{{150, 250, "EUR"}, {25, 50, "GBP"}};

// Each code has one layout. Single-currency forms carry the first amount as four bytes, low byte
// first; multi-currency forms add a count and the currency text. Code 21 shows the byte order:
// 0x01020304 becomes 4 3 2 1. In multi form, code 13 takes the currency passed in, USD here, when
// its amount names none. Codes above 53 carry no data.
TEST(OrvexStatusList, LaysOutEachKindOfDataInBothCurrencyModes) {
    const struct {
        const char* name;
        StatusEntry entry;
        Bytes single;
        Bytes multi;
    } rows[] = {
        {"no data", {0, {}, 0}, {0}, {0}},
        {"amounts: the single form has room for the first only",
         {2, kTwoCurrencies, 0},
         {2, 150, 0, 0, 0},
         Concat({2, 2, 150, 0, 0, 0}, Concat(Text("EUR"), Concat({25, 0, 0, 0}, Text("GBP"))))},
        {"no amounts", {2, {}, 0}, {2, 0, 0, 0, 0}, {2, 0}},
        {"part amounts",
         {10, {{100, 250, "EUR"}}, 0},
         {10, 100, 0, 0, 0, 250, 0, 0, 0},
         Concat({10, 1, 100, 0, 0, 0, 250, 0, 0, 0}, Text("EUR"))},
        {"value in the first denomination's currency",
         {13, {{500, 0, ""}}, 0},
         {13, 0xF4, 0x01, 0, 0},
         Concat({13, 0xF4, 0x01, 0, 0}, Text("USD"))},
        {"a value of four bytes",
         {21, {{0x01020304, 0, "EUR"}}, 0},
         {21, 4, 3, 2, 1},
         Concat({21, 4, 3, 2, 1}, Text("EUR"))},
        {"a byte", {33, kTwoCurrencies, 5}, {33, 5}, {33, 5}},
        {"a code above 53 carries nothing", {60, kTwoCurrencies, 5}, {60}, {60}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // StatusList takes a range of entries; a one-entry array tests each layout on its own.
        const StatusEntry one[] = {row.entry};
        EXPECT_EQ(ccsim::orvex::StatusList(one, false, "USD"), row.single);
        EXPECT_EQ(ccsim::orvex::StatusList(one, true, "USD"), row.multi);
    }
}

// What the console's decoder makes of one status list.
struct Decoded {
    std::string label;
    std::vector<test::EventEntry> entries;
};

// Runs the console's status walk on one list: it copies the bytes into dev.statusBytes, which must
// hold the whole list, sets statusLength, and returns the label text and the box entries. Any
// request the walk sends fails the test, since decoding alone must not ask the device anything.
Decoded DecodeWithTheConsole(const Bytes& list, bool multiCurrency) {
    test::Bench bench;
    tellaro::DeviceRecord dev;
    auto box = std::make_shared<test::RecordingBox>();
    auto label = std::make_shared<test::RecordingLabel>();
    dev.kind = "ORVEX_PAYOUT";
    dev.multiCurrency = multiCurrency;
    dev.eventBox = box;
    dev.eventLabel = label;
    std::copy(list.begin(), list.end(), dev.statusBytes.begin());
    dev.statusLength = static_cast<uint8_t>(list.size());
    tellaro::ProcessOrvexStatus(bench.cct, dev);
    EXPECT_TRUE(bench.link.sent.empty()) << "the walk sent a request";
    return {label->shown, box->entries()};
}

// The text the console shows for the test amounts in each layout.
std::string AmountText(Layout layout, bool multi) {
    switch (layout) {
    case Layout::Value: return multi ? "EUR1.50 " : "1.50";
    case Layout::Amounts: return multi ? "EUR1.50 GBP0.25 " : "1.50";
    case Layout::PartAmounts:
        return multi ? "EUR1.50 of EUR2.50GBP0.25 of GBP0.50" : "1.50 of 2.50";
    default: return {};
    }
}

// Every code, followed by DISABLED: the console must take exactly the
// code's data (a misread turns data bytes into codes: zeros into IDLE, a
// count into DISPENSED) and show the amounts it carries.
TEST(OrvexStatusList, EveryCodeReadsBackThroughTheConsolesDecoder) {
    // The three byte-layout codes, each with the label the console shows for the byte 5.
    const std::map<uint8_t, std::string> byteTexts{
        {33, "LID OPENED 5"}, {34, "LID CLOSED 5"}, {36, "UNIT NOT INITIALISED"}};
    for (bool multi : {false, true}) {
        // Every code from 0 to code::Last is tried in both currency modes, each followed by a
        // Disabled entry.
        for (int c = 0; c <= ccsim::orvex::code::Last; ++c) {
            const auto code = static_cast<uint8_t>(c);
            SCOPED_TRACE((multi ? "multi-currency code " : "single-currency code ") +
                         std::to_string(c));
            const StatusEntry entries[] = {{code, kTwoCurrencies, 5},
                                           {ccsim::orvex::code::Disabled, {}, 0}};
            const Decoded d =
                DecodeWithTheConsole(ccsim::orvex::StatusList(entries, multi, "EUR"), multi);
            EXPECT_TRUE(d.label.ends_with("DISABLED ")) << d.label;
            if (code != ccsim::orvex::code::Idle) {
                EXPECT_EQ(d.label.find("IDLE "), std::string::npos) << d.label;
            }
            // A code adds at most one box entry. The label and any entries are joined with | so
            // that one search covers both.
            EXPECT_LE(d.entries.size(), 1u);
            std::string seen = d.label;
            for (const auto& e : d.entries) {
                seen += "|" + e.title + "|" + e.text;
            }
            const Layout layout = ccsim::orvex::LayoutOf(code);
            // Byte-layout codes must show their text from byteTexts, and at() throws if such a
            // code is missing from it. Other layouts are matched against AmountText.
            const std::string expected =
                layout == Layout::Byte ? byteTexts.at(code) : AmountText(layout, multi);
            EXPECT_NE(seen.find(expected), std::string::npos) << seen;
        }
    }
}

// Entry text is the code followed by colon-separated data shaped by the code's layout. Code 2
// takes amounts, each optionally followed by a currency. Code 10 takes an amount and a part, with
// an optional currency. Code 13 takes exactly a value and a currency, code 33 one byte up to 255,
// and code 19 nothing. Codes past 53, such as 200, parse bare, while 256 is no code at all.
TEST(OrvexStatusList, EntriesOfTheBusFileTakeTheDataOfTheirCode) {
    const struct {
        const char* text;
        std::optional<StatusEntry> expected;
    } rows[] = {
        {"19", StatusEntry{19, {}, 0}},
        {"2:150", StatusEntry{2, {{150, 0, ""}}, 0}},
        {"2:100:EUR:50:GBP", StatusEntry{2, {{100, 0, "EUR"}, {50, 0, "GBP"}}, 0}},
        {"2", StatusEntry{2, {}, 0}},
        {"10:100:250:EUR:5:7", StatusEntry{10, {{100, 250, "EUR"}, {5, 7, ""}}, 0}},
        {"13:500:EUR", StatusEntry{13, {{500, 0, "EUR"}}, 0}},
        {"33:5", StatusEntry{33, {}, 5}},
        {"200", StatusEntry{200, {}, 0}},
        {"19:1", std::nullopt},
        {"33", std::nullopt},
        {"33:300", std::nullopt},
        {"13", std::nullopt},
        {"13:1:2", std::nullopt},
        {"10:100", std::nullopt},
        {"10:100:EUR:250", std::nullopt},
        {"2:EUR", std::nullopt},
        {"2:100:EUR:GBP", std::nullopt},
        {"256", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        EXPECT_EQ(ccsim::ParseStatusEntry(row.text, error), row.expected) << error;
    }
}

// A key that two kinds share writes each kind's own data; a key no entry
// gives the kind is refused.
TEST(OrvexBusFile, KeysApplyToTheKindsThatHaveThem) {
    // Rows without an error must parse; the others must fail with a message that starts as given.
    // security takes none, level1, the ZTR levels shown and des, but not ztr13. It applies to
    // Orvex devices and to kind Payout, not to a coin acceptor.
    const struct {
        const char* name;
        std::string section;
        std::optional<std::string> error; // the start of the message
    } rows[] = {
        {"security and DES key of an Orvex device",
         "kind = ORVEX_PAYOUT\naddress = 6\nsecurity = des\ndes_key = 0123456789ABCDEF\n",
         std::nullopt},
        {"the same keys of a hopper",
         "kind = Payout\naddress = 3\nsecurity = ztr12\n"
         "des_key = 0123456789ABCDEF\n",
         std::nullopt},
        {"interfaces of a payout", "kind = ORVEX_PAYOUT\naddress = 6\ninterfaces = CCT CC2\n",
         std::nullopt},
        {"a level no device has", "kind = ORVEX_PAYOUT\naddress = 6\nsecurity = ztr13\n",
         "line 4: security needs none, level1"},
        {"security of a coin acceptor", "kind = Coin Acceptor\naddress = 2\nsecurity = des\n",
         "line 4: 'security' does not apply to kind Coin Acceptor"},
        {"a channel table of a payout",
         "kind = ORVEX_PAYOUT\naddress = 6\nchannels = EU:100:0:3:1\n",
         "line 4: 'channels' does not apply to kind ORVEX_PAYOUT"},
        {"a status entry of the wrong layout", "kind = ORVEX_HOPPER\naddress = 4\nstatus = 19 33\n",
         "line 4: status code 33 does not take the data of '33'"},
        {"an unknown payout fault", "kind = ORVEX_HOPPER\naddress = 4\npayout_fault = wet\n",
         "line 4: payout_fault needs lid_open"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        const auto bus = ccsim::ParseBusText("[device]\n" + row.section, error);
        if (!row.error) {
            EXPECT_TRUE(bus) << error;
            continue;
        }
        EXPECT_FALSE(bus);
        EXPECT_TRUE(error.starts_with(*row.error)) << error;
    }
    // A parsed level1 section keeps the bytes of the des_key text in desKey, last first.
    std::string error;
    const auto bus = ccsim::ParseBusText("[device]\nkind = ORVEX_PAYOUT\naddress = 6\ndes_key = "
                                         "0123456789ABCDEF\nsecurity = level1\n",
                                         error);
    ASSERT_TRUE(bus) << error;
    const ccsim::OrvexData& orvex = bus->devices.at(0).orvex;
    EXPECT_EQ(orvex.desKey,
              (std::array<uint8_t, 8>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    EXPECT_EQ(orvex.security, ccsim::PayoutSecurity::Level1);
}

// ---- the console's payout commands, handed to a device in-process ----

std::unique_ptr<ccsim::Device> MakeDevice(const std::string& section) {
    std::string error;
    const auto bus = ccsim::ParseBusText("[device]\n" + section, error);
    EXPECT_TRUE(bus && bus->devices.size() == 1) << error;
    return bus ? std::make_unique<ccsim::Device>(bus->devices.at(0)) : nullptr;
}

// The console's command layer whose link hands every packet to one
// simulated device; `spoil` may change a packet on its way.
class HostAndDevice {
public:
    // The device is an Orvex payout at address 6 with serial 610006 and payout denominations of
    // 500 and 1000 EUR, plus the caller's keys. The host record mirrors it with the same address,
    // serial, DES key and denominations, and takes the caller's security level.
    HostAndDevice(const std::string& section, uint8_t level)
        : device_(MakeDevice("kind = ORVEX_PAYOUT\naddress = 6\nserial = 610006\n"
                             "denominations = 500:EUR:payout:40 1000:EUR:payout:30\n" +
                             section)) {
        // The cipher and DES libraries are set before any command is sent, so the console can
        // build the ZTR and DES forms.
        bench.cct.env.ciphers = &ciphers_;
        bench.cct.env.des = &des_;
        // Every packet the console sends is answered by the device through Forward.
        bench.link.responder = [this](const test::SentPacket& s) { return Forward(s); };
        dev.kind = "ORVEX_PAYOUT";
        dev.address = 6;
        dev.cmd.destAddress = 6;
        dev.securityLevel = level;
        dev.serialBytes = {0xD6, 0x4E, 0x09}; // 610006, lowest byte first
        tellaro::DesKeyFromText("0123456789ABCDEF", dev.cmd.desKey);
        dev.denomCount = 2;
        dev.denomValues = {500, 1000};
        dev.denomCodes = {"EUR", "EUR"};
        // One piece of each denomination for the by-denomination commands; payoutValue 1500 is one
        // 500 plus one 1000.
        dev.payCounts = {1, 1};
        dev.payCountTotal = 2;
        // Not all 0: the payload [0] has the check byte 0, which DES leaves
        // the same under any key.
        dev.floatCounts = {0, 1};
        dev.payoutValue = 1500;
        dev.floatValue = 500;
    }

    // dynamic_cast on a reference throws std::bad_cast if the device's model is not an
    // OrvexControl.
    ccsim::OrvexControl& Control() { return dynamic_cast<ccsim::OrvexControl&>(device_->Model()); }

    // The reply to the last command: refused with this reason, or accepted.
    std::optional<uint8_t> Refusal() const {
        // On a NAK the refusal reason is the first received data byte; otherwise the result is
        // nullopt.
        return dev.cmd.nakReceived != 0 ? std::optional(dev.cmd.rxData[0]) : std::nullopt;
    }

    test::Bench bench;
    tellaro::DeviceRecord dev;
    std::function<void(Bytes&)> spoil; // the packets after the cipher key

private:
    // Works on a copy of the sent bytes and spoils it unless its header is 160 or 161. It then
    // splits the header and data into a braxel::Packet for the device. A device that does not
    // answer yields no reply on the link. The packet must hold at least its header byte.
    std::optional<test::ScriptedReply> Forward(const test::SentPacket& s) {
        Bytes tx = s.tx;
        if (spoil && tx[0] != 160 && tx[0] != 161) {
            spoil(tx);
        }
        braxel::Packet packet;
        packet.dest = s.destAddress;
        packet.header = tx[0];
        packet.data.assign(tx.begin() + 1, tx.end());
        const auto reply = device_->Answer(packet);
        if (!reply) {
            return std::nullopt;
        }
        return test::ScriptedReply{tellaro::kReplyReceived, reply->header, reply->data};
    }

    test::FennickCipherLibrary ciphers_;
    test::ZindelDesLibrary des_;
    std::unique_ptr<ccsim::Device> device_;
};

using Command = bool (*)(tellaro::Cct&, tellaro::DeviceRecord&);
// The four console commands each security row is tried with. PayByDenomination takes 0 to pay and
// 1 to float.
const struct {
    const char* name;
    Command send;
} kCommands[] = {
    {"pay a value", tellaro::PayoutAmount},
    {"float", tellaro::FloatAmount},
    {"pay by denomination",
     [](tellaro::Cct& cct, tellaro::DeviceRecord& dev) {
         return tellaro::PayByDenomination(cct, dev, 0);
     }},
    {"float by denomination",
     [](tellaro::Cct& cct, tellaro::DeviceRecord& dev) {
         return tellaro::PayByDenomination(cct, dev, 1);
     }},
};

// Flips the low bit of one byte; at() throws std::out_of_range past the end.
void FlipByte(Bytes& tx, std::size_t at) { tx.at(at) = static_cast<uint8_t>(tx.at(at) ^ 0x01); }

// Each row builds a fresh rig for each command, so no cipher key or payout carries from one run to
// the next. An accepted command gets the single byte 1; a refused one gets reason 8.
TEST(OrvexPayoutSecurity, TheDeviceTakesOnlyTheFormOfItsOwnLevel) {
    namespace lv = tellaro::level;
    const auto none = std::function<void(Bytes&)>();
    const struct {
        const char* name;
        const char* security; // the device's
        uint8_t hostLevel;
        std::function<void(Bytes&)> spoil;
        const char* hostDesKey;
        bool accepted;
    } rows[] = {
        {"plain", "none", lv::None, none, nullptr, true},
        {"a serial number where none is asked", "none", lv::Level1, none, nullptr, false},
        {"serial number", "level1", lv::Level1, none, nullptr, true},
        {"another serial number", "level1", lv::Level1, [](Bytes& t) { FlipByte(t, 2); }, nullptr,
         false},
        {"plain to a level 1 device", "level1", lv::None, none, nullptr, false},
        {"ZTR 1-1", "ztr11", lv::Ztr11, none, nullptr, true},
        {"ZTR 1-2", "ztr12", lv::Ztr12, none, nullptr, true},
        {"ZTR 1-2 bytes to a ZTR 1-1 device", "ztr11", lv::Ztr12, none, nullptr, false},
        {"ZTR 1-1 bytes to a ZTR 1-2 device", "ztr12", lv::Ztr11, none, nullptr, false},
        {"a security byte changed", "ztr11", lv::Ztr11, [](Bytes& t) { FlipByte(t, 4); }, nullptr,
         false},
        {"the payload changed after securing", "ztr12", lv::Ztr12,
         [](Bytes& t) { FlipByte(t, t.size() - 1); }, nullptr, false},
        {"serial number to a ZTR device", "ztr11", lv::Level1, none, nullptr, false},
        {"DES", "des", lv::Des, none, nullptr, true},
        {"DES under another key", "des", lv::Des, none, "1123456789ABCDEF", false},
        {"DES with the payload changed", "des", lv::Des,
         [](Bytes& t) { FlipByte(t, t.size() - 1); }, nullptr, false},
        {"ZTR 1-1 bytes to a DES device", "des", lv::Ztr11, none, nullptr, false},
    };
    for (const auto& row : rows) {
        for (const auto& command : kCommands) {
            SCOPED_TRACE(std::string(row.name) + ", " + command.name);
            HostAndDevice rig(std::string("security = ") + row.security +
                                  "\ndes_key = 0123456789ABCDEF\n",
                              row.hostLevel);
            // Only the host's key changes here, after the rig has set both keys from the same
            // text.
            if (row.hostDesKey != nullptr) {
                tellaro::DesKeyFromText(row.hostDesKey, rig.dev.cmd.desKey);
            }
            rig.spoil = row.spoil;
            // The command must complete in refused rows too, so acceptance is judged from Refusal
            // and the reply bytes.
            ASSERT_TRUE(command.send(rig.bench.cct, rig.dev));
            if (row.accepted) {
                EXPECT_EQ(rig.Refusal(), std::nullopt);
                EXPECT_EQ(rig.dev.cmd.rxLength, 1);
                EXPECT_EQ(rig.dev.cmd.rxData[0], 1) << "the first event number";
            } else {
                EXPECT_EQ(rig.Refusal(), uint8_t{8});
            }
        }
    }
}

TEST(OrvexPayoutSecurity, ACipherKeyServesOneCommandOnly) {
    const std::pair<const char*, uint8_t> levels[] = {{"ztr11", tellaro::level::Ztr11},
                                                      {"ztr12", tellaro::level::Ztr12},
                                                      {"des", tellaro::level::Des}};
    for (const auto& [security, level] : levels) {
        SCOPED_TRACE(security);
        HostAndDevice rig(std::string("security = ") + security + "\ndes_key = 0123456789ABCDEF\n",
                          level);
        ASSERT_TRUE(tellaro::PayoutAmount(rig.bench.cct, rig.dev));
        EXPECT_EQ(rig.Refusal(), std::nullopt);
        // The same command again, without a fresh key.
        const Bytes sent = rig.bench.link.sent.back().tx;
        const tellaro::CommandCode again{sent[0], "again"};
        ASSERT_TRUE(tellaro::Request(rig.bench.cct, rig.dev, again,
                                     std::span<const uint8_t>(sent).subspan(1)));
        EXPECT_EQ(rig.Refusal(), uint8_t{8});
    }
}

// Each refusal reason, at level None, for a payout of a value.
TEST(OrvexPayouts, AreRefusedWithTheReasonThatStopsThem) {
    using Prepare = std::function<void(HostAndDevice&)>;
    // At level None, with the rig's 500 and 1000 EUR pieces: no combination makes 1250, 0 is
    // nothing to pay, RefusePayouts forces reasons 5 to 7, and a host security level of 1 sends
    // the form of another level.
    const struct {
        const char* name;
        int32_t value;
        Prepare prepare;
        uint8_t reason;
    } rows[] = {
        {"more than the stock holds", 50001, nullptr, 1},
        {"an amount no pieces make", 1250, nullptr, 2},
        {"nothing to pay", 0, nullptr, 2},
        {"a payout under way", 500,
         [](HostAndDevice& r) { ASSERT_TRUE(tellaro::PayoutAmount(r.bench.cct, r.dev)); }, 3},
        {"inhibited", 500,
         [](HostAndDevice& r) { ASSERT_TRUE(tellaro::SetDeviceInhibit(r.bench.cct, r.dev, 1)); },
         4},
        {"lid open", 500, [](HostAndDevice& r) { r.Control().RefusePayouts(5); }, 5},
        {"jammed", 500, [](HostAndDevice& r) { r.Control().RefusePayouts(6); }, 6},
        {"calibration error", 500, [](HostAndDevice& r) { r.Control().RefusePayouts(7); }, 7},
        {"the form of another level", 500, [](HostAndDevice& r) { r.dev.securityLevel = 1; }, 8},
    };
    // The earlier payout in the under-way row uses the rig's payoutValue of 1500, because prepare
    // runs before the row's value is set.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HostAndDevice rig("", tellaro::level::None);
        if (row.prepare) {
            row.prepare(rig);
        }
        rig.dev.payoutValue = row.value;
        ASSERT_TRUE(tellaro::PayoutAmount(rig.bench.cct, rig.dev));
        EXPECT_EQ(rig.Refusal(), row.reason);
    }
}

// Status code 36 with 7: the console asks for the recalibration, and the
// device answers the request.
TEST(OrvexStatusList, ARequiredRecalibrationIsAskedForAndAnswered) {
    // Status code 36 with byte 7: the walk sends exactly one packet, the single byte 34. It gets a
    // plain acknowledgement with no data and no NAK, shows no operator message and adds one RECAL
    // REQUIRED entry.
    HostAndDevice rig("", tellaro::level::None);
    auto box = std::make_shared<test::RecordingBox>();
    rig.dev.eventBox = box;
    rig.dev.eventLabel = std::make_shared<test::RecordingLabel>();
    rig.dev.statusBytes[0] = 36;
    rig.dev.statusBytes[1] = 7;
    rig.dev.statusLength = 2;
    tellaro::ProcessOrvexStatus(rig.bench.cct, rig.dev);
    ASSERT_EQ(rig.bench.link.sent.size(), 1u);
    EXPECT_EQ(rig.bench.link.sent[0].tx, Bytes{34});
    EXPECT_TRUE(rig.bench.op.messages.empty()) << rig.bench.op.messages.front().text;
    EXPECT_EQ(rig.dev.cmd.nakReceived, 0);
    EXPECT_EQ(rig.dev.cmd.rxLength, 0) << "a plain acknowledgement";
    ASSERT_EQ(box->entries().size(), 1u);
    EXPECT_EQ(box->entries()[0].title, "RECAL REQUIRED");
}

// ---- which pieces a payout or float takes ----

using Pairs = std::vector<std::pair<std::size_t, uint32_t>>;

// The plan as (denomination index, count) pairs, in plan order, for comparison with the rows.
Pairs PairsOf(const ccsim::orvex::Planned& p) {
    Pairs out;
    for (const auto& pieces : p.plan) {
        out.emplace_back(pieces.denomination, pieces.count);
    }
    return out;
}

// Denomination fields as used here: value, currency, a third field where 1 marks the cashbox, and
// the stock level. The EUR pieces that pay add up to 2×1000 + 3×500 + 5×200 = 4500.
const std::vector<ccsim::Denomination> kStock{
    {1000, "EUR", 0, 2},          // 0
    {500, "EUR", 0, 3},           // 1
    {200, "EUR", 0, 5},           // 2
    {100, "EUR", 1, 10},          // 3: to the cashbox, pays nothing
    {500, "GBP", 0, 4},           // 4
    {50, "EUR", 0, std::nullopt}, // 5: level unknown, pays nothing
};

// For 600, a 500 would leave 100, which only the cashbox piece has, so three 200s pay it. For 50,
// only the piece of unknown level matches, giving NotExactAmount. PlanFloat with 0 and 1000 takes
// 2×1000 and 3×500, leaving 5×200 = 1000. With 300 instead of 400, those 200s cannot pay 300. A
// float of 5000 exceeds the 4500 that pays.
TEST(OrvexStock, PlansTakeExactlyWhatIsAskedFromWhatCanPay) {
    using namespace ccsim::orvex;
    using Plan = std::function<ccsim::orvex::Planned()>;
    const std::vector<DenominationCount> noCounts;
    const struct {
        const char* name;
        Plan plan;
        Pairs pieces;
        std::optional<Refusal> refusal;
    } rows[] = {
        {"larger pieces first",
         [] { return PlanPayout(kStock, "EUR", 1500); },
         {{0, 1}, {1, 1}},
         std::nullopt},
        {"smaller pieces where the larger leave a rest",
         [] { return PlanPayout(kStock, "EUR", 600); },
         {{2, 3}},
         std::nullopt},
        {"everything that pays",
         [] { return PlanPayout(kStock, "EUR", 4500); },
         {{0, 2}, {1, 3}, {2, 5}},
         std::nullopt},
        {"beyond the paying stock",
         [] { return PlanPayout(kStock, "EUR", 4600); },
         {},
         Refusal::LevelNotSufficient},
        {"no exact combination",
         [] { return PlanPayout(kStock, "EUR", 50); },
         {},
         Refusal::NotExactAmount},
        {"the currency asked",
         [] { return PlanPayout(kStock, "GBP", 1500); },
         {{4, 3}},
         std::nullopt},
        {"float: above the value kept",
         [] { return PlanFloat(kStock, "EUR", 0, 1000); },
         {{0, 2}, {1, 3}},
         std::nullopt},
        {"float keeping the minimum payout payable",
         [] { return PlanFloat(kStock, "EUR", 400, 1000); },
         {{0, 2}, {1, 3}},
         std::nullopt},
        {"float leaving the minimum payout unpayable",
         [] { return PlanFloat(kStock, "EUR", 300, 1000); },
         {},
         Refusal::NotExactAmount},
        {"float above the stock",
         [] { return PlanFloat(kStock, "EUR", 0, 5000); },
         {},
         Refusal::LevelNotSufficient},
        {"by denomination",
         [] {
             // Two 500s and one 200 come from indexes 1 and 2.
             const DenominationCount c[] = {{500, "EUR", 2}, {200, "EUR", 1}};
             return PlanPayByDenomination(kStock, c);
         },
         {{1, 2}, {2, 1}},
         std::nullopt},
        {"by denomination beyond its level",
         [] {
             // The same denomination named twice adds up: 4 pieces of 500 against the 3 held.
             const DenominationCount c[] = {{500, "EUR", 2}, {500, "EUR", 2}};
             return PlanPayByDenomination(kStock, c);
         },
         {},
         Refusal::LevelNotSufficient},
        {"by denomination from the cashbox",
         [] {
             // The 100 piece sits in the cashbox, so it cannot be paid by denomination.
             const DenominationCount c[] = {{100, "EUR", 1}};
             return PlanPayByDenomination(kStock, c);
         },
         {},
         Refusal::LevelNotSufficient},
        {"by an unknown denomination",
         [] {
             // No 300 piece exists, which gives NotExactAmount rather than LevelNotSufficient.
             const DenominationCount c[] = {{300, "EUR", 1}};
             return PlanPayByDenomination(kStock, c);
         },
         {},
         Refusal::NotExactAmount},
        {"float by denomination: all of one currency when none is named",
         [&] { return PlanFloatByDenomination(kStock, noCounts, "EUR"); },
         {{0, 2}, {1, 3}, {2, 5}},
         std::nullopt},
        {"float by denomination: every currency",
         [&] { return PlanFloatByDenomination(kStock, noCounts, ""); },
         {{0, 2}, {1, 3}, {2, 5}, {4, 4}},
         std::nullopt},
        {"float by denomination keeping the counts named",
         [] {
             // Keeping one 500 and five 200s floats both 1000s and two of the three 500s.
             const DenominationCount c[] = {{500, "EUR", 1}, {200, "EUR", 5}};
             return PlanFloatByDenomination(kStock, c, "EUR");
         },
         {{0, 2}, {1, 2}},
         std::nullopt},
        {"float by denomination keeping more than there is",
         [] {
             // Keeping four 500s when only three are held is refused.
             const DenominationCount c[] = {{500, "EUR", 4}};
             return PlanFloatByDenomination(kStock, c, "EUR");
         },
         {},
         Refusal::LevelNotSufficient},
        {"empty: every piece held, cashbox ones too",
         [] { return PlanEmpty(kStock); },
         {{0, 2}, {1, 3}, {2, 5}, {3, 10}, {4, 4}},
         std::nullopt},
    };
    // PlanEmpty in the last row takes every piece of known level, the cashbox ones included, but
    // not index 5, whose level is unknown. A refused plan has no pieces.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto planned = row.plan();
        EXPECT_EQ(planned.refusal, row.refusal);
        EXPECT_EQ(PairsOf(planned), row.pieces);
    }
}

TEST(OrvexStock, AMoveTakesItsPiecesOverSeveralSteps) {
    // A payout of 2×1000 and 3×500 EUR plus one 500 GBP, so Moved starts at 0 of 3500 EUR and 0 of
    // 500 GBP.
    auto stock = kStock;
    ccsim::orvex::Move move(ccsim::orvex::Move::Kind::Payout, {{0, 2}, {1, 3}, {4, 1}}, stock);
    const std::vector<Amount> planned{{0, 3500, "EUR"}, {0, 500, "GBP"}};
    EXPECT_EQ(move.Moved(), planned);

    // Three pieces move: both 1000s and one 500, giving 2500 EUR. The levels at index 0 and 1 fall
    // to 0 and 2.
    ASSERT_TRUE(move.Step(stock, 3));
    EXPECT_EQ(move.Moved(), (std::vector<Amount>{{2500, 3500, "EUR"}, {0, 500, "GBP"}}));
    EXPECT_EQ(move.PiecesLeft(), 3u);
    EXPECT_EQ(stock[0].level, 0);
    EXPECT_EQ(stock[1].level, 2);

    stock[1].level = 1; // set lower meanwhile: the missing piece stays unpaid
    // A ten-piece step finishes the move. Only one of the two remaining 500 EUR pieces is there to
    // take, so 3000 of 3500 is paid, the GBP piece moves, and index 4 falls from 4 to 3. With no
    // pieces left, Step returns false.
    ASSERT_TRUE(move.Step(stock, 10));
    EXPECT_EQ(move.Moved(), (std::vector<Amount>{{3000, 3500, "EUR"}, {500, 500, "GBP"}}));
    EXPECT_EQ(move.PiecesLeft(), 0u);
    EXPECT_EQ(stock[1].level, 0);
    EXPECT_EQ(stock[4].level, 3);
    EXPECT_FALSE(move.Step(stock, 10));
}

TEST(OrvexConfig, WrittenBlocksAreTakenByTheirShape) {
    using ccsim::orvex::ConfigBlocks;
    using ccsim::orvex::ConfigLayout;
    // Two EU channels of 100 and 200, each with three byte fields. A written table must name the
    // same channel count and gives its fields column by column. So {2, 1,0, 7,8, 0x40,0x10} sets
    // the fields to 1, 7, 0x40 for the first channel and 0, 8, 0x10 for the second. Reads show
    // each channel as its name, four value bytes low first, and its three fields.
    const ConfigBlocks twoChannels{
        ConfigLayout::Channels, {{"EU", 100, 0, 3, 1}, {"EU", 200, 1, 4, 0x44}}, {}, {}};
    const struct {
        const char* name;
        ConfigLayout read;
        Bytes written;
        bool taken;
        Bytes readBack; // the first bytes of the read after it
    } rows[] = {
        {"channel table",
         ConfigLayout::Channels,
         {2, 1, 0, 7, 8, 0x40, 0x10},
         true,
         {2, 'E', 'U', 100, 0, 0, 0, 1, 7, 0x40, 'E', 'U', 200, 0, 0, 0, 0, 8, 0x10}},
        {"channel table of another size",
         ConfigLayout::Channels,
         {1, 1, 7, 0x40},
         false,
         {2, 'E', 'U', 100, 0, 0, 0, 0, 3, 1}},
        {"options block", ConfigLayout::Options, Concat({9}, Bytes(63, 7)), true,
         Concat({9}, Bytes(63, 7))},
        {"Kavel options, read back as stored", ConfigLayout::Kavel,
         Concat({0, 3, 0xF4, 0x01, 7, 0x44}, Bytes(26, 0)), true,
         Concat({252, 3, 0xF4, 0x01, 7, 0x44}, Bytes(26, 0))},
        {"Kavel options to a device without them", ConfigLayout::Options,
         Concat({0, 3, 0xF4, 0x01, 7, 0x44}, Bytes(26, 0)), false, Bytes(64, 0)},
    };
    // Checks both WriteConfig's result and the ReadConfig that follows. A refused write leaves the
    // read as it was: the first channel keeps 0, 3, 1, and a device reading the Options layout
    // refuses the 32-byte Kavel block and reads 64 zeros.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigBlocks blocks = twoChannels;
        blocks.read = row.read;
        EXPECT_EQ(WriteConfig(blocks, row.written), row.taken);
        const Bytes read = ReadConfig(blocks);
        ASSERT_GE(read.size(), row.readBack.size());
        EXPECT_EQ(
            Bytes(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(row.readBack.size())),
            row.readBack);
    }
}

} // namespace
