/*
 * Builds the serial port table, either from the file named by the environment variable or from
 * sysfs, and finds the device path that serves a COM number. A file is first read by ReadBounded,
 * which takes only a regular file within kTableFileLimit. ReadPortTableTextWithNotes then keeps
 * each line of exactly three blank-separated fields and turns the other lines into notes. Each
 * plain function returns only the entries of its WithNotes counterpart. DevicePathOfPort matches
 * entries through PortNumberOf, so only "COM<digits>" names are ever found.
 */
#include "serialcomm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace serialcomm {

namespace {

// Owns one descriptor and closes it when it leaves scope, so every early return in ReadBounded
// closes the file; copying is deleted so it is closed only once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string KindOfFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

std::string TooLarge(std::size_t size) {
    return "is not read: it is larger than " + std::to_string(kTableFileLimit / 1024) + " KiB (" +
           std::to_string(size) + " bytes)";
}

// The file's text, or why it is not read. Opened without blocking, so that a
// FIFO with no writer does not hold the start-up.
std::optional<std::string> ReadBounded(const std::filesystem::path& file, std::string& why) {
    const Fd fd(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only ENOENT reads as "is missing"; any other open failure carries the system's message.
        why = errno == ENOENT ? "is missing" : std::string("cannot be read: ") + strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        why = std::string("cannot be read: ") + strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not read: it is " + KindOfFile(st.st_mode) + ", not a regular file";
        return std::nullopt;
    }
    // Checking the size before reading refuses an oversized file without reading it: a 70000-byte
    // file exceeds 65536 and gives "larger than 64 KiB (70000 bytes)".
    if (static_cast<std::uintmax_t>(st.st_size) > kTableFileLimit) {
        why = TooLarge(static_cast<std::size_t>(st.st_size));
        return std::nullopt;
    }
    // One byte past the bound shows a file that grew since fstat.
    std::string text(kTableFileLimit + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd.get(), text.data() + got, text.size() - got);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("cannot be read: ") + strerror(errno);
            return std::nullopt;
        }
        // End of file: a file that shrank since fstat is read only as far as it goes.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The loop stops at limit + 1 bytes, so got passes the limit only when the file grew after
    // fstat.
    if (got > kTableFileLimit) {
        why = TooLarge(got);
        return std::nullopt;
    }
    text.resize(got);
    return text;
}

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Tab, carriage return and the other space characters are not faults, so a line ending in
    // "\r\n" still reads; other bytes below 0x20 and DEL are.
    return (u < 0x20 || u == 0x7f) && std::isspace(u) == 0;
}

// Why a line that is not blank cannot be a port, or empty when it can.
std::string LineFault(const std::string& line, std::size_t fields) {
    // The control-character test runs first, so it is the reason given even when the field count
    // is wrong too.
    if (std::any_of(line.begin(), line.end(), IsControl)) return "it holds a control character";
    if (fields == 3) return {};
    const std::string has =
        "it has " + std::to_string(fields) + (fields == 1 ? " field" : " fields");
    // For example, 2 fields give "it has 2 fields of the 3 a port needs: device name, port name
    // and device path".
    return has + (fields < 3 ? " of the 3 a port needs" : " where a port has 3") +
           ": device name, port name and device path";
}

} // namespace

PortTable ReadPortTableWithNotes() {
    const char* file = std::getenv(kTableVariable);
    // An empty value counts as unset, and the table then comes from sysfs with no notes.
    if (file != nullptr && *file != '\0') {
        return ReadPortTableFileWithNotes(file);
    }
    return {ReadPortTableFromSysfs("/sys"), {}};
}

std::vector<PortEntry> ReadPortTable() { return ReadPortTableWithNotes().entries; }

PortTable ReadPortTableFileWithNotes(const std::filesystem::path& file) {
    std::string why;
    const auto text = ReadBounded(file, why);
    if (!text) {
        // The note names both the file and the variable; the table has no entries.
        return {{}, {"The port table file " + file.string() + " (" + kTableVariable + ") " + why}};
    }
    return ReadPortTableTextWithNotes(*text);
}

std::vector<PortEntry> ReadPortTableFile(const std::filesystem::path& file) {
    return ReadPortTableFileWithNotes(file).entries;
}

PortTable ReadPortTableTextWithNotes(std::string_view text) {
    PortTable table;
    std::istringstream in{std::string(text)};
    std::string line;
    std::size_t skipped = 0;
    // Every line is counted, blank ones too, so a note's number is the line's number in the file.
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string w; words >> w;) fields.push_back(std::move(w));
        // Lines of only blanks are skipped without a note and are not counted as skipped.
        if (fields.empty()) continue;
        const std::string fault = LineFault(line, fields.size());
        if (fault.empty()) {
            table.entries.push_back({fields[0], fields[1], fields[2]});
        } else if (++skipped <= kSkippedLinesNamed) {
            table.notes.push_back("Port table line " + std::to_string(number) +
                                  " skipped: " + fault);
        }
    }
    if (skipped > kSkippedLinesNamed) {
        table.notes.push_back("\u2026 and " + std::to_string(skipped - kSkippedLinesNamed) +
                              " more lines skipped");
    }
    return table;
}

std::vector<PortEntry> ReadPortTableText(std::string_view text) {
    return ReadPortTableTextWithNotes(text).entries;
}

std::optional<int> PortNumberOf(const std::string& portName) {
    // A name needs at least one character after "COM" and at most 9 digits, so the number stays
    // below 10^9 and fits an int. "COM007" gives 7; "COM" and "COM1a" give nullopt.
    constexpr std::size_t kPrefix = 3;
    if (portName.size() <= kPrefix || portName.compare(0, kPrefix, "COM") != 0 ||
        portName.size() > kPrefix + 9) {
        return std::nullopt;
    }
    int number = 0;
    for (std::size_t i = kPrefix; i < portName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(portName[i]);
        if (std::isdigit(c) == 0) {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<std::string> DevicePathOfPort(const std::vector<PortEntry>& table, int portNumber) {
    // The first matching entry wins, and "COM1" and "COM01" both match 1.
    const auto it = std::find_if(table.begin(), table.end(), [portNumber](const PortEntry& e) {
        return PortNumberOf(e.portName) == portNumber;
    });
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->devicePath;
}

std::optional<std::string> DevicePathOfPort(int portNumber) {
    // Reads the table again on every call, from the file or from sysfs.
    return DevicePathOfPort(ReadPortTable(), portNumber);
}

} // namespace serialcomm
