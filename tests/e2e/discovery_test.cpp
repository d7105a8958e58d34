// Discovery as the console runs it: the real serial port table, the real
// link library over pseudo-terminals, the real DES library, and simulated
// devices that answer identification as real ones do. COM1 is a line that
// nobody answers on; the bus is on COM3.
#include "console_rig.h"
#include "tests/support/temp_dir.h"

#include "cctalk/constants.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace tellaro::e2e {
namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;
using test::ServedBus;
using test::TempDir;

class Discovery : public testing::Test {
protected:
    // The variable is set to the table's path before any Start, with overwrite on, so discovery
    // reads the table this test writes.
    void SetUp() override { setenv("TELLARO_SERIALCOMM", table_.c_str(), 1); }

    // Serves the bus on COM3, behind the silent COM1.
    void Serve(const std::string& busText) {
        // The silent line is served with empty bus text, so nothing answers on COM1.
        silent_ = std::make_unique<ServedBus>("");
        bus_ = std::make_unique<ServedBus>(busText);
        // A fatal failure here only returns from Serve, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(silent_->ok() && bus_->ok());
        // The table is written only once both paths exist. The temporary ofstream is flushed and
        // closed at the end of the statement.
        std::ofstream(table_) << PortTable(silent_->path(), bus_->path());
    }

    // Sets a Silence fault on each address of the bus already being served, so a later Start in
    // the same test gets no answer from them.
    void Silence(std::initializer_list<uint8_t> addresses) {
        ccsim::Fault silence;
        silence.kind = ccsim::FaultKind::Silence;
        for (uint8_t address : addresses) {
            bus_->bus().SetFault(address, silence);
        }
    }

    // dir_ is declared before table_, so it is constructed first and table_ can take its path.
    TempDir dir_;
    std::string table_ = (dir_.path() / "serialcomm").string();
    std::unique_ptr<ServedBus> silent_;
    std::unique_ptr<ServedBus> bus_;
    Console console_; // closes its port before the lines go
};

// The lines before the devices, for a bus on COM3 answering with these
// addresses.
Strings BusFoundLines(std::initializer_list<int> addresses) {
    // The first five lines are fixed for this setup, with nothing on COM1 and the bus on COM3.
    // Each found address follows with a leading space.
    Strings lines{"Checking system for payout devices...", "Checking port COM1 (System)",
                  "No ccTalk coms found on port COM1 (System)", "Checking port COM3 (PX5)",
                  "ccTalk coms found on port COM3 (PX5)"};
    for (int address : addresses) {
        lines.push_back(" Device address " + std::to_string(address));
    }
    lines.push_back("Getting system device data...");
    return lines;
}

Strings Concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first n entries of a record's array.
template <typename T, std::size_t N>
std::vector<T> First(const std::array<T, N>& a, std::size_t n) {
    // min(n, N) keeps the copy inside the array when a count is larger than the array.
    return std::vector<T>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(n, N)));
}

// The table indices of the system pay rows and of the Orvex device windows.
std::vector<int16_t> PayRows(const Cct& cct) {
    // A negative count is clamped to zero, which gives an empty list.
    return First(cct.PayRowDevice, static_cast<std::size_t>(std::max<int16_t>(cct.PayRowCount, 0)));
}

std::vector<int16_t> OrvexList(const Cct& cct) {
    return First(cct.OrvexDeviceIndex,
                 static_cast<std::size_t>(std::max<int16_t>(cct.OrvexDeviceCount, 0)));
}

// The first exchange whose request begins with these bytes.
std::optional<Exchange> Find(const std::vector<Exchange>& exchanges, const Bytes& start) {
    // A request shorter than the prefix never matches, which also keeps std::equal within e.tx.
    const auto found = std::find_if(exchanges.begin(), exchanges.end(), [&](const Exchange& e) {
        return e.tx.size() >= start.size() && std::equal(start.begin(), start.end(), e.tx.begin());
    });
    // Returns a copy, so the result stays valid after the vector it came from is gone.
    return found == exchanges.end() ? std::nullopt : std::optional<Exchange>(*found);
}

// One device of each kind, each with its own identity, in the checksum
// modes the kinds use; the Orvex hopper multi-currency (comms revision 120),
// the Orvex payout single-currency (119) and refusing the console's PIN.
const std::string kEveryKind = R"(
[device]
kind = Coin Acceptor
address = 2
manufacturer = TLR
product_code = CA-16
build_code = STD
comms_revision = 1 4 6
software_revision = CA1.08
serial = 120001
interface = CCT
coins = 1:EU010A 5:EU200A

[device]
kind = Payout
address = 3
checksum = crc
manufacturer = TLR
product_code = OC200
build_code = STD
comms_revision = 1 4 6
software_revision = OC2.11
serial = 230002
interface = CC1
coin = GB050B
rate = 1000

[device]
kind = ORVEX_HOPPER
address = 4
manufacturer = ORX
product_code = OH-3
build_code = EUR
comms_revision = 1 2 0
software_revision = OH3.11
serial = 600004
interface = CC2
denominations = 100:EUR:payout:180 200:EUR:nak:120 50:GBP:cashbox:nak
min_payouts = EUR:100 GBP:nak
pin = 1234ABCD
payout_options = 3 1

[device]
kind = ORVEX_PAYOUT
address = 6
checksum = crc
manufacturer = ORX
product_code = OP-1
build_code = GBP
comms_revision = 1 1 9
software_revision = OP1.04
serial = 610006
interface = CC2
denominations = 500:EUR:payout:40 1000:EUR:cashbox:30
min_payouts = EUR:500
pin = 87654321

[device]
kind = Bill Validator
address = 40
checksum = crc+bnv
bnv_code = 123456
manufacturer = NVM
product_code = BV-7
build_code = EUR
comms_revision = 1 4 6
software_revision = BV7.02
serial = 400040
interface = CCT
bills = 1:EU0005A 2:EU0010A 4:EU0050A
scaling = EU:100:2

[device]
kind = Note Payout
address = 50
manufacturer = NPX
product_code = NP-2
build_code = EUR
comms_revision = 1 4 6
software_revision = NP2.01
serial = 500050
interface = CCT
)";

// Six devices of different kinds, with settings stored before Start. The Orvex hopper gets a PIN
// stored under its serial 600004 that matches its own; the Orvex payout has none stored.
TEST_F(Discovery, OneDeviceOfEachKindOnTheSecondPort) {
    ASSERT_NO_FATAL_FAILURE(Serve(kEveryKind));
    test::MemorySettings& settings = console_.settings;
    // PAYENC and OHENC are expected back below as the payout's and the Orvex hopper's security
    // levels, 2 and 1.
    settings.Set("PAYENC", "2");
    settings.Set("OHENC", "1");
    settings.Set("DKEY", "1111222233334444");
    // The PIN is saved under key PKEY followed by the hopper's serial, 600004.
    settings.SaveSetting(kProductName, "StartUp", "PKEY600004", "1234ABCD");
    settings.Set("SEC500", "8");
    settings.Set("DES500", "A11A8242A972E442");
    // Although this is set, the Orvex hopper is still expected to be multi-currency.
    console_.cct.SingleCurrency = true;
    ASSERT_TRUE(console_.Start()) << console_.Messages();

    // After the Orvex payout's PIN is refused, discovery still lists the bill validator and note
    // payout that follow it.
    EXPECT_EQ(console_.StatusLines(),
              Concat(BusFoundLines({2, 3, 4, 6, 40, 50}),
                     {"Coin Acceptor found at address 2", "Payout found at address 3",
                      "ORVEX_HOPPER found at address 4", "ORVEX_PAYOUT found at address 6",
                      " PIN refused: the stored PIN is not the device's",
                      "Bill Validator found at address 40", "Note Payout found at address 50"}))
        << "no PIN is stored for the payout, and the default is not its own";
    EXPECT_TRUE(console_.op.messages.empty());
    const Cct& cct = console_.cct;
    // Both DeviceCount and Devices.size() are checked, so no extra records remain in the vector.
    ASSERT_EQ(cct.DeviceCount, 6);
    ASSERT_EQ(cct.Devices.size(), 6u);

    // One row per device, in bus order. comms is the three revision numbers joined, so "1 4 6"
    // becomes "146". checksumType 1 is expected where the bus text says crc, and bnvEncryption 1
    // only for crc+bnv.
    const struct {
        const char* kind;
        const char* manufacturer;
        const char* product;
        const char* build;
        const char* software;
        std::string comms;
        int32_t serial;
        const char* interface;
        uint8_t checksumType;
        uint8_t bnvEncryption;
    } identities[] = {
        {"Coin Acceptor", "TLR", "CA-16", "STD", "CA1.08", "146", 120001, "CCT", 0, 0},
        {"Payout", "TLR", "OC200", "STD", "OC2.11", "146", 230002, "CC1", 1, 0},
        {"ORVEX_HOPPER", "ORX", "OH-3", "EUR", "OH3.11", "120", 600004, "CC2", 0, 0},
        {"ORVEX_PAYOUT", "ORX", "OP-1", "GBP", "OP1.04", "119", 610006, "CC2", 1, 0},
        {"Bill Validator", "NVM", "BV-7", "EUR", "BV7.02", "146", 400040, "CCT", 1, 1},
        {"Note Payout", "NPX", "NP-2", "EUR", "NP2.01", "146", 500050, "CCT", 0, 0},
    };
    for (std::size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(identities[k].kind);
        const DeviceRecord& d = cct.Devices[k];
        EXPECT_TRUE(d.present);
        EXPECT_EQ(d.kind, identities[k].kind);
        EXPECT_EQ(d.manufacturerId, identities[k].manufacturer);
        EXPECT_EQ(d.productCode, identities[k].product);
        EXPECT_EQ(d.buildCode, identities[k].build);
        EXPECT_EQ(d.softwareRevision, identities[k].software);
        EXPECT_EQ(d.commsRevision, identities[k].comms);
        EXPECT_EQ(d.serialNumber, identities[k].serial);
        EXPECT_EQ(d.interfaceCode, identities[k].interface);
        EXPECT_EQ(d.cmd.checksumType, identities[k].checksumType);
        EXPECT_EQ(d.cmd.bnvEncryption, identities[k].bnvEncryption);
        // Every identified device ends with 3 retries in its command.
        EXPECT_EQ(d.cmd.retries, 3);
    }

    const DeviceRecord& coins = cct.Devices[0];
    EXPECT_EQ(coins.channelCount, 2);
    // Channel n lands at index n - 1. "1:EU010A 5:EU200A" fills indices 0 and 4 and leaves the
    // other fourteen empty, with channelCount 2.
    EXPECT_EQ(First(coins.channelIds, 16), (Strings{"EU010A", "", "", "", "EU200A", "", "", "", "",
                                                    "", "", "", "", "", "", ""}));
    // The values follow the ids: 10 for EU010A, 200 for EU200A, and 0 for empty channels.
    EXPECT_EQ(First(coins.channelValues, 6), (std::vector<double>{10, 0, 0, 0, 200, 0}));
    EXPECT_EQ(coins.currencies[0], "EU");
    EXPECT_EQ(coins.inhibitMask, (std::array<uint8_t, 2>{255, 255}));

    const DeviceRecord& hopper = cct.Devices[1];
    EXPECT_EQ(hopper.channelIds[0], "GB050B");
    EXPECT_EQ(hopper.channelValues[0], 50);
    EXPECT_EQ(hopper.currencies[0], "GB");
    // This matches the 2 stored under PAYENC.
    EXPECT_EQ(hopper.securityLevel, 2);
    EXPECT_TRUE(hopper.ratesSupported);
    EXPECT_EQ(hopper.detectionRate, 1000);

    const DeviceRecord& orvexHopper = cct.Devices[2];
    EXPECT_TRUE(orvexHopper.multiCurrency);
    EXPECT_EQ(orvexHopper.denomValues, (std::vector<int32_t>{100, 200, 50}));
    EXPECT_EQ(orvexHopper.denomCodes, (Strings{"EUR", "EUR", "GBP"}));
    // The bus's "nak" route is expected as "Error", and the other routes are capitalised.
    EXPECT_EQ(orvexHopper.denomRoutes, (Strings{"Payout", "Error", "Cashbox"}));
    // A level the device refuses with "nak" is stored as -1. The GBP minimum payout below is
    // handled the same way.
    EXPECT_EQ(orvexHopper.denomLevels, (std::vector<int32_t>{180, 120, -1}));
    EXPECT_EQ(orvexHopper.currencyCount, 2);
    EXPECT_EQ(First(orvexHopper.currencies, 2), (Strings{"EUR", "GBP"}));
    EXPECT_EQ(orvexHopper.currencyLimits[0].currency, "EUR");
    EXPECT_EQ(orvexHopper.currencyLimits[0].minPayout, 100);
    EXPECT_EQ(orvexHopper.currencyLimits[1].currency, "GBP");
    EXPECT_EQ(orvexHopper.currencyLimits[1].minPayout, -1);
    EXPECT_EQ(orvexHopper.payoutOptions1, 3);
    EXPECT_EQ(orvexHopper.payoutOptions2, 1);
    EXPECT_EQ(orvexHopper.securityLevel, 1);
    // desKeyText comes from DKEY, and pinText from PKEY600004.
    EXPECT_EQ(orvexHopper.desKeyText, "1111222233334444");
    EXPECT_EQ(orvexHopper.pinText, "1234ABCD");
    // The request with header 218 carries the PIN. The text 1234ABCD is sent as its four bytes in
    // reverse order: 12 34 AB CD go out as CD AB 34 12.
    const auto pin = Find(console_.ExchangesWith(4), {218});
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->tx, (Bytes{218, 0xCD, 0xAB, 0x34, 0x12}));
    EXPECT_FALSE(pin->nak) << "the device took its PIN";

    const DeviceRecord& orvexPayout = cct.Devices[3];
    EXPECT_FALSE(orvexPayout.multiCurrency);
    EXPECT_EQ(orvexPayout.denomValues, (std::vector<int32_t>{500, 1000}));
    EXPECT_EQ(orvexPayout.denomCodes, (Strings{"EUR", "EUR"}));
    EXPECT_EQ(orvexPayout.denomRoutes, (Strings{"Payout", "Cashbox"}));
    EXPECT_EQ(orvexPayout.denomLevels, (std::vector<int32_t>{40, 30}));
    EXPECT_EQ(orvexPayout.currencyCount, 1);
    EXPECT_EQ(orvexPayout.currencyLimits[0].currency, "EUR");
    EXPECT_EQ(orvexPayout.currencyLimits[0].minPayout, 500);
    // The Orvex payout (serial 610006) has no stored PIN, so it takes "00000000", the third entry
    // of cct.Defaults.
    EXPECT_EQ(orvexPayout.pinText, "00000000");
    const auto payoutExchanges = console_.ExchangesWith(6);
    ASSERT_TRUE(Find(payoutExchanges, {218}));
    EXPECT_TRUE(Find(payoutExchanges, {218})->nak) << "a wrong PIN is refused; the rest goes on";
    ASSERT_TRUE(Find(payoutExchanges, {153}));
    // A later request with header 153 still gets a reply, which shows identification went on after
    // the refusal.
    EXPECT_EQ(Find(payoutExchanges, {153})->status, kReplyReceived);

    const DeviceRecord& bills = cct.Devices[4];
    EXPECT_EQ(bills.channelCount, 3);
    EXPECT_EQ(First(bills.channelIds, 5), (Strings{"EU0005A", "EU0010A", "", "EU0050A", ""}));
    // Each value is the id's number times the scaling factor 100: EU0005A gives 5 × 100 = 500,
    // EU0010A gives 1000 and EU0050A gives 5000.
    EXPECT_EQ(First(bills.channelValues, 5), (std::vector<double>{500, 1000, 0, 5000, 0}));
    EXPECT_EQ(bills.countryScaling, 100);
    EXPECT_EQ(bills.currencies[0], "EU");
    EXPECT_EQ(bills.securityLevel, 3) << "SEC500 holds 8";
    EXPECT_EQ(bills.desKeyText, "A11A8242A972E442");
    // The encryption support is asked in plain 8-bit form of a device that
    // speaks CRC with BNV encryption.
    const auto support = Find(console_.ExchangesWith(40), {111});
    ASSERT_TRUE(support);
    EXPECT_EQ(support->status, kReplyReceived);
    // The support request is sent without CRC or BNV encryption, even though this device's own
    // command uses both.
    EXPECT_EQ(support->checksumType, 0);
    EXPECT_EQ(support->bnvEncryption, 0);

    // Pay rows hold the coin acceptor (0), the payout (1) and the bill validator (4). The Orvex
    // devices at 2 and 3 go to OrvexList, and the note payout (5) is in neither list.
    EXPECT_EQ(PayRows(cct), (std::vector<int16_t>{0, 1, 4}));
    EXPECT_EQ(OrvexList(cct), (std::vector<int16_t>{2, 3}));
    EXPECT_EQ(cct.CoinAcceptorIndex, 0);
    EXPECT_EQ(cct.ConfigAddress, 3);
    // Of the two Orvex devices, the one at address 6 is expected here.
    EXPECT_EQ(cct.OrvexAddress, 6);
    // No Kavel device is on this bus, so the address stays 0.
    EXPECT_EQ(cct.KavelAddress, 0);
    EXPECT_EQ(cct.BillValidatorAddress, 40);
    EXPECT_TRUE(cct.ConfigurableDevicePresent);
    EXPECT_EQ(console_.host.hopperOptions, true);
    EXPECT_EQ(cct.SystemPort, 3);
    // COM1 and COM3 are each opened while they are checked, and COM3 is opened once more, matching
    // SystemPort 3.
    EXPECT_EQ(console_.link.opened, (std::vector<int32_t>{1, 3, 3}));
    EXPECT_TRUE(console_.Answers(2)) << "the system port is open";
}

// The other answers a device of each kind may give: Kavel hoppers by product
// code and by kind, a software revision beginning "KT", a hopper that answers
// neither the coin nor the rates request; bill validators on CC1 (never asked
// for encryption support: the request would get no reply), CC4, CC5 and CC6,
// plain and with DES-encrypted monetary ids.
const std::string kVariants = R"(
[device]
kind = Payout
address = 3
interface = CCT
product_code = KV1
software_revision = KV1.00
coin = EU200A
rate = 500

[device]
kind = KAVEL
address = 5
interface = CCT
product_code = KAV-2
software_revision = KT3.01
coin = EU050A
rate = 500

[device]
kind = Payout
address = 7
interface = CCT
product_code = OC100
software_revision = OC1.00

[device]
kind = Bill Validator
address = 41
comms_revision = 1 4 6
interface = CC1
bills = 1:GB0005A
scaling = GB:100:2
fault.111 = silence

[device]
kind = Bill Validator
address = 42
comms_revision = 1 4 6
interface = CC4
bills = 2:EU0020A
scaling = EU:100:2
recycler_version = RC4.02

[device]
kind = Bill Validator
address = 43
comms_revision = 1 4 6
interface = CC5
encryption_level = 101
des_key = 0123456789ABCDEF
monetary_ids = 1:EUR0005A1:2 3:EUR0020A1:2

[device]
kind = Bill Validator
address = 44
comms_revision = 1 4 6
interface = CC6
encryption_level = 101
des_key = 0123456789ABCDEF
monetary_ids = 2:GBP0010B1:3
recycler_version = RC6.01
)";

// Seven devices: three hoppers all reported as "Payout", then four bill validators in Devices[3]
// to Devices[6].
TEST_F(Discovery, EachVariantOfAKindIsIdentifiedAsItAnswers) {
    ASSERT_NO_FATAL_FAILURE(Serve(kVariants));
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    EXPECT_TRUE(console_.op.messages.empty());
    const Cct& cct = console_.cct;
    ASSERT_EQ(cct.DeviceCount, 7);

    const struct {
        const char* id;
        double value;
        const char* currency;
        bool ratesAsked;
        bool ratesSupported;
        int16_t rate;
    } hoppers[] = {
        {"EU200A", 200, "EU", false, false, 0},
        {"EU050A", 50, "EU", false, false, 0},
        {"EU100A", 100, "EU", true, false, 0}, // no coin reply: the console's own coin
    };
    // Only the third hopper is sent the request starting 255, 132, and none supports rates, so
    // every detectionRate stays 0.
    for (std::size_t k = 0; k < 3; ++k) {
        const DeviceRecord& d = cct.Devices[k];
        SCOPED_TRACE(d.productCode);
        EXPECT_EQ(d.kind, "Payout");
        EXPECT_EQ(d.channelIds[0], hoppers[k].id);
        EXPECT_EQ(d.channelValues[0], hoppers[k].value);
        EXPECT_EQ(d.currencies[0], hoppers[k].currency);
        EXPECT_EQ(Find(console_.ExchangesWith(d.address), {255, 132}).has_value(),
                  hoppers[k].ratesAsked);
        EXPECT_EQ(d.ratesSupported, hoppers[k].ratesSupported);
        EXPECT_EQ(d.detectionRate, hoppers[k].rate);
    }
    // Of the Kavel hoppers at 3 and 5, the one at 3 is kept. The OC100 hopper at 7 becomes
    // ConfigAddress.
    EXPECT_EQ(cct.KavelAddress, 3);
    EXPECT_EQ(cct.ConfigAddress, 7);

    const struct {
        const char* interface;
        bool supportAsked;
        Strings ids;
        std::vector<double> values;
        const char* currency;
        const char* recycler;
    } validators[] = {
        {"CC1", false, {"GB0005A", "", ""}, {500, 0, 0}, "GB", ""},
        {"CC4", true, {"", "EU0020A", ""}, {0, 2000, 0}, "EU", "RC4.02"},
        {"CC5", true, {"EUR0005A1", "", "EUR0020A1"}, {500, 0, 2000}, "EUR", ""},
        {"CC6", true, {"", "GBP0010B1", ""}, {0, 10000, 0}, "GBP", "RC6.01"},
    };
    for (std::size_t k = 0; k < 4; ++k) {
        const DeviceRecord& d = cct.Devices[3 + k];
        SCOPED_TRACE(validators[k].interface);
        EXPECT_EQ(d.kind, "Bill Validator");
        EXPECT_EQ(d.interfaceCode, validators[k].interface);
        // supportAsked is false only for the CC1 validator, whose bus silences header 111.
        EXPECT_EQ(Find(console_.ExchangesWith(d.address), {111}).has_value(),
                  validators[k].supportAsked);
        EXPECT_EQ(First(d.channelIds, 3), validators[k].ids);
        EXPECT_EQ(First(d.channelValues, 3), validators[k].values);
        // channelCount must equal the number of nonempty ids in the row, for example 2 for CC5's
        // "EUR0005A1", "", "EUR0020A1".
        EXPECT_EQ(d.channelCount, std::count_if(validators[k].ids.begin(), validators[k].ids.end(),
                                                [](const std::string& id) { return !id.empty(); }));
        EXPECT_EQ(d.currencies[0], validators[k].currency);
        EXPECT_EQ(d.recyclerVersion, validators[k].recycler);
    }
    // Note recyclers (CC4, CC6) get no pay row.
    EXPECT_EQ(PayRows(cct), (std::vector<int16_t>{0, 1, 2, 3, 5}));
    // Address 44 belongs to the last validator on the bus.
    EXPECT_EQ(cct.BillValidatorAddress, 44);
    EXPECT_EQ(cct.OrvexDeviceCount, 0);
    // This bus has no coin acceptor.
    EXPECT_EQ(cct.CoinAcceptorIndex, kNoCoinAcceptor);
}

// Address 9 silences header 254, so it answers none of the probes.
TEST_F(Discovery, ADeviceThatAnswersNoProbeIsListedWithoutAKind) {
    ASSERT_NO_FATAL_FAILURE(Serve(R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT

[device]
kind = Payout
address = 9
fault.254 = silence

[device]
kind = Bill Validator
address = 40
interface = CCT
)"));
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    EXPECT_EQ(console_.StatusLines(),
              Concat(BusFoundLines({2, 9, 40}),
                     {"Coin Acceptor found at address 2", " found at address 9",
                      "Bill Validator found at address 40"}));
    EXPECT_TRUE(console_.op.messages.empty());
    // The silent device keeps its slot between addresses 2 and 40 with present false and an empty
    // kind. Its status line therefore starts with a space where the kind would be.
    const DeviceRecord& silent = console_.cct.Devices[1];
    EXPECT_FALSE(silent.present);
    EXPECT_TRUE(silent.kind.empty());
    // The three probes, and nothing more.
    const auto sent = console_.ExchangesWith(9);
    ASSERT_EQ(sent.size(), 3u);
    // The probes go out first in plain 8-bit form, then with CRC, then with CRC and BNV
    // encryption.
    const uint8_t modes[3][2] = {{0, 0}, {1, 0}, {1, 1}}; // checksum type, BNV encryption
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].tx, (Bytes{254}));
        EXPECT_EQ(sent[i].checksumType, modes[i][0]);
        EXPECT_EQ(sent[i].bnvEncryption, modes[i][1]);
        EXPECT_EQ(sent[i].status, kNoReply);
    }
    EXPECT_EQ(console_.cct.Devices[2].kind, "Bill Validator");
    // Only the coin acceptor and the validator get pay rows. The unknown device at index 1 gets
    // none.
    EXPECT_EQ(PayRows(console_.cct), (std::vector<int16_t>{0, 2}));
}

// Silencing header 28 on the Orvex hopper stops its identification partway, and Start fails with a
// single message.
TEST_F(Discovery, IdentificationThatFailsAtARequestEndsDiscovery) {
    ASSERT_NO_FATAL_FAILURE(Serve(R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT

[device]
kind = ORVEX_HOPPER
address = 4
interface = CC2
denominations = 100:EUR:payout:10
fault.28 = silence

[device]
kind = Bill Validator
address = 40
interface = CCT
)"));
    EXPECT_FALSE(console_.Start());
    ASSERT_EQ(console_.op.messages.size(), 1u);
    EXPECT_EQ(console_.op.messages[0].text, "No response to cc_GET_DEVICE_SETUP");
    EXPECT_EQ(console_.op.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(console_.StatusLines(),
              Concat(BusFoundLines({2, 4, 40}), {"Coin Acceptor found at address 2"}));
    // SetArrowPointer is not called when discovery ends this way.
    EXPECT_EQ(console_.host.arrows, 0);
    // Filled up to the request that failed; the device after it untouched.
    EXPECT_EQ(console_.cct.Devices[1].kind, "ORVEX_HOPPER");
    EXPECT_EQ(console_.cct.Devices[1].interfaceCode, "CC2");
    EXPECT_TRUE(console_.ExchangesWith(40).empty());
    EXPECT_TRUE(console_.cct.Devices[2].kind.empty());
    // A record that was never probed still has 0 retries, while identified devices carry 3.
    EXPECT_EQ(console_.cct.Devices[2].cmd.retries, 0) << "never probed";
    EXPECT_TRUE(console_.Answers(2)) << "the port is left open";
}

// Runs discovery once, then silences addresses 2 and 6 and calls Start again on the same Console.
TEST_F(Discovery, ASecondDiscoveryOnFewerDevicesKeepsNoStaleRecord) {
    ASSERT_NO_FATAL_FAILURE(Serve(R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT
coins = 1:EU010A 2:EU020A 3:EU050A

[device]
kind = Payout
address = 3
interface = CCT
coin = EU100A
rate = 900

[device]
kind = ORVEX_PAYOUT
address = 6
interface = CC2
denominations = 500:EUR:payout:10
min_payouts = EUR:500

[device]
kind = Bill Validator
address = 40
interface = CCT
bills = 1:EU0005A
scaling = EU:100:2
)"));
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    const Cct& cct = console_.cct;
    ASSERT_EQ(cct.DeviceCount, 4);
    EXPECT_EQ(cct.CoinAcceptorIndex, 0);
    EXPECT_EQ(cct.OrvexDeviceCount, 1);

    Silence({2, 6});
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    EXPECT_EQ(console_.StatusLines(),
              Concat(BusFoundLines({3, 40}),
                     {"Payout found at address 3", "Bill Validator found at address 40"}));
    // The remaining records are compacted, with the payout and the validator now at indices 0 and
    // 1.
    ASSERT_EQ(cct.DeviceCount, 2);
    ASSERT_EQ(cct.Devices.size(), 2u);
    // The hopper now holds the coin acceptor's slot, the validator the hopper's.
    const DeviceRecord& hopper = cct.Devices[0];
    EXPECT_EQ(hopper.kind, "Payout");
    EXPECT_EQ(First(hopper.channelIds, 3), (Strings{"EU100A", "", ""}));
    EXPECT_EQ(hopper.detectionRate, 900);
    const DeviceRecord& bills = cct.Devices[1];
    EXPECT_EQ(bills.kind, "Bill Validator");
    EXPECT_EQ(First(bills.channelIds, 2), (Strings{"EU0005A", ""}));
    // Slot 1 held the payout with rate 900 in the first run. 0 and false here show that none of
    // the old record survives in that slot.
    EXPECT_EQ(bills.detectionRate, 0);
    EXPECT_FALSE(bills.ratesSupported);
    EXPECT_EQ(cct.CoinAcceptorIndex, kNoCoinAcceptor);
    // The Orvex count and address are reset along with the departed ORVEX_PAYOUT.
    EXPECT_EQ(PayRows(cct), (std::vector<int16_t>{0, 1}));
    EXPECT_EQ(cct.OrvexDeviceCount, 0);
    EXPECT_EQ(cct.OrvexAddress, 0);
}

// The lines of a discovery on which neither port answers.
const Strings kNoPortAnswers{"Checking system for payout devices...", "Checking port COM1 (System)",
                             "No ccTalk coms found on port COM1 (System)",
                             "Checking port COM3 (PX5)", "No ccTalk coms found on port COM3 (PX5)"};

// A port that cannot be opened is named as such, with the reason, before
// its poll finds nothing: a path that does not exist, and a regular file.
TEST_F(Discovery, APortThatCannotBeOpenedIsNamed) {
    // No bus is served here; the table is written directly with both paths.
    const std::string missing = (dir_.path() / "no-such-port").string();
    const std::string file = (dir_.path() / "a-file").string();
    // A regular file with content, which exists but is not a serial port.
    std::ofstream(file) << "not a serial port";
    std::ofstream(table_) << PortTable(missing, file);
    EXPECT_FALSE(console_.Start());
    EXPECT_EQ(
        console_.StatusLines(),
        (Strings{"Checking system for payout devices...", "Checking port COM1 (System)",
                 "Cannot open port COM1 (System) for cctalk coms",
                 " " + missing +
                     " is gone: the device node does not exist (is the adapter plugged in?)",
                 "No ccTalk coms found on port COM1 (System)", "Checking port COM3 (PX5)",
                 "Cannot open port COM3 (PX5) for cctalk coms",
                 " " + file + " is not a serial port", "No ccTalk coms found on port COM3 (PX5)"}));
}

// The bus's line is held open and locked by another program: busy, and the
// bus is not found.
TEST_F(Discovery, APortHeldByAnotherProgramIsBusy) {
    // After Serve, the test opens COM3's pseudo-terminal itself and locks it with flock.
    ASSERT_NO_FATAL_FAILURE(Serve(kEveryKind));
    const int holder = open(bus_->path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes flock fail at once instead of waiting, and the assertion requires the lock to
    // be taken.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(console_.Start());
    // The descriptor is closed only after Start, so the lock is held for the whole discovery.
    close(holder);
    const Strings lines = console_.StatusLines();
    // The tail is the last four lines, or all lines if there are fewer, so the start iterator
    // never goes before begin.
    const Strings tail(lines.end() - std::min<std::ptrdiff_t>(4, std::ssize(lines)), lines.end());
    EXPECT_EQ(tail,
              (Strings{"Checking port COM3 (PX5)", "Cannot open port COM3 (PX5) for cctalk coms",
                       " " + bus_->path() +
                           " is busy: another program holds it open and locked; close "
                           "that program first",
                       "No ccTalk coms found on port COM3 (PX5)"}));
}

// Serve("") serves two lines with no devices on either.
TEST_F(Discovery, NoPortAnswersOnAFirstStart) {
    ASSERT_NO_FATAL_FAILURE(Serve(""));
    EXPECT_FALSE(console_.Start());
    EXPECT_EQ(console_.StatusLines(), kNoPortAnswers);
    ASSERT_EQ(console_.op.messages.size(), 1u);
    EXPECT_EQ(console_.op.messages[0].text, "No system com port for ccTalk found");
    EXPECT_EQ(console_.op.messages[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(console_.cct.SystemPort, 0);
    // Both lines are closed: a packet sent now reaches neither.
    const std::size_t heard = silent_->server().PacketsReceived();
    const std::size_t heardOnBus = bus_->server().PacketsReceived();
    EXPECT_FALSE(console_.Answers(2));
    // Waiting 200 ms for one more packet on COM1 must time out.
    EXPECT_FALSE(silent_->server().WaitForPackets(heard + 1, std::chrono::milliseconds(200)));
    EXPECT_EQ(bus_->server().PacketsReceived(), heardOnBus);
}

// A successful run first, then both devices are silenced and Start is called again.
TEST_F(Discovery, NoPortAnswersAfterASuccess) {
    ASSERT_NO_FATAL_FAILURE(Serve(R"(
[device]
kind = Coin Acceptor
address = 2
interface = CCT

[device]
kind = Payout
address = 3
interface = CCT
coin = EU100A
rate = 900
)"));
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    Silence({2, 3});
    // Start succeeds even though no port answers, because the first run left a system port to
    // reopen.
    EXPECT_TRUE(console_.Start()) << "the old system port is reopened\n" << console_.Messages();
    EXPECT_EQ(console_.StatusLines(), kNoPortAnswers);
    EXPECT_TRUE(console_.op.messages.empty());
    const Cct& cct = console_.cct;
    EXPECT_EQ(cct.SystemPort, 3);
    // The first run's device records remain, while pay rows and the Orvex count are cleared.
    ASSERT_EQ(cct.DeviceCount, 2);
    EXPECT_EQ(cct.Devices[0].kind, "Coin Acceptor");
    EXPECT_EQ(cct.Devices[1].channelIds[0], "EU100A");
    EXPECT_EQ(cct.PayRowCount, 0);
    EXPECT_EQ(cct.OrvexDeviceCount, 0);
    EXPECT_EQ(console_.link.opened.back(), 3);
    // The faults are cleared so the coin acceptor answers the poll again.
    bus_->bus().ClearFaults();
    EXPECT_TRUE(console_.Answers(2)) << "COM3 is open";
}

// The demo bus, as a fresh console finds it: every device identified with
// the installation's defaults, no request refused.
TEST_F(Discovery, TheDemoBusIsIdentifiedWhole) {
    // SIM_BUS_DIR is a macro naming the folder that holds the simulator's bus files.
    std::ifstream file(SIM_BUS_DIR "/default.bus");
    ASSERT_TRUE(file);
    ASSERT_NO_FATAL_FAILURE(Serve(std::string(std::istreambuf_iterator<char>(file), {})));
    ASSERT_TRUE(console_.Start()) << console_.Messages();
    EXPECT_TRUE(console_.op.messages.empty());
    const Cct& cct = console_.cct;
    ASSERT_EQ(cct.DeviceCount, 6);
    // The loop covers all of Devices, so any record beyond DeviceCount would also have to be
    // present and have a kind.
    for (const DeviceRecord& d : cct.Devices) {
        SCOPED_TRACE(int(d.address));
        EXPECT_TRUE(d.present);
        EXPECT_FALSE(d.kind.empty());
    }
    for (const Exchange& e : console_.link.exchanges) {
        // A NAK on any exchange, probes included, fails the test.
        EXPECT_FALSE(e.nak) << "header " << int(e.tx.at(0)) << " to " << int(e.dest);
    }
}

} // namespace
} // namespace tellaro::e2e
