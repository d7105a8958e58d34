/*
 * Tests the COM-port enumeration and the number parsing beneath it. A fake registry hands a fixed
 * list of device/port pairs to EnumerateComPorts, which fills the PortList passed in. The checks
 * cover which device kinds are kept, how each is labelled, how its number is derived and what the
 * list keeps when nothing qualifies. Table tests pin ComPortNumber, LeadingNumber and WholeNumber,
 * which together turn a port name into a number.
 */
#include <gtest/gtest.h>

#include "cctalk/conversions.h"
#include "cctalk/ports.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

// Stands in for the serial-port registry. Each read copies the scripted values into the output and
// reports `readable`, so an unreadable registry still hands back whatever values are set.
class FakeRegistry : public SerialPortRegistry {
public:
    bool readable = true;
    std::vector<RegistryValue> values;
    bool ReadSerialComm(std::vector<RegistryValue>& out) override {
        out = values;
        return readable;
    }
};

// Each test gets a fresh fixture whose environment reads serial ports from `registry`, so
// scripting `registry.values` controls what enumeration sees.
struct PortsTest : ::testing::Test {
    Bench b;
    FakeRegistry registry;
    PortList list;
    void SetUp() override { b.cct.env.serialPorts = &registry; }
};

TEST_F(PortsTest, KeepsTheFourKindsWithTheirLabelsAndNumbers) {
    // Nine entries, six kept. Serial0 becomes System, slabser Hopper, USBSER BV and VCP PX5, while
    // Serial1, Serial10 and pl2303 are dropped. The embedded NUL and the padding around COM20 are
    // trimmed from the label.
    registry.values = {
        {"\\Device\\Serial0", "COM1"},
        {"\\Device\\Serial1", "COM2"},
        {"\\Device\\slabser3", "COM12"},
        {"\\Device\\USBSER000", "COM5"},
        {"\\Device\\VCP0", std::string("COM7\0", 5)},
        {"\\Device\\Serial10", "COM9"},
        {"\\Device\\pl2303_0", "COM8"},
        {"\\Device\\VCP1", "  COM20  "},
        {"\\Device\\VCP2", "ttyX"},
    };
    EnumerateComPorts(b.cct, list);
    ASSERT_EQ(list.count, 6);
    const std::vector<std::string> names(list.names.begin(), list.names.begin() + list.count);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1 (System)", "COM12 (Hopper)", "COM5 (BV)",
                                               "COM7 (PX5)", "COM20 (PX5)", "ttyX (PX5)"}));
    // A name with no COM number, such as ttyX, is kept with port number 0.
    EXPECT_EQ(list.portNumbers, (std::vector<int16_t>{1, 12, 5, 7, 20, 0}));
}

// An enumeration that keeps no port, or a registry that cannot be read, sets count to 0 but leaves
// portNumbers from the last run in place.
TEST_F(PortsTest, NoPortKeptLeavesThePreviousNumbers) {
    registry.values = {{"\\Device\\Serial0", "COM1"}, {"\\Device\\VCP0", "COM4"}};
    EnumerateComPorts(b.cct, list);
    ASSERT_EQ(list.portNumbers, (std::vector<int16_t>{1, 4}));

    registry.values = {{"\\Device\\Serial1", "COM2"}};
    EnumerateComPorts(b.cct, list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.portNumbers, (std::vector<int16_t>{1, 4}));

    registry.readable = false;
    EnumerateComPorts(b.cct, list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.portNumbers, (std::vector<int16_t>{1, 4}));
}

TEST_F(PortsTest, TheListHoldsAtMost101Ports) {
    // 120 candidates against a list of kPortListSize (101). Entries past the limit are dropped, so
    // the last slot holds the 101st entry, COM101.
    for (int i = 0; i < 120; ++i)
        registry.values.push_back(
            {"\\Device\\VCP" + std::to_string(i), "COM" + std::to_string(i + 1)});
    EnumerateComPorts(b.cct, list);
    EXPECT_EQ(list.count, kPortListSize);
    EXPECT_EQ(list.names[100], "COM101 (PX5)");
    EXPECT_EQ(list.portNumbers.size(), 101u);
}

// Only an upper-case "COM" prefix counts. Spaces inside the number are skipped ("COM1 2" is 12)
// and the value is rounded to the nearest integer, with halves going to even (2.5 to 2, 3.5 to 4).
// Anything outside 1 to 255 gives 0.
TEST(ComPortNumberTest, Table) {
    struct Row {
        const char* name;
        int expected;
    } rows[] = {
        {"COM1", 1},     {"COM12 (Hopper)", 12},
        {"COM 3", 3},    {"COM1 2", 12},
        {"COM", 0},      {"com4", 0},
        {"LPT1", 0},     {"COMX", 0},
        {"COM255", 255}, {"COM256", 0},
        {"COM-1", 0},    {"COM2.5", 2},
        {"COM3.5", 4},   {"COM1e1", 10},
    };
    for (const Row& r : rows) EXPECT_EQ(ComPortNumber(r.name), r.expected) << r.name;
}

// Parsing skips blanks, takes an optional sign, fraction and exponent, and stops at the first
// other character ("7,5" gives 7). A dangling exponent is ignored ("2e" gives 2). No digits, or an
// overflowing value such as 1e999, gives 0.
TEST(LeadingNumberTest, Table) {
    struct Row {
        const char* text;
        double expected;
    } rows[] = {
        {"12.34", 12.34}, {" 1 2 ", 12}, {"-3", -3}, {"+4.5x", 4.5}, {"1e2", 100}, {"2e", 2},
        {".5", 0.5},      {"abc", 0},    {"", 0},    {"-", 0},       {"7,5", 7},   {"1e999", 0},
    };
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(LeadingNumber(r.text), r.expected) << r.text;
    // WholeNumber rounds halves to the even neighbour, so -0.5 becomes 0.
    EXPECT_EQ(WholeNumber(2.5), 2);
    EXPECT_EQ(WholeNumber(3.5), 4);
    EXPECT_EQ(WholeNumber(-0.5), 0);
    EXPECT_EQ(WholeNumber(1234.4999), 1234);
}

} // namespace
} // namespace tellaro::test
