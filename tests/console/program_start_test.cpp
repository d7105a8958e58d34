// The built program started as over a remote shell: no display and no Qt
// platform named. --help and --version answer and end well; a plain start
// says what to do instead of ending in Qt's abort.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace tellaro::test {
namespace {

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

std::string Text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program run with `argument` in an environment of PATH and HOME alone
// (and the sanitizers' options, when set).
Outcome RunWithoutDisplay(const TempDir& dir, const std::string& argument) {
    std::string command = "env -i PATH=/usr/bin:/bin HOME=" + dir.str();
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            command += std::string(" ") + name + "='" + value + "'";
    command += " timeout 60 " + std::string(TELLARO_PROGRAM) + " " + argument + " >" + dir.str() +
               "/out 2>" + dir.str() + "/err";
    const int status = std::system(command.c_str());
    Outcome o;
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    o.out = Text(dir.path() / "out");
    o.err = Text(dir.path() / "err");
    return o;
}

TEST(ProgramWithoutDisplay, HelpAndVersionAnswerAndAPlainStartSaysWhatToDo) {
    TempDir dir;
    const Outcome help = RunWithoutDisplay(dir, "--help");
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: " + std::string(TELLARO_PROGRAM) + " [options]", 0), 0u)
        << help.out;
    for (const char* word : {"--start", "--run", "--version", "TELLARO_SERIALCOMM"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_EQ(help.err, "");

    const Outcome version = RunWithoutDisplay(dir, "--version");
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "Tellaro " TELLARO_VERSION "\n");
    EXPECT_EQ(version.err, "");

    const Outcome start = RunWithoutDisplay(dir, "");
    EXPECT_EQ(start.exitCode, 1) << "not Qt's abort (134): " << start.err;
    EXPECT_EQ(start.out, "");
    EXPECT_EQ(start.err, "tellaro: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Start "
                         "it on a desktop, under xvfb-run (xvfb-run -a tellaro), or unseen with "
                         "QT_QPA_PLATFORM=offscreen tellaro.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".config")) << "no settings touched";
}

} // namespace
} // namespace tellaro::test
