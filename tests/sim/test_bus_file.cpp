// The bus file and the fault texts it holds.
#include "bus_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ccsim::BusConfig;
using ccsim::FaultKind;
using ccsim::Framing;
using ccsim::ParseBusText;
using ccsim::ParseFault;

// Layout is loose: a # comment line, an indented key, 'address=40' without spaces and a double
// space inside address_poll are all accepted.
TEST(BusFile, ReadsEveryKeyOfADevice)
{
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
    // Each address_poll entry is address@milliseconds, so the second entry, 2@20, gives byte 2 and
    // a 20 ms delay.
    EXPECT_EQ(bus->addressPollPlan[1].byte, 2);
    EXPECT_EQ(bus->addressPollPlan[1].delayMs, 20);

    ASSERT_EQ(bus->devices.size(), 1u);
    const ccsim::DeviceConfig& d = bus->devices[0];
    EXPECT_EQ(d.kind, "Bill Validator");
    EXPECT_EQ(d.address, 40);
    EXPECT_EQ(d.framing, Framing::CrcBnv);
    // bnv_code takes six hex digits in either case and keeps one digit per byte: 1a2B3f gives 1,
    // 10, 2, 11, 3, 15.
    EXPECT_EQ(d.bnvCode, (std::array<uint8_t, 6>{1, 10, 2, 11, 3, 15}));
    EXPECT_EQ(d.manufacturer, "Some Maker");
    EXPECT_EQ(d.productCode, "BV-7");
    EXPECT_EQ(d.buildCode, "EUR");
    // comms_revision is three space-separated bytes, kept in the order given.
    EXPECT_EQ(d.commsRevision, (std::array<uint8_t, 3>{1, 1, 120}));
    EXPECT_EQ(d.softwareRevision, "BV7.02");
    EXPECT_EQ(d.serialNumber, 197121u);
    EXPECT_EQ(d.interfaceCode, "CC4");
    EXPECT_EQ(d.addressMode, 18);

    // Fault keys become bus-level entries tagged with the device's address, here 40. A plain
    // 'fault' leaves header unset, while 'fault.245' sets header 245. The text after '=' is read
    // as ParseFault reads it: 'busy for 2' gives Busy with times 2.
    ASSERT_EQ(bus->faults.size(), 2u);
    EXPECT_EQ(bus->faults[0].address, 40);
    EXPECT_FALSE(bus->faults[0].header);
    EXPECT_EQ(bus->faults[0].fault.kind, FaultKind::Busy);
    EXPECT_EQ(bus->faults[0].fault.times, 2);
    EXPECT_EQ(bus->faults[1].header, 245);
    EXPECT_EQ(bus->faults[1].fault.garbage, (std::vector<uint8_t>{0, 255}));
}

// Without a [bus] section, local echo is off and there is no address poll plan. A device with no
// checksum key uses Simple framing and no interface code.
TEST(BusFile, DefaultsAndTheSampleBus)
{
    std::string error;
    const auto minimal = ParseBusText("[device]\nkind = Payout\naddress = 3\n", error);
    ASSERT_TRUE(minimal) << error;
    EXPECT_FALSE(minimal->localEcho);
    EXPECT_TRUE(minimal->addressPollPlan.empty());
    EXPECT_EQ(minimal->devices[0].framing, Framing::Simple);
    EXPECT_TRUE(minimal->devices[0].interfaceCode.empty());

    // The sample bus's devices come back in the order of their sections in the file.
    const auto sample = ccsim::LoadBusFile(SIM_BUS_DIR "/default.bus", error);
    ASSERT_TRUE(sample) << error;
    std::vector<std::string> kinds;
    for (const auto& device : sample->devices) {
        kinds.push_back(device.kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"Coin Acceptor", "Payout", "KAVEL", "ORVEX_HOPPER",
                                               "Bill Validator", "ORVEX_PAYOUT"}));
}

TEST(BusFile, BadInputNamesItsLine)
{
    // Addresses 0 and 1 are reserved, so valid ones run from 2 to 255. A value with trailing text,
    // such as '2x', fails like one out of range.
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
        {"[device]\naddress = 1", "line 2: address needs a number from 2 to 255 (0 is the broadcast, 1 the host)"},
        {"[device]\naddress = 256", "line 2: address needs a number from 2 to 255 (0 is the broadcast, 1 the host)"},
        {"[device]\naddress = 2x", "line 2: address needs a number from 2 to 255 (0 is the broadcast, 1 the host)"},
        {"\n[device]\naddress = 2", "line 2: [device] without 'kind'"},
        {"[device]\nkind = A\n[device]", "line 1: [device] without 'address'"},
        {"[device]\nkind = A\naddress = 2\n\n[device]\nkind = B\naddress = 2",
         "line 7: address 2 used twice"},
        {"[device]\nkind = A\naddress = 2\nchecksum = crc+bnv", "line 1: [device] with checksum crc+bnv needs a bnv_code"},
        {"[device]\nchecksum = crc16", "line 2: checksum needs 8bit, crc or crc+bnv"},
        {"[device]\nbnv_code = 12345", "line 2: bnv_code needs six hexadecimal digits"},
        {"[device]\nbnv_code = 12345g", "line 2: bnv_code needs six hexadecimal digits"},
        {"[device]\ncomms_revision = 1 4", "line 2: comms_revision needs three bytes, e.g. 1 4 6"},
        {"[device]\ncomms_revision = 1 4 6 0", "line 2: comms_revision needs three bytes, e.g. 1 4 6"},
        {"[device]\ncomms_revision = 1 4 256", "line 2: comms_revision needs three bytes, e.g. 1 4 6"},
        {"[device]\nserial = 16777216", "line 2: serial needs a number from 0 to 16777215"},
        {"[device]\ninterface = CC", "line 2: interface needs three letters, e.g. CC2"},
        {"[device]\naddress_mode = -1", "line 2: address_mode needs a byte"},
        {"[device]\nkind = " + std::string(256, 'x'), "line 2: kind longer than 255 characters"},
        {"[device]\nfault = shout", "line 2: unknown fault 'shout'"},
        {"[device]\nfault.300 = nak", "line 2: 'fault.300' needs a header from 0 to 255 after the dot"},
        {"[device]\nfault.245 = nak\nfault.245 = busy", "line 3: 'fault.245' given twice in this [device]"},
        {"[bus]\nlocal_echo = yes", "line 2: local_echo needs on or off"},
        {"[bus]\naddress_poll = 40@5 2", "line 2: address_poll needs entries address@milliseconds, not '2'"},
        {"[bus]\naddress_poll =", "line 2: address_poll needs at least one address@milliseconds"},
        {"[bus]\nspeed = 9600", "line 2: unknown key 'speed' in [bus]"},
        {"[bus]\n[bus]", "line 2: [bus] given twice"},
    };
    // Only the first 60 characters go into the trace, since one row holds a 256-character kind.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        std::string error;
        EXPECT_FALSE(ParseBusText(row.text, error));
        EXPECT_EQ(error, row.error);
    }
}

// A file that cannot be opened gives its path followed by ': cannot open'.
TEST(BusFile, MissingFileNamesThePath)
{
    std::string error;
    EXPECT_FALSE(ccsim::LoadBusFile("/nonexistent/x.bus", error));
    EXPECT_EQ(error, "/nonexistent/x.bus: cannot open");
}

// Fields a fault does not use stay 0 or empty. A trailing 'for N' sets times, and 'partial' with
// no count leaves keepBytes at 0.
TEST(FaultText, ReadsEveryFault)
{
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

// Delays run from 0 to 60000 ms and partial counts from 1 to 259, and a garbage error quotes the
// first bad byte, e.g. '300'. In 'busy for', a 'for' with no count is taken as an argument to
// busy, so the error says busy takes none.
TEST(FaultText, RejectsBadFaults)
{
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
