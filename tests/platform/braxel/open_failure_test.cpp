// Why a port could not be opened, kept apart from the open's own result and
// told by CCTLastOpenFailure: each reason against a real node.
#include "link_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using tellaro::PortOpenFailure;
using tellaro::PortOpenReason;

PortOpenFailure LastFailure() {
    PortOpenFailure failure{};
    const int32_t code = CCTLastOpenFailure(&failure);
    EXPECT_EQ(code, static_cast<int32_t>(failure.reason));
    return failure;
}

std::string GroupOfNode(const std::string& path) {
    struct stat node {};
    if (stat(path.c_str(), &node) != 0) return "";
    const group* g = getgrgid(node.st_gid);
    return g != nullptr ? g->gr_name : "";
}

// A pseudo-terminal of its own, for the rows that change its node.
struct OwnPty {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    std::string slave;
    OwnPty() {
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~OwnPty() {
        if (master >= 0) close(master);
    }
};

struct Row {
    const char* name;
    std::string path; // empty: the port is not in the table
    PortOpenReason reason;
    int osError;
};

} // namespace

TEST_F(LinkTest, EachFailedOpenTellsWhy) {
    const std::string file = dir_.str() + "/not-a-terminal";
    std::ofstream(file) << "x";
    const std::string absent = dir_.str() + "/absent";
    const Row rows[] = {
        {"missing node", absent, PortOpenReason::Missing, ENOENT},
        {"regular file", file, PortOpenReason::NotSerial, ENOTTY},
        {"device that is no terminal", "/dev/null", PortOpenReason::NotSerial, ENOTTY},
        {"not in the table", "", PortOpenReason::NotInTable, 0},
    };
    for (const Row& row : rows) {
        WriteTable(row.path.empty() ? "" : "\\Device\\VCP0 COM3 " + row.path + "\n");
        EXPECT_EQ(OpenCCTComPort(3), 0) << row.name;
        const PortOpenFailure f = LastFailure();
        EXPECT_EQ(f.reason, row.reason) << row.name;
        EXPECT_EQ(f.osError, row.osError) << row.name;
        EXPECT_EQ(std::string(f.path), row.path) << row.name;
    }
    // The node that exists is named with its group; the missing one has none.
    WriteTable("\\Device\\VCP0 COM3 /dev/null\n");
    OpenCCTComPort(3);
    EXPECT_EQ(std::string(LastFailure().group), GroupOfNode("/dev/null"));
    WriteTable("\\Device\\VCP0 COM3 " + absent + "\n");
    OpenCCTComPort(3);
    EXPECT_EQ(LastFailure().groupId, -1);
    EXPECT_EQ(std::string(LastFailure().group), "");

    // An open that succeeds clears the reason; the result stays 1 or 0.
    ASSERT_EQ(OpenCCTComPort(1), 1);
    EXPECT_EQ(LastFailure().reason, PortOpenReason::None);
    EXPECT_EQ(CCTLastOpenFailure(nullptr), 0);
}

// A second program holds the line open and locked: the port is busy.
TEST_F(LinkTest, APortHeldByAnotherOpenerIsBusy) {
    const int holder = open(peer_.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenCCTComPort(1), 0);
    const PortOpenFailure f = LastFailure();
    EXPECT_EQ(f.reason, PortOpenReason::Busy);
    EXPECT_EQ(std::string(f.path), peer_.slavePath());
    close(holder);
    EXPECT_EQ(OpenCCTComPort(1), 1) << "free again once the holder let go";

    // Held by this library itself while open: a second opener is refused
    // (the terminal's exclusive mode, or the lock for a privileged opener).
    const int second = open(peer_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (second >= 0) {
        EXPECT_NE(flock(second, LOCK_EX | LOCK_NB), 0);
        close(second);
    } else {
        EXPECT_EQ(errno, EBUSY);
    }
}

// Opens COM3 in a child that has become the unprivileged user nobody, for
// a root that may open anything; its reason -1 when it could not become
// nobody.
PortOpenFailure OpenAsNobody(const std::filesystem::path& tableDir) {
    // The unprivileged child must read the port table.
    namespace fs = std::filesystem;
    fs::permissions(tableDir, fs::perms::owner_all | fs::perms::group_exec |
                                  fs::perms::others_exec | fs::perms::others_read);
    PortOpenFailure f{};
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return f;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        f.reason = static_cast<PortOpenReason>(-1); // could not become nobody
        if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0) {
            const int16_t opened = OpenCCTComPort(3);
            CCTLastOpenFailure(&f);
            if (opened != 0) f.reason = PortOpenReason::None;
        }
        const ssize_t n = write(pipeFds[1], &f, sizeof f);
        _exit(n == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(pipeFds[1]);
    const ssize_t n = child > 0 ? read(pipeFds[0], &f, sizeof f) : 0;
    close(pipeFds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    EXPECT_EQ(n, static_cast<ssize_t>(sizeof f));
    return f;
}

// A node the user may not open: read and write for its group only, opened by
// a user who is neither its owner with those rights nor in that group. As
// root (who may open anything) the open runs in a child that has become the
// unprivileged user nobody.
TEST_F(LinkTest, ANodeWithoutPermissionNamesItsGroup) {
    OwnPty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(chmod(pty.slave.c_str(), 0060), 0);
    WriteTable("\\Device\\VCP0 COM3 " + pty.slave + "\n");
    const std::string group = GroupOfNode(pty.slave);

    if (geteuid() != 0) {
        EXPECT_EQ(OpenCCTComPort(3), 0);
        const PortOpenFailure f = LastFailure();
        EXPECT_EQ(f.reason, PortOpenReason::Permission);
        EXPECT_EQ(f.osError, EACCES);
        EXPECT_EQ(std::string(f.group), group);
        return;
    }
    const PortOpenFailure f = OpenAsNobody(dir_.path());
    if (static_cast<int>(f.reason) == -1) {
        GTEST_SKIP() << "this process may not become the user nobody (uid 65534)";
    }
    EXPECT_EQ(f.reason, PortOpenReason::Permission);
    EXPECT_EQ(f.osError, EACCES);
    EXPECT_EQ(std::string(f.path), pty.slave);
    EXPECT_EQ(std::string(f.group), group);
}

// A node whose group has no name (getgrgid finds none): the group is told by
// its number, which the program then names. Root gives the node such a group.
TEST_F(LinkTest, ANodeOfAGroupWithoutANameTellsItsNumber) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a node another group";
    gid_t nameless = 54321;
    while (getgrgid(nameless) != nullptr) ++nameless;
    OwnPty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(chown(pty.slave.c_str(), static_cast<uid_t>(-1), nameless), 0);
    ASSERT_EQ(chmod(pty.slave.c_str(), 0060), 0);
    WriteTable("\\Device\\VCP0 COM3 " + pty.slave + "\n");
    const PortOpenFailure f = OpenAsNobody(dir_.path());
    if (static_cast<int>(f.reason) == -1) {
        GTEST_SKIP() << "this process may not become the user nobody (uid 65534)";
    }
    EXPECT_EQ(f.reason, PortOpenReason::Permission);
    EXPECT_EQ(f.groupId, static_cast<int32_t>(nameless));
    EXPECT_EQ(std::string(f.group), "");
}
