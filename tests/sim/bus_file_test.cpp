// The bus file and the fault texts it holds.
#include "sim/bus_file/bus_file.h"
#include "sim/bus_file/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using ccsim::BusConfig;
using ccsim::FaultKind;
using ccsim::Framing;
using ccsim::ParseBusText;
using ccsim::ParseFault;
using tellaro::test::TempDir;

TEST(BusFile, ReadsEveryKeyOfADevice) {
    // Uses every [bus] and [device] key; the indented kind and the spaceless "address=40" show
    // that whitespace around keys and values is trimmed, and '#' lines are skipped.
    const std::string text = R"(
# a comment
[bus]
local_echo = on
address_poll = 40@5  2@20

[device]
  kind = Bill Validator
address=40
checksum = crc+bnv
bnv_code = 1a2B3f
manufacturer = Some Maker
product_code = BV-7
build_code = EUR
comms_revision = 1 1 120
software_revision = BV7.02
serial = 197121
interface = CC4
address_mode = 18
fault = busy for 2
fault.245 = garbage 0 255
)";
    std::string error;
    const auto bus = ParseBusText(text, error);
    ASSERT_TRUE(bus) << error;
    EXPECT_TRUE(bus->localEcho);
    ASSERT_EQ(bus->addressPollPlan.size(), 2u);
    // address_poll entries are byte@milliseconds separated by spaces, so "2@20" is the second
    // entry with byte 2 and a 20 ms delay.
    EXPECT_EQ(bus->addressPollPlan[1].byte, 2);
    EXPECT_EQ(bus->addressPollPlan[1].delayMs, 20);

    ASSERT_EQ(bus->devices.size(), 1u);
    const ccsim::DeviceConfig& d = bus->devices[0];
    EXPECT_EQ(d.kind, "Bill Validator");
    EXPECT_EQ(d.address, 40);
    EXPECT_EQ(d.framing, Framing::CrcBnv);
    // bnv_code is read one hexadecimal digit per byte, in either case: "1a2B3f" gives 1, 10, 2,
    // 11, 3, 15.
    EXPECT_EQ(d.bnvCode, (std::array<uint8_t, 6>{1, 10, 2, 11, 3, 15}));
    EXPECT_EQ(d.manufacturer, "Some Maker");
    EXPECT_EQ(d.productCode, "BV-7");
    EXPECT_EQ(d.buildCode, "EUR");
    // comms_revision takes three decimal bytes in the order written.
    EXPECT_EQ(d.commsRevision, (std::array<uint8_t, 3>{1, 1, 120}));
    EXPECT_EQ(d.softwareRevision, "BV7.02");
    EXPECT_EQ(d.serialNumber, 197121u);
    EXPECT_EQ(d.interfaceCode, "CC4");
    EXPECT_EQ(d.addressMode, 18);

    ASSERT_EQ(bus->faults.size(), 2u);
    EXPECT_EQ(bus->faults[0].address, 40);
    // A plain fault key applies to the device's address with no header set; fault.245 ties its
    // fault to header 245 only.
    EXPECT_FALSE(bus->faults[0].header);
    EXPECT_EQ(bus->faults[0].fault.kind, FaultKind::Busy);
    EXPECT_EQ(bus->faults[0].fault.times, 2);
    EXPECT_EQ(bus->faults[1].header, 245);
    EXPECT_EQ(bus->faults[1].fault.garbage, (std::vector<uint8_t>{0, 255}));
}

TEST(BusFile, DefaultsAndTheSampleBus) {
    std::string error;
    // A device with only kind and address: the bus gets no local echo and no address-poll plan,
    // framing defaults to Simple, and the interface code stays empty.
    const auto minimal = ParseBusText("[device]\nkind = Payout\naddress = 3\n", error);
    ASSERT_TRUE(minimal) << error;
    EXPECT_FALSE(minimal->localEcho);
    EXPECT_TRUE(minimal->addressPollPlan.empty());
    EXPECT_EQ(minimal->devices[0].framing, Framing::Simple);
    EXPECT_TRUE(minimal->devices[0].interfaceCode.empty());

    // The sample bus is read in file order; two devices of the same kind are accepted because they
    // have different addresses.
    const auto sample = ccsim::LoadBusFile(SIM_BUS_DIR "/default.bus", error);
    ASSERT_TRUE(sample) << error;
    std::vector<std::string> kinds;
    for (const auto& device : sample->devices) {
        kinds.push_back(device.kind);
    }
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"Coin Acceptor", "Payout", "ORVEX_HOPPER", "ORVEX_PAYOUT",
                                        "Bill Validator", "Bill Validator"}));
}

TEST(BusFile, ReadsTheDataOfEachKind) {
    // One device of each kind that has its own data keys, to check that each key lands in that
    // kind's data.
    const std::string text = R"(
[device]
kind = KAVEL
address = 3
coin = EU100A
rate = 1000
channels = EU:100:0:11:0 EU:200:1:12:68
channel_keys = - 1A2B3C:0123456789ABCDEF
kavel_options = 2:500:7:68
kavel_notes = 4

[device]
kind = Coin Acceptor
address = 2
coins = 1:EU010A   5:EU200A

[device]
kind = Bill Validator
address = 40
bills = 2:EU0010A
scaling = EU:100:2
encryption_level = 101
des_key = 0123456789abcDEF
monetary_ids = 1:EUR0005A1:2 16:GBP0020B2:0
recycler_version = RC 4.02

[device]
kind = ORVEX_HOPPER
address = 4
denominations = 500:EUR:payout:20 1000:EUR:nak:nak 200:GBP:cashbox:65535
min_payouts = EUR:500 GBP:nak
pin = 1234ABCD
payout_options = 3 1
)";
    std::string error;
    const auto bus = ParseBusText(text, error);
    ASSERT_TRUE(bus) << error;
    ASSERT_EQ(bus->devices.size(), 4u);

    const ccsim::HopperData& hopper = bus->devices[0].hopper;
    EXPECT_EQ(hopper.coin, "EU100A");
    EXPECT_EQ(hopper.detectionRate, 1000);
    ASSERT_EQ(hopper.channels.size(), 2u);
    // channels entries are id:value:state:address:options, so "EU:200:1:12:68" fills the second
    // channel.
    EXPECT_EQ(hopper.channels[1].id, "EU");
    EXPECT_EQ(hopper.channels[1].value, 200u);
    EXPECT_EQ(hopper.channels[1].state, 1);
    EXPECT_EQ(hopper.channels[1].address, 12);
    EXPECT_EQ(hopper.channels[1].options, 68);
    ASSERT_EQ(hopper.channelSupport.size(), 2u);
    // A '-' in channel_keys gives trusted mode 0; a BNVCODE:DESKEY pair gives 255, with the code
    // read digit by digit and the key's byte pairs stored in reverse order.
    EXPECT_EQ(hopper.channelSupport[0].trustedMode, 0);
    EXPECT_EQ(hopper.channelSupport[1].trustedMode, 255);
    EXPECT_EQ(hopper.channelSupport[1].bnvCode, (std::array<uint8_t, 6>{1, 10, 2, 11, 3, 12}));
    EXPECT_EQ(hopper.channelSupport[1].desKey,
              (std::array<uint8_t, 8>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    const ccsim::KavelModule& kavel = bus->devices[0].kavel;
    // kavel_options "2:500:7:68" sets noteStored 2, value 500, address 7 and options 68, and marks
    // the options as stored.
    EXPECT_TRUE(kavel.options.stored);
    EXPECT_EQ(kavel.options.noteStored, 2);
    EXPECT_EQ(kavel.options.value, 500);
    EXPECT_EQ(kavel.options.address, 7);
    EXPECT_EQ(kavel.options.options, 68);
    EXPECT_EQ(kavel.notes, 4);

    // coins is a list of position:id pairs.
    EXPECT_EQ(bus->devices[1].coinAcceptor.coins,
              (ccsim::PositionIds{{1, "EU010A"}, {5, "EU200A"}}));

    const ccsim::BillValidatorData& bills = bus->devices[2].billValidator;
    EXPECT_EQ(bills.bills, (ccsim::PositionIds{{2, "EU0010A"}}));
    ASSERT_TRUE(bills.scaling);
    EXPECT_EQ(bills.scaling->country, "EU");
    EXPECT_EQ(bills.scaling->factor, 100);
    EXPECT_EQ(bills.scaling->decimals, 2);
    EXPECT_EQ(bills.encryptionLevel, 101);
    // Written as the console's key setting: the last pair is key byte 0.
    EXPECT_EQ(bills.desKey,
              (std::array<uint8_t, 8>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    ASSERT_EQ(bills.monetaryIds.size(), 2u);
    // monetary_ids is keyed by position; "1:EUR0005A1:2" gives id EUR0005A1 with power 2 at
    // position 1.
    EXPECT_EQ(bills.monetaryIds.at(1).id, "EUR0005A1");
    EXPECT_EQ(bills.monetaryIds.at(1).power, 2);
    EXPECT_EQ(bills.monetaryIds.at(16).id, "GBP0020B2");
    EXPECT_EQ(bills.monetaryIds.at(16).power, 0);
    EXPECT_EQ(bills.recyclerVersion, "RC 4.02");

    const ccsim::OrvexData& orvex = bus->devices[3].orvex;
    ASSERT_EQ(orvex.denominations.size(), 3u);
    // Route payout reads as 0 and cashbox as 1, while nak leaves the route or level empty; a level
    // of 65535 is kept as it is.
    const struct {
        uint32_t value;
        const char* currency;
        std::optional<uint8_t> route;
        std::optional<uint16_t> level;
    } denominations[] = {
        {500, "EUR", 0, 20}, {1000, "EUR", std::nullopt, std::nullopt}, {200, "GBP", 1, 65535}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(orvex.denominations[i].value, denominations[i].value);
        EXPECT_EQ(orvex.denominations[i].currency, denominations[i].currency);
        EXPECT_EQ(orvex.denominations[i].route, denominations[i].route);
        EXPECT_EQ(orvex.denominations[i].level, denominations[i].level);
    }
    ASSERT_EQ(orvex.minPayouts.size(), 2u);
    EXPECT_EQ(orvex.minPayouts[0].currency, "EUR");
    EXPECT_EQ(orvex.minPayouts[0].value, 500u);
    EXPECT_EQ(orvex.minPayouts[1].currency, "GBP");
    // "GBP:nak" keeps the currency but leaves its minimum payout empty.
    EXPECT_FALSE(orvex.minPayouts[1].value);
    // Written as the console's PIN setting; the host sends the last pair first.
    EXPECT_EQ(orvex.pin, (std::array<uint8_t, 4>{0xCD, 0xAB, 0x34, 0x12}));
    // payout_options keeps its two bytes in the order written.
    EXPECT_EQ(orvex.payoutOptions, (std::array<uint8_t, 2>{3, 1}));
}

TEST(BusFile, KindDataOfAnotherKindIsAnError) {
    const struct {
        std::string text;
        const char* error;
    } rows[] = {
        {"[device]\nkind = Payout\naddress = 3\ncoins = 1:EU010A",
         "line 4: 'coins' does not apply to kind Payout"},
        {"[device]\nkind = ORVEX_PAYOUT\naddress = 6\npayout_options = 1 2",
         "line 4: 'payout_options' does not apply to kind ORVEX_PAYOUT"},
        {"[device]\nbills = 1:EU0005A\naddress = 40\npin = 00000000\nkind = Coin Acceptor",
         "line 2: 'bills' does not apply to kind Coin Acceptor"},
        {"[device]\nkind = Hopper\naddress = 3\ncoin = EU100A",
         "line 4: 'coin' does not apply to kind Hopper"},
        {"[device]\nkind = Coin Acceptor\naddress = 2\nkavel_notes = 1",
         "line 4: 'kavel_notes' does not apply to kind Coin Acceptor"},
        {"[device]\nkind = ORVEX_PAYOUT\naddress = 6\nchannel_keys = -",
         "line 4: 'channel_keys' does not apply to kind ORVEX_PAYOUT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        EXPECT_FALSE(ParseBusText(row.text, error));
        EXPECT_EQ(error, row.error);
    }
}

// Each row fails at the first bad line; errors for a whole section, such as a missing address or a
// missing bnv_code, name the line of its [device] header, and a leading blank line still counts.
TEST(BusFile, BadInputNamesItsLine) {
    const struct {
        std::string text;
        const char* error;
    } rows[] = {
        {"kind = Payout", "line 1: 'kind' outside a section"},
        {"[devices]", "line 1: unknown section [devices] (expected [bus] or [device])"},
        {"[device]\nkind Payout", "line 2: expected key = value"},
        {"[device]\n= Payout", "line 2: missing key before '='"},
        {"[device]\ncolour = red", "line 2: unknown key 'colour' in [device]"},
        {"[device]\nkind = A\nkind = B", "line 3: 'kind' given twice in this [device]"},
        {"[device]\naddress = 1",
         "line 2: address needs a number from 2 to 255 (0 is the broadcast, 1 the host)"},
        {"[device]\naddress = 256",
         "line 2: address needs a number from 2 to 255 (0 is the broadcast, 1 the host)"},
        {"[device]\naddress = 2x",
         "line 2: address needs a number from 2 to 255 (0 is the broadcast, 1 the host)"},
        {"\n[device]\naddress = 2", "line 2: [device] without 'kind'"},
        {"[device]\nkind = A\n[device]", "line 1: [device] without 'address'"},
        {"[device]\nkind = A\naddress = 2\n\n[device]\nkind = B\naddress = 2",
         "line 7: address 2 used twice"},
        {"[device]\nkind = A\naddress = 2\nchecksum = crc+bnv",
         "line 1: [device] with checksum crc+bnv needs a bnv_code"},
        {"[device]\nchecksum = crc16", "line 2: checksum needs 8bit, crc or crc+bnv"},
        {"[device]\nbnv_code = 12345", "line 2: bnv_code needs six hexadecimal digits"},
        {"[device]\nbnv_code = 12345g", "line 2: bnv_code needs six hexadecimal digits"},
        {"[device]\ncomms_revision = 1 4", "line 2: comms_revision needs three bytes, e.g. 1 4 6"},
        {"[device]\ncomms_revision = 1 4 6 0",
         "line 2: comms_revision needs three bytes, e.g. 1 4 6"},
        {"[device]\ncomms_revision = 1 4 256",
         "line 2: comms_revision needs three bytes, e.g. 1 4 6"},
        {"[device]\nserial = 16777216", "line 2: serial needs a number from 0 to 16777215"},
        {"[device]\ninterface = CC", "line 2: interface needs three letters, e.g. CC2"},
        {"[device]\naddress_mode = -1", "line 2: address_mode needs a byte"},
        {"[device]\nkind = " + std::string(256, 'x'), "line 2: kind longer than 255 characters"},
        {"[device]\nfault = shout", "line 2: unknown fault 'shout'"},
        {"[device]\nfault.300 = nak",
         "line 2: 'fault.300' needs a header from 0 to 255 after the dot"},
        {"[device]\nfault.245 = nak\nfault.245 = busy",
         "line 3: 'fault.245' given twice in this [device]"},
        {"[device]\nsilent = 2000", "line 2: silent needs entries from:for in milliseconds "
                                    "(0 to 3600000, for at least 1), e.g. 2000:3000, not '2000'"},
        {"[device]\nsilent = 2000:0", "line 2: silent needs entries from:for in milliseconds "
                                      "(0 to 3600000, for at least 1), e.g. 2000:3000, not "
                                      "'2000:0'"},
        {"[device]\nsilent =", "line 2: silent needs at least one from:for"},
        {"[device]\nkind = Coin Acceptor\ncoin_schedule = credit:1:1",
         "line 3: coin_schedule needs entries event@milliseconds (1 to 3600000 after the "
         "acceptor is first enabled), e.g. credit:3:1@1200 error:1@2500, not 'credit:1:1'"},
        {"[device]\nkind = Coin Acceptor\ncoin_schedule = escrow:1@100",
         "line 3: coin_schedule needs entries event@milliseconds (1 to 3600000 after the "
         "acceptor is first enabled), e.g. credit:3:1@1200 error:1@2500, not 'escrow:1@100'"},
        {"[device]\nkind = Coin Acceptor\ncoin_schedule = credit:1:1@0",
         "line 3: coin_schedule needs entries event@milliseconds (1 to 3600000 after the "
         "acceptor is first enabled), e.g. credit:3:1@1200 error:1@2500, not 'credit:1:1@0'"},
        {"[bus]\nlocal_echo = yes", "line 2: local_echo needs on or off"},
        {"[bus]\naddress_poll = 40@5 2",
         "line 2: address_poll needs entries address@milliseconds, not '2'"},
        {"[bus]\naddress_poll =", "line 2: address_poll needs at least one address@milliseconds"},
        {"[bus]\nspeed = 9600", "line 2: unknown key 'speed' in [bus]"},
        {"[bus]\n[bus]", "line 2: [bus] given twice"},
        {"[device]\ncoin = EU100A EU200A", "line 2: coin needs one coin id, e.g. EU100A"},
        {"[device]\nrate = 65536", "line 2: rate needs a number from 0 to 65535"},
        {"[device]\ncoins = 0:EU010A",
         "line 2: coins needs entries position:id with positions 1 to 16, not '0:EU010A'"},
        {"[device]\ncoins = 17:EU010A",
         "line 2: coins needs entries position:id with positions 1 to 16, not '17:EU010A'"},
        {"[device]\nbills = 1:",
         "line 2: bills needs entries position:id with positions 1 to 16, not '1:'"},
        {"[device]\nbills = 1:EU0005A 1:EU0010A", "line 2: bills gives position 1 twice"},
        {"[device]\nscaling = EUR:100:2",
         "line 2: scaling needs country:factor:decimals, e.g. EU:100:2"},
        {"[device]\nscaling = EU:100",
         "line 2: scaling needs country:factor:decimals, e.g. EU:100:2"},
        {"[device]\nencryption_level = 300",
         "line 2: encryption_level needs a byte, e.g. 101 for DES"},
        {"[device]\ndes_key = 0123456789ABCDE", "line 2: des_key needs sixteen hexadecimal digits"},
        {"[device]\ndes_key = 0123456789ABCDEG",
         "line 2: des_key needs sixteen hexadecimal digits"},
        {"[device]\nmonetary_ids = 1:EUR0005A:2",
         "line 2: monetary_ids needs entries position:id:power with positions 1 to 16, ids of nine "
         "characters and powers 0 to 9, not '1:EUR0005A:2'"},
        {"[device]\nmonetary_ids = 1:EUR0005A1:10",
         "line 2: monetary_ids needs entries position:id:power with positions 1 to 16, ids of nine "
         "characters and powers 0 to 9, not '1:EUR0005A1:10'"},
        {"[device]\nmonetary_ids = 2:EUR0005A1:2 2:EUR0010A1:2",
         "line 2: monetary_ids gives position 2 twice"},
        {"[device]\ndenominations = 500:EU:payout:20",
         "line 2: denominations needs entries value:currency:route:level, e.g. 500:EUR:payout:20 "
         "(route payout, cashbox or nak; level 0 to 65535 or nak), not '500:EU:payout:20'"},
        {"[device]\ndenominations = 500:EUR:stack:20",
         "line 2: denominations needs entries value:currency:route:level, e.g. 500:EUR:payout:20 "
         "(route payout, cashbox or nak; level 0 to 65535 or nak), not '500:EUR:stack:20'"},
        {"[device]\ndenominations = 0:EUR:payout:20",
         "line 2: denominations needs entries value:currency:route:level, e.g. 500:EUR:payout:20 "
         "(route payout, cashbox or nak; level 0 to 65535 or nak), not '0:EUR:payout:20'"},
        {"[device]\ndenominations = 500:EUR:payout:65536",
         "line 2: denominations needs entries value:currency:route:level, e.g. 500:EUR:payout:20 "
         "(route payout, cashbox or nak; level 0 to 65535 or nak), not '500:EUR:payout:65536'"},
        {"[device]\ndenominations = 500:EUR:payout:1 500:EUR:cashbox:2",
         "line 2: denominations gives 500 EUR twice"},
        {"[device]\nmin_payouts = EUR", "line 2: min_payouts needs entries currency:value or "
                                        "currency:nak, e.g. EUR:500, not 'EUR'"},
        {"[device]\nmin_payouts = EUR:5 EUR:nak", "line 2: min_payouts gives EUR twice"},
        {"[device]\npin = 1234567", "line 2: pin needs eight hexadecimal digits"},
        {"[device]\npayout_options = 3", "line 2: payout_options needs two bytes, e.g. 3 0"},
        {"[device]\nchannel_keys = 12345:0123456789ABCDEF",
         "line 2: channel_keys needs entries - or BNVCODE:DESKEY, e.g. "
         "123456:0123456789ABCDEF, not '12345:0123456789ABCDEF'"},
        {"[device]\nkavel_notes = -1", "line 2: kavel_notes needs a number from 0 to 65535"},
    };
    // Only the first 60 characters go into the trace, because the rows with very long kinds or
    // lists would flood it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        std::string error;
        EXPECT_FALSE(ParseBusText(row.text, error));
        EXPECT_EQ(error, row.error);
    }
}

// 36 entries give 1 + 7 × 36 = 253 bytes, which fits in 255; a 37th entry would make 260.
TEST(BusFile, AtMostThirtySixDenominations) {
    // 1 + 7 x 36 bytes: the largest multi-currency setup reply.
    std::string list;
    // The list is checked once it holds 36 entries, and the loop then adds a 37th for the check
    // that follows it.
    for (int value = 1; value <= 37; ++value) {
        list += std::to_string(value) + ":EUR:payout:1 ";
        if (value == 36) {
            std::string error;
            EXPECT_TRUE(ParseBusText("[device]\nkind = ORVEX_PAYOUT\naddress = 6\n"
                                     "denominations = " +
                                         list,
                                     error))
                << error;
        }
    }
    std::string error;
    EXPECT_FALSE(ParseBusText("[device]\ndenominations = " + list, error));
    EXPECT_EQ(error,
              "line 2: denominations holds at most 36 entries (a setup reply holds 255 bytes)");
}

// What is no bus file is refused with the file's name and the reason, and a
// FIFO in its place does not hang the reader.
TEST(BusFile, RefusesWhatIsNoBusFile) {
    TempDir dir;
    const std::string path = (dir.path() / "x.bus").string();
    const std::string device = "[device]\nkind = Payout\naddress = 3\n";
    std::string padded = device;
    // The '#' padding turns into a comment line after the device, so the text stays valid at
    // exactly kMaxBusFileBytes; the expected error below shows that limit is 1048576.
    padded.resize(ccsim::kMaxBusFileBytes, '#');
    const struct {
        const char* what;
        std::function<void()> make;
        // An empty error string in a row means the file must load and hold one device.
        const char* error; // empty: read
    } rows[] = {
        {"an empty file", [&] { std::ofstream(path).flush(); },
         ": no [device]: a bus needs at least one device"},
        {"a bus without devices",
         [&] { std::ofstream(path) << "# none\n[bus]\nlocal_echo = on\n"; },
         ": no [device]: a bus needs at least one device"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, ": not a regular file"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, ": not a regular file"},
        {"one byte too large", [&] { std::ofstream(path) << padded << '#'; },
         ": larger than 1048576 bytes, too large for a bus file"},
        {"as large as allowed", [&] { std::ofstream(path) << padded; }, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears whatever the previous row made, folder included, before this row creates its own
        // entry.
        std::filesystem::remove_all(path);
        row.make();
        std::string error;
        const auto bus = ccsim::LoadBusFile(path, error);
        if (*row.error == '\0') {
            ASSERT_TRUE(bus) << error;
            EXPECT_EQ(bus->devices.size(), 1u);
        } else {
            EXPECT_FALSE(bus);
            // Load errors start with the path, followed by the reason.
            EXPECT_EQ(error, path + row.error);
        }
    }
}

TEST(BusFile, MissingFileNamesThePath) {
    std::string error;
    EXPECT_FALSE(ccsim::LoadBusFile("/nonexistent/x.bus", error));
    EXPECT_EQ(error, "/nonexistent/x.bus: cannot open");
}

// The one reader of the keys whose value is a few bytes (comms_revision,
// payout_options, address_mode).
TEST(BusFileText, ParseBytes) {
    using Bytes = std::vector<uint8_t>;
    // ParseBytes accepts exactly count decimal numbers from 0 to 255 separated by whitespace; hex,
    // commas, signs, trailing letters, a wrong count and empty text all give nothing.
    const struct {
        const char* text;
        std::size_t count;
        std::optional<Bytes> bytes;
    } rows[] = {
        {"1 4 6", 3, Bytes{1, 4, 6}}, {"0 255", 2, Bytes{0, 255}}, {"  3\t 0 ", 2, Bytes{3, 0}},
        {"18", 1, Bytes{18}},         {"1 4", 3, std::nullopt},    {"1 4 6 0", 3, std::nullopt},
        {"1 4 256", 3, std::nullopt}, {"1 -4 6", 3, std::nullopt}, {"1 4x 6", 3, std::nullopt},
        {"0x10", 1, std::nullopt},    {"1,4,6", 3, std::nullopt},  {"", 1, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("'") + row.text + "' as " + std::to_string(row.count));
        EXPECT_EQ(ccsim::ParseBytes(row.text, row.count), row.bytes);
    }
}

// A trailing "for N" sets times, delay and paced store their milliseconds in delayMs, and partial
// takes an optional count of bytes to keep.
TEST(FaultText, ReadsEveryFault) {
    const struct {
        const char* text;
        FaultKind kind;
        int delayMs;
        std::size_t keepBytes;
        std::vector<uint8_t> garbage;
        int times;
    } rows[] = {
        {"silence", FaultKind::Silence, 0, 0, {}, 0},
        {"nak", FaultKind::Nak, 0, 0, {}, 0},
        {"busy for 3", FaultKind::Busy, 0, 0, {}, 3},
        {"delay 250", FaultKind::Delay, 250, 0, {}, 0},
        {"corrupt_checksum", FaultKind::CorruptChecksum, 0, 0, {}, 0},
        {"wrong_source for 1", FaultKind::WrongSource, 0, 0, {}, 1},
        {"partial", FaultKind::Partial, 0, 0, {}, 0},
        {"partial 2", FaultKind::Partial, 0, 2, {}, 0},
        {"garbage 0 255 85 for 2", FaultKind::Garbage, 0, 0, {0, 255, 85}, 2},
        {"paced 20", FaultKind::Paced, 20, 0, {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        const auto fault = ParseFault(row.text, error);
        ASSERT_TRUE(fault) << error;
        EXPECT_EQ(fault->kind, row.kind);
        EXPECT_EQ(fault->delayMs, row.delayMs);
        EXPECT_EQ(fault->keepBytes, row.keepBytes);
        EXPECT_EQ(fault->garbage, row.garbage);
        EXPECT_EQ(fault->times, row.times);
    }
}

// "busy for" with no count is taken as an argument to busy, so its error says busy takes none
// rather than naming the missing count.
TEST(FaultText, RejectsBadFaults) {
    const struct {
        const char* text;
        const char* error;
    } rows[] = {
        {"", "empty fault"},
        {"nak 3", "fault 'nak' takes no argument"},
        {"delay", "fault 'delay' needs one delay in milliseconds (0 to 60000)"},
        {"delay -5", "fault 'delay' needs one delay in milliseconds (0 to 60000)"},
        {"partial 0", "fault 'partial' takes at most one byte count (1 to 259)"},
        {"garbage", "fault 'garbage' needs at least one byte"},
        {"garbage 1 300", "fault 'garbage' needs bytes in decimal (0 to 255), not '300'"},
        {"paced", "fault 'paced' needs one time between bytes in milliseconds (1 to 1000)"},
        {"paced 0", "fault 'paced' needs one time between bytes in milliseconds (1 to 1000)"},
        {"busy for 0", "'for' needs a count of at least 1"},
        {"busy for", "fault 'busy' takes no argument"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string error;
        EXPECT_FALSE(ParseFault(row.text, error));
        EXPECT_EQ(error, row.error);
    }
}

} // namespace
