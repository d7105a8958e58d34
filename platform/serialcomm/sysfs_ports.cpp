// The port table read from sysfs (/sys/class/tty/<tty>/device/driver).
#include "serialcomm.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <string_view>
#include <system_error>

namespace serialcomm {

namespace {

namespace fs = std::filesystem;

// Port numbers are one byte in a packet record.
constexpr int kMaxPortNumber = 255;

struct TtyName {
    std::string prefix; // "ttyUSB"
    std::string number; // "0"; empty when the name has no trailing digits
};

TtyName Split(const std::string& name) {
    std::size_t i = name.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])) != 0) {
        --i;
    }
    return {name.substr(0, i), name.substr(i)};
}

// Natural order: prefix first, then the trailing number by value.
bool NaturalLess(const TtyName& a, const TtyName& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    if (a.number.size() != b.number.size()) {
        return a.number.size() < b.number.size();
    }
    return a.number < b.number;
}

struct DriverName {
    std::string_view driver;
    std::string_view deviceBase;
};

constexpr std::array<DriverName, 3> kUsbDrivers = {{
    {"ftdi_sio", "\\Device\\VCP"},
    {"cdc_acm", "\\Device\\USBSER"},
    {"cp210x", "\\Device\\slabser"},
}};

std::string DeviceName(const std::string& driver, const TtyName& tty) {
    if (tty.prefix == "ttyS" && (driver == "serial8250" || driver == "serial")) {
        return "\\Device\\Serial" + tty.number;
    }
    for (const auto& known : kUsbDrivers) {
        if (driver == known.driver) {
            return std::string(known.deviceBase) + tty.number;
        }
    }
    return "\\Device\\" + driver + tty.number;
}

// The kernel reports port type 0 (unknown) for a ttyS slot without a UART.
bool HasNoUart(const fs::path& ttyDir) {
    std::ifstream in(ttyDir / "type");
    int type = -1;
    return in >> type && type == 0;
}

// The driver of the hardware behind a tty. Since Linux 6.5 the device of a
// serial-core tty is a port of the "serial-base" bus, whose drivers ("port",
// "ctrl") stand between it and the hardware's driver; walk up past them.
std::string DriverOf(const fs::path& ttyDir) {
    std::error_code ec;
    fs::path device = fs::canonical(ttyDir / "device", ec);
    for (int level = 0; !ec && level < 4; ++level) {
        const fs::path driver = fs::canonical(device / "driver", ec);
        if (ec) {
            return {};
        }
        if (driver.parent_path().parent_path().filename() != "serial-base") {
            return driver.filename().string();
        }
        device = device.parent_path();
    }
    return {};
}

struct Found {
    TtyName tty;
    std::string driver;
};

std::vector<Found> ScanTtys(const fs::path& sysRoot) {
    std::vector<Found> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sysRoot / "class" / "tty", ec)) {
        const std::string driver = DriverOf(entry.path());
        if (driver.empty()) {
            continue; // virtual terminals, consoles: no device behind them
        }
        TtyName tty = Split(entry.path().filename().string());
        if (tty.number.empty() || (tty.prefix == "ttyS" && HasNoUart(entry.path()))) {
            continue;
        }
        found.push_back({std::move(tty), driver});
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return NaturalLess(a.tty, b.tty); });
    return found;
}

} // namespace

std::vector<PortEntry> ReadPortTableFromSysfs(const fs::path& sysRoot) {
    const std::vector<Found> found = ScanTtys(sysRoot);
    const auto isBuiltIn = [](const Found& f) { return f.tty.prefix == "ttyS"; };

    std::vector<std::pair<int, const Found*>> numbered;
    int highestBuiltIn = 0;
    for (const auto& f : found) {
        if (isBuiltIn(f) && f.tty.number.size() <= 3) {
            numbered.push_back({std::stoi(f.tty.number) + 1, &f});
            highestBuiltIn = std::max(highestBuiltIn, numbered.back().first);
        }
    }
    int next = highestBuiltIn + 1;
    for (const auto& f : found) {
        if (!isBuiltIn(f)) {
            numbered.push_back({next++, &f});
        }
    }
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<PortEntry> table;
    for (const auto& [n, f] : numbered) {
        if (n <= kMaxPortNumber) {
            table.push_back({DeviceName(f->driver, f->tty), "COM" + std::to_string(n),
                             "/dev/" + f->tty.prefix + f->tty.number});
        }
    }
    return table;
}

} // namespace serialcomm
