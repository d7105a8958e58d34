/*
 * Tests the port table reader, which turns text lines of device name, port name and device path
 * into entries and gives each skipped line or unreadable file a note. Files are written into a
 * temporary folder. A fixture swaps in the table named by the TELLARO_SERIALCOMM variable and
 * restores it afterwards. A helper reads on a separate thread with a deadline, so a FIFO or
 * endless device that blocks fails the test instead of hanging it. Lookups map a COMn port name to
 * its device path by number.
 */
#include "port_entry_print.h"
#include "serialcomm.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

using serialcomm::PortEntry;
using tellaro::test::TempDir;

// Each call writes the same file name in the folder, so a second call replaces the first. Binary
// mode keeps \r\n and other bytes exactly as given.
std::filesystem::path WriteFile(const TempDir& dir, const std::string& text) {
    const auto file = dir.path() / "serialcomm.txt";
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

// Points TELLARO_SERIALCOMM at a file for one test and restores it after.
class TableVariable : public testing::Test {
protected:
    // Saves any value the variable had before the test, so TearDown can put it back.
    void SetUp() override {
        if (const char* old = std::getenv(serialcomm::kTableVariable)) {
            saved_ = old;
        }
    }
    // Restores or removes the variable, so one test's file never leaks into the next.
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

TEST(PortTableFile, ReadsWellFormedLinesAndNamesTheSkippedOnes) {
    TempDir dir;
    const auto file = WriteFile(dir, "\\Device\\Serial0 COM1 /dev/pts/7\n"
                                     "\n"
                                     "   \n"
                                     "\\Device\\VCP0\tCOM5   /dev/ttyUSB0\r\n"
                                     "\\Device\\Serial1 COM2\n"
                                     "\\Device\\Serial2 COM3 /dev/ttyS2 extra\n"
                                     "COM4\n"
                                     "\\Device\\VCP2 COM6 /dev/tty\x01USB2\n"
                                     "  \\Device\\slabser3 COM12 /dev/ttyUSB3");
    const std::vector<PortEntry> expected = {
        {"\\Device\\Serial0", "COM1", "/dev/pts/7"},
        {"\\Device\\VCP0", "COM5", "/dev/ttyUSB0"},
        {"\\Device\\slabser3", "COM12", "/dev/ttyUSB3"},
    };
    const serialcomm::PortTable table = serialcomm::ReadPortTableFileWithNotes(file);
    EXPECT_EQ(table.entries, expected);
    EXPECT_EQ(serialcomm::ReadPortTableFile(file), expected);
    const std::vector<std::string> notes = {
        "Port table line 5 skipped: it has 2 fields of the 3 a port needs: device name, port "
        "name and device path",
        "Port table line 6 skipped: it has 4 fields where a port has 3: device name, port name "
        "and device path",
        "Port table line 7 skipped: it has 1 field of the 3 a port needs: device name, port "
        "name and device path",
        "Port table line 8 skipped: it holds a control character",
    };
    EXPECT_EQ(table.notes, notes);
}

// Past the first few, skipped lines are counted, so that a file of rubbish
// does not bury the status window.
TEST(PortTableFile, NamesTheFirstSkippedLinesAndCountsTheRest) {
    std::string text = "\\Device\\Serial0 COM1 /dev/pts/7\n";
    for (int i = 0; i < 25; ++i) text += "short line\n";
    const serialcomm::PortTable table = serialcomm::ReadPortTableTextWithNotes(text);
    EXPECT_EQ(table.entries.size(), 1u);
    ASSERT_EQ(table.notes.size(), serialcomm::kSkippedLinesNamed + 1);
    EXPECT_EQ(table.notes.front().rfind("Port table line 2 skipped: it has 2 fields", 0), 0u)
        << table.notes.front();
    EXPECT_EQ(table.notes[serialcomm::kSkippedLinesNamed - 1].rfind("Port table line 11 ", 0), 0u);
    EXPECT_EQ(table.notes.back(), "\u2026 and 15 more lines skipped");
}

// The table of `file` read on another thread, or nullopt when the read has
// not ended within a few seconds: it is then left running (a FIFO's open is
// freed by a writer; a read of an endless device goes on until the program
// ends).
std::optional<serialcomm::PortTable> WithinDeadline(const std::filesystem::path& file) {
    // The promise is shared with the detached thread, so it stays alive if this function returns
    // before the read ends.
    auto done = std::make_shared<std::promise<serialcomm::PortTable>>();
    std::future<serialcomm::PortTable> result = done->get_future();
    std::thread([file, done] {
        done->set_value(serialcomm::ReadPortTableFileWithNotes(file));
    }).detach();
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return result.get();
    // A nonblocking open for writing gives a FIFO a writer, which lets a read blocked in its open
    // go on.
    close(open(file.c_str(), O_WRONLY | O_NONBLOCK));
    return std::nullopt;
}

// Whatever stands at the path, the read ends at once with an empty table and
// a note on why; only a regular file within the bound is read.
TEST(PortTableFile, RefusesWhatIsNoRegularFileWithinTheBound) {
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto large = dir.path() / "large";
    std::string line = "\\Device\\Serial0 COM1 /dev/pts/7\n";
    std::string big;
    while (big.size() <= serialcomm::kTableFileLimit) big += line;
    std::ofstream(large, std::ios::binary) << big;
    const std::string bigSize = std::to_string(big.size());
    const std::string var = " (TELLARO_SERIALCOMM) ";
    const std::pair<std::filesystem::path, std::string> rows[] = {
        {dir.path() / "absent", "is missing"},
        {fifo, "is not read: it is a FIFO, not a regular file"},
        {"/dev/zero", "is not read: it is a character device, not a regular file"},
        {dir.path(), "is not read: it is a folder, not a regular file"},
        {large, "is not read: it is larger than 64 KiB (" + bigSize + " bytes)"},
        {dir.path() / "absent" / "table", "is missing"},
    };
    for (const auto& [file, why] : rows) {
        const auto table = WithinDeadline(file);
        // A read still running after the deadline is one that blocked on the path.
        if (!table) {
            ADD_FAILURE() << file << " held the read";
            continue;
        }
        EXPECT_TRUE(table->entries.empty()) << file;
        EXPECT_EQ(table->notes,
                  std::vector<std::string>{"The port table file " + file.string() + var + why});
    }
}

// A file of exactly the bound is read whole.
TEST(PortTableFile, ReadsAFileOfTheBoundsSize) {
    TempDir dir;
    std::string text = "\\Device\\Serial0 COM1 /dev/pts/7\n";
    // Pads with spaces to exactly the bound. The spaces form a second line of blanks only, which
    // is skipped without a note.
    text.resize(serialcomm::kTableFileLimit, ' ');
    const auto table = serialcomm::ReadPortTableFileWithNotes(WriteFile(dir, text));
    EXPECT_EQ(table.entries, (std::vector<PortEntry>{{"\\Device\\Serial0", "COM1", "/dev/pts/7"}}));
    EXPECT_TRUE(table.notes.empty());
}

TEST(PortNumberOf, ParsesOnlyComNames) {
    // Only upper-case COM followed by decimal digits and nothing else is accepted. Leading zeros
    // are dropped, and an overlong number is refused.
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
    // "COM03" is found by number 3, and "LPT2" never matches, so port 2 is absent.
    EXPECT_EQ(serialcomm::DevicePathOfPort(table, 1), "/dev/ttyS0");
    EXPECT_EQ(serialcomm::DevicePathOfPort(table, 3), "/dev/ttyUSB0");
    EXPECT_EQ(serialcomm::DevicePathOfPort(table, 12), "/dev/ttyACM0");
    for (int absent : {0, -1, 2, 120}) {
        EXPECT_EQ(serialcomm::DevicePathOfPort(table, absent), std::nullopt) << absent;
    }
}

// ReadPortTable and the one-argument DevicePathOfPort take their table from the variable that
// Point set.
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
    // The note names both the file and the variable, and lookups then find nothing.
    Point(dir_.path() / "absent.txt");
    EXPECT_TRUE(serialcomm::ReadPortTable().empty());
    EXPECT_EQ(serialcomm::ReadPortTableWithNotes().notes,
              std::vector<std::string>{"The port table file " +
                                       (dir_.path() / "absent.txt").string() +
                                       " (TELLARO_SERIALCOMM) is missing"});
    EXPECT_EQ(serialcomm::DevicePathOfPort(1), std::nullopt);
}

} // namespace
