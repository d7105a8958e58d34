#include "port_entry_print.h"
#include "serialcomm.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

using serialcomm::PortEntry;
using tellaro::test::TempDir;

std::filesystem::path WriteFile(const TempDir& dir, const std::string& text) {
    const auto file = dir.path() / "serialcomm.txt";
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// Points TELLARO_SERIALCOMM at a file for one test and restores it after.
class TableVariable : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv(serialcomm::kTableVariable)) {
            saved_ = old;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv(serialcomm::kTableVariable, saved_->c_str(), 1);
        } else {
            unsetenv(serialcomm::kTableVariable);
        }
    }
    void Point(const std::filesystem::path& file) {
        setenv(serialcomm::kTableVariable, file.c_str(), 1);
    }

    TempDir dir_;

private:
    std::optional<std::string> saved_;
};

TEST(PortTableFile, ReadsWellFormedLinesAndSkipsTheRest) {
    TempDir dir;
    const auto file = WriteFile(dir, "\\Device\\Serial0 COM1 /dev/pts/7\n"
                                     "\n"
                                     "   \n"
                                     "\\Device\\VCP0\tCOM5   /dev/ttyUSB0\r\n"
                                     "\\Device\\Serial1 COM2\n"
                                     "\\Device\\Serial2 COM3 /dev/ttyS2 extra\n"
                                     "  \\Device\\slabser3 COM12 /dev/ttyUSB3");
    const std::vector<PortEntry> expected = {
        {"\\Device\\Serial0", "COM1", "/dev/pts/7"},
        {"\\Device\\VCP0", "COM5", "/dev/ttyUSB0"},
        {"\\Device\\slabser3", "COM12", "/dev/ttyUSB3"},
    };
    EXPECT_EQ(serialcomm::ReadPortTableFile(file), expected);
}

TEST(PortTableFile, MissingFileGivesAnEmptyTable) {
    TempDir dir;
    EXPECT_TRUE(serialcomm::ReadPortTableFile(dir.path() / "absent.txt").empty());
}

TEST(PortNumberOf, ParsesOnlyComNames) {
    const std::pair<const char*, std::optional<int>> rows[] = {
        {"COM1", 1},  {"COM12", 12}, {"COM007", 7}, {"COM255", 255},
        {"COM", {}},  {"com1", {}},  {"COM1a", {}}, {"COM 1", {}},
        {"LPT1", {}}, {"", {}},      {"COM-1", {}}, {"COM99999999999", {}},
    };
    for (const auto& [name, number] : rows) {
        EXPECT_EQ(serialcomm::PortNumberOf(name), number) << name;
    }
}

TEST(DevicePathOfPort, LooksUpByPortNumber) {
    const std::vector<PortEntry> table = {
        {"\\Device\\Serial0", "COM1", "/dev/ttyS0"},
        {"\\Device\\VCP0", "COM03", "/dev/ttyUSB0"},
        {"\\Device\\USBSER0", "COM12", "/dev/ttyACM0"},
        {"\\Device\\Other", "LPT2", "/dev/lp0"},
    };
    EXPECT_EQ(serialcomm::DevicePathOfPort(table, 1), "/dev/ttyS0");
    EXPECT_EQ(serialcomm::DevicePathOfPort(table, 3), "/dev/ttyUSB0");
    EXPECT_EQ(serialcomm::DevicePathOfPort(table, 12), "/dev/ttyACM0");
    for (int absent : {0, -1, 2, 120}) {
        EXPECT_EQ(serialcomm::DevicePathOfPort(table, absent), std::nullopt) << absent;
    }
}

TEST_F(TableVariable, TheVariableNamesTheTable) {
    Point(WriteFile(dir_, "\\Device\\Serial0 COM1 /dev/pts/7\n\\Device\\VCP1 COM4 /dev/pts/9\n"));
    const std::vector<PortEntry> expected = {
        {"\\Device\\Serial0", "COM1", "/dev/pts/7"},
        {"\\Device\\VCP1", "COM4", "/dev/pts/9"},
    };
    EXPECT_EQ(serialcomm::ReadPortTable(), expected);
    EXPECT_EQ(serialcomm::DevicePathOfPort(4), "/dev/pts/9");
    EXPECT_EQ(serialcomm::DevicePathOfPort(2), std::nullopt);
}

// A variable naming a missing file is an empty table, not the machine's ports.
TEST_F(TableVariable, MissingFileIsAnEmptyTable) {
    Point(dir_.path() / "absent.txt");
    EXPECT_TRUE(serialcomm::ReadPortTable().empty());
    EXPECT_EQ(serialcomm::DevicePathOfPort(1), std::nullopt);
}

} // namespace
