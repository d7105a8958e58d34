// The table of serial ports: device name (e.g. "\Device\Serial0"), port name
// ("COM1") and the device path that opens it ("/dev/ttyS0").
//
// When TELLARO_SERIALCOMM names a file, that file is the table: one port per
// line, "<device name> <port name> <device path>", separated by blanks.
// Otherwise the table is read from sysfs, every tty with a driver:
//   device name  serial8250 / serial on ttyS<k>: \Device\Serial<k>,
//                ftdi_sio: \Device\VCP<k>, cdc_acm: \Device\USBSER<k>,
//                cp210x: \Device\slabser<k>, other: \Device\<driver><k>,
//                k being the number at the end of the tty name;
//   port name    ttyS<k> is COM<k+1>; every other port follows the highest
//                of them, COM<m+1>, COM<m+2>, ... in the natural order of the
//                tty names (ttyACM0, ttyACM1, ttyACM10, ttyUSB0, ...), so a
//                number changes only when ports are added or removed;
//                numbers above 255 do not fit a packet record and are left
//                out;
//   device path  /dev/<tty>.
// A ttyS port whose "type" attribute is 0 has no UART behind it and is left
// out, as the kernel creates such ports whether or not the hardware exists.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serialcomm {

inline constexpr const char* kTableVariable = "TELLARO_SERIALCOMM";

struct PortEntry {
    std::string deviceName;
    std::string portName;
    std::string devicePath;

    friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

// A table file is read only when it is a regular file of at most this size,
// so that a device, a FIFO or a runaway file can neither block nor fill the
// memory.
inline constexpr std::size_t kTableFileLimit = 64 * 1024;
// Skipped lines named one by one; the rest are counted.
inline constexpr std::size_t kSkippedLinesNamed = 10;

// A table with what the operator should be told of it: why the file was not
// read, or which lines were skipped and why.
struct PortTable {
    std::vector<PortEntry> entries;
    std::vector<std::string> notes;
};

// The table from TELLARO_SERIALCOMM when it is set and not empty, else from
// the system's sysfs.
PortTable ReadPortTableWithNotes();
std::vector<PortEntry> ReadPortTable();

// The table from a file; blank lines are skipped in silence, malformed ones
// with a note. A file that is missing, cannot be read, is no regular file or
// is larger than kTableFileLimit gives an empty table and a note saying why.
PortTable ReadPortTableFileWithNotes(const std::filesystem::path& file);
std::vector<PortEntry> ReadPortTableFile(const std::filesystem::path& file);
// The same from the file's text.
PortTable ReadPortTableTextWithNotes(std::string_view text);
std::vector<PortEntry> ReadPortTableText(std::string_view text);

// The table from the sysfs mounted at `sysRoot` (normally "/sys"), in port
// number order.
std::vector<PortEntry> ReadPortTableFromSysfs(const std::filesystem::path& sysRoot);

// The number of "COM<n>" (leading zeros allowed), or nullopt for any other
// name.
std::optional<int> PortNumberOf(const std::string& portName);

// The device path of COM<portNumber> in `table`, or in ReadPortTable().
std::optional<std::string> DevicePathOfPort(const std::vector<PortEntry>& table, int portNumber);
std::optional<std::string> DevicePathOfPort(int portNumber);

} // namespace serialcomm
