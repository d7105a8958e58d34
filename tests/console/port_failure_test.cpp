// The words for why a port could not be opened, for each errno an open of a
// serial port can give, as the link keeps it: reason, errno and the node's
// group. Tried through the wording itself, since a real open as root (as
// the tests run) is never refused for the exclusive mode or a permission.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/port_failure.h"
#include "wire/port_open_reason.h"

namespace tellaro {
namespace {

PortOpenFailure Refused(int osError, const std::string& group = "", int32_t groupId = -1) {
    PortOpenFailure f{ReasonOfOpenError(osError), osError, groupId, {}, {}, 0, {}};
    std::string("/dev/ttyUSB0").copy(f.path, sizeof f.path - 1);
    group.copy(f.group, sizeof f.group - 1);
    return f;
}

std::string NoPermission(const std::string& group) {
    return " No permission to open /dev/ttyUSB0: it belongs to the group " + group +
           "; the user must be in that group (sudo usermod -aG " + group +
           " $USER, then log in again)";
}

TEST(PortOpenFailureLine, EachErrnoOfAnOpenIsWordedForItsReason) {
    const std::string gone =
        " /dev/ttyUSB0 is gone: the device node does not exist (is the adapter plugged in?)";
    const std::string busy = " /dev/ttyUSB0 is busy: another program holds it open and locked; "
                             "close that program first";
    const struct {
        const char* name;
        PortOpenFailure failure;
        std::string line;
    } rows[] = {
        {"EACCES, with the node's group", Refused(EACCES, "dialout", 20), NoPermission("dialout")},
        {"EPERM", Refused(EPERM, "uucp", 14), NoPermission("uucp")},
        {"EACCES, a group without a name", Refused(EACCES, "", 977), NoPermission("977")},
        {"EACCES, group 0 without a name", Refused(EACCES, "", 0), NoPermission("0")},
        {"EACCES, group unknown", Refused(EACCES), NoPermission("that owns it")},
        {"EBUSY: held in exclusive mode", Refused(EBUSY), busy},
        {"EWOULDBLOCK: locked by another", Refused(EWOULDBLOCK), busy},
        {"ENOENT", Refused(ENOENT), gone},
        {"ENXIO", Refused(ENXIO), gone},
        {"ENODEV", Refused(ENODEV), gone},
        {"ENOTTY", Refused(ENOTTY), " /dev/ttyUSB0 is not a serial port"},
        {"EIO", Refused(EIO), " /dev/ttyUSB0 cannot be opened: Input/output error"},
        {"EMFILE", Refused(EMFILE), " /dev/ttyUSB0 cannot be opened: Too many open files"},
        {"EINTR", Refused(EINTR), " /dev/ttyUSB0 cannot be opened: Interrupted system call"},
    };
    for (const auto& row : rows) EXPECT_EQ(PortOpenFailureLine(row.failure), row.line) << row.name;
}

TEST(PortHolderLines, EachOtherHolderOfThePortIsNamed) {
    PortOpenFailure f{PortOpenReason::None, 0, -1, {}, {}, 2, {}};
    f.holders[0].processId = 1234;
    std::string("ModemManager").copy(f.holders[0].name, sizeof f.holders[0].name - 1);
    f.holders[1].processId = 77; // its name could not be read
    EXPECT_EQ(PortHolderLines("COM1", f),
              (std::vector<std::string>{
                  " COM1 is also open in process 1234 (ModemManager): it may take bytes from "
                  "the line",
                  " COM1 is also open in process 77: it may take bytes from the line"}));
    f.holderCount = 0;
    EXPECT_TRUE(PortHolderLines("COM1", f).empty());
    f.holderCount = 100; // never past the list
    EXPECT_EQ(PortHolderLines("COM1", f).size(), static_cast<std::size_t>(kMaxPortHolders));
}

} // namespace
} // namespace tellaro
