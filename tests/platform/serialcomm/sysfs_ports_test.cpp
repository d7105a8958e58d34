#include "port_entry_print.h"
#include "serialcomm.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
using serialcomm::PortEntry;
using tellaro::test::TempDir;

// A sysfs tree laid out as the kernel does: /class/tty/<tty> links to the
// tty's folder under /devices, whose "device" links to the hardware's folder,
// whose "driver" links into /bus/<bus>/drivers.
class FakeSysfs {
public:
    const fs::path& root() const { return dir_.path(); }

    // A tty whose device is bound to `driver` on `bus` directly (USB serial,
    // older kernels).
    void AddTty(const std::string& tty, const std::string& driver, std::optional<int> type = {}) {
        const fs::path hardware = NewDevice(tty);
        Bind(hardware, "platform", driver);
        AddClassEntry(tty, hardware, type);
    }

    // A serial-core tty of Linux 6.5 and later: its device is a serial-base
    // port under a serial-base controller under the hardware.
    void AddSerialBaseTty(const std::string& tty, const std::string& driver,
                          std::optional<int> type) {
        const fs::path hardware = NewDevice(tty);
        Bind(hardware, "pnp", driver);
        const fs::path ctrl = hardware / "00:00:0";
        fs::create_directories(ctrl);
        Bind(ctrl, "serial-base", "ctrl");
        const fs::path port = ctrl / "00:00:0.0";
        fs::create_directories(port);
        Bind(port, "serial-base", "port");
        AddClassEntry(tty, port, type);
    }

    // A tty without hardware (virtual terminal, console).
    void AddVirtualTty(const std::string& tty) {
        fs::create_directories(root() / "devices" / "virtual" / "tty" / tty);
        Link(root() / "class" / "tty" / tty, root() / "devices" / "virtual" / "tty" / tty);
    }

    // A tty whose hardware has no driver bound.
    void AddUnboundTty(const std::string& tty) { AddClassEntry(tty, NewDevice(tty), {}); }

private:
    fs::path NewDevice(const std::string& tty) {
        const fs::path dev = root() / "devices" / ("hw-" + tty);
        fs::create_directories(dev);
        return dev;
    }

    void Bind(const fs::path& device, const std::string& bus, const std::string& driver) {
        const fs::path drv = root() / "bus" / bus / "drivers" / driver;
        fs::create_directories(drv);
        Link(device / "driver", drv);
    }

    void AddClassEntry(const std::string& tty, const fs::path& device, std::optional<int> type) {
        const fs::path ttyDir = device / "tty" / tty;
        fs::create_directories(ttyDir);
        Link(ttyDir / "device", device);
        if (type) {
            std::ofstream(ttyDir / "type") << *type << "\n";
        }
        Link(root() / "class" / "tty" / tty, ttyDir);
    }

    static void Link(const fs::path& at, const fs::path& target) {
        fs::create_directories(at.parent_path());
        fs::create_directory_symlink(fs::relative(target, at.parent_path()), at);
    }

    TempDir dir_;
};

struct DriverRow {
    const char* tty;
    const char* driver;
    bool serialBase;
    const char* deviceName;
};

TEST(SysfsPorts, DeviceNameFollowsTheDriver) {
    const DriverRow rows[] = {
        {"ttyS0", "serial8250", false, "\\Device\\Serial0"},
        {"ttyS1", "serial", false, "\\Device\\Serial1"},
        {"ttyS0", "serial", true, "\\Device\\Serial0"},
        {"ttyS3", "serial8250", true, "\\Device\\Serial3"},
        {"ttyUSB0", "ftdi_sio", false, "\\Device\\VCP0"},
        {"ttyACM2", "cdc_acm", false, "\\Device\\USBSER2"},
        {"ttyUSB3", "cp210x", false, "\\Device\\slabser3"},
        {"ttyUSB1", "pl2303", false, "\\Device\\pl23031"},
        {"ttyAMA0", "uart-pl011", true, "\\Device\\uart-pl0110"},
        {"ttyS4", "dw-apb-uart", true, "\\Device\\dw-apb-uart4"},
    };
    for (const auto& row : rows) {
        FakeSysfs sys;
        if (row.serialBase) {
            sys.AddSerialBaseTty(row.tty, row.driver, 4);
        } else {
            sys.AddTty(row.tty, row.driver);
        }
        const auto table = serialcomm::ReadPortTableFromSysfs(sys.root());
        ASSERT_EQ(table.size(), 1u) << row.tty << " " << row.driver;
        EXPECT_EQ(table[0].deviceName, row.deviceName) << row.tty << " " << row.driver;
        EXPECT_EQ(table[0].devicePath, std::string("/dev/") + row.tty);
    }
}

// Built-in ports keep COM<k+1>; the others follow the highest of them in the
// natural order of their names. Ports without hardware or a driver are left
// out.
TEST(SysfsPorts, PortNumbersAndWhatIsLeftOut) {
    FakeSysfs sys;
    sys.AddSerialBaseTty("ttyS0", "serial", 4);
    sys.AddSerialBaseTty("ttyS1", "serial8250", 4);
    sys.AddSerialBaseTty("ttyS2", "serial8250", 0); // no UART
    sys.AddTty("ttyS3", "serial8250");              // no type attribute: kept
    sys.AddTty("ttyUSB10", "ftdi_sio");
    sys.AddTty("ttyUSB2", "cp210x");
    sys.AddTty("ttyACM0", "cdc_acm");
    sys.AddVirtualTty("tty0");
    sys.AddVirtualTty("console");
    sys.AddUnboundTty("ttyUSB5");

    const std::vector<PortEntry> expected = {
        {"\\Device\\Serial0", "COM1", "/dev/ttyS0"},
        {"\\Device\\Serial1", "COM2", "/dev/ttyS1"},
        {"\\Device\\Serial3", "COM4", "/dev/ttyS3"},
        {"\\Device\\USBSER0", "COM5", "/dev/ttyACM0"},
        {"\\Device\\slabser2", "COM6", "/dev/ttyUSB2"},
        {"\\Device\\VCP10", "COM7", "/dev/ttyUSB10"},
    };
    EXPECT_EQ(serialcomm::ReadPortTableFromSysfs(sys.root()), expected);
}

TEST(SysfsPorts, WithoutBuiltInPortsUsbPortsStartAtCom1) {
    FakeSysfs sys;
    sys.AddTty("ttyUSB1", "ftdi_sio");
    sys.AddTty("ttyUSB0", "ftdi_sio");
    const std::vector<PortEntry> expected = {
        {"\\Device\\VCP0", "COM1", "/dev/ttyUSB0"},
        {"\\Device\\VCP1", "COM2", "/dev/ttyUSB1"},
    };
    EXPECT_EQ(serialcomm::ReadPortTableFromSysfs(sys.root()), expected);
}

// Port numbers are one byte in a packet record: ttyS255 would be COM256.
TEST(SysfsPorts, NumbersAbove255AreLeftOut) {
    FakeSysfs sys;
    sys.AddTty("ttyS254", "serial8250");
    sys.AddTty("ttyS255", "serial8250");
    sys.AddTty("ttyUSB0", "ftdi_sio");
    const std::vector<PortEntry> expected = {{"\\Device\\Serial254", "COM255", "/dev/ttyS254"}};
    EXPECT_EQ(serialcomm::ReadPortTableFromSysfs(sys.root()), expected);
}

TEST(SysfsPorts, MissingTreeGivesAnEmptyTable) {
    TempDir dir;
    EXPECT_TRUE(serialcomm::ReadPortTableFromSysfs(dir.path() / "nothing").empty());
}

} // namespace
