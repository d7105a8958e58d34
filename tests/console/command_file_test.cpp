// The command files of the raw command console: every form of line as a
// table, a file read whole with its refused lines named, and the four files
// shipped beside the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cctalk/command_codes.h"
#include "console/command_file.h"
#include "tests/support/temp_dir.h"

namespace tellaro::test {
namespace {

// One line of a command file, the command it should parse to (nullopt when none), and a piece of
// the expected refusal.
struct LineCase {
    const char* what;
    const char* line;
    std::optional<CommandDefinition> command;
    // Matched as a substring of the refusal; an empty value means the refusal must be empty.
    const char* refusal; // a part of the refusal; empty when none
};

// Names may be quoted or bare; blanks around fields are trimmed but kept inside quotes, where a
// comma does not split. A trailing carriage return is dropped, the header must be a plain decimal
// 0 to 255 and the count 0 to 16, and empty or blank lines yield neither a command nor a refusal.
// A field too long to quote is cut to 32 characters followed by an ellipsis.
const LineCase kLines[] = {
    {"quoted name", R"("cc_SIMPLE_POLL",254,0)", CommandDefinition{"cc_SIMPLE_POLL", 254, 0}, ""},
    {"unquoted name", "cc_REQUEST_BILL_ID,157,1", CommandDefinition{"cc_REQUEST_BILL_ID", 157, 1},
     ""},
    {"blanks around fields", "  cc_ROUTE_BILL ,\t154 , 1  ",
     CommandDefinition{"cc_ROUTE_BILL", 154, 1}, ""},
    {"blanks inside quotes kept, comma in quotes", R"( " poll, twice " , 254, 0)",
     CommandDefinition{" poll, twice ", 254, 0}, ""},
    {"line end of another system", "cc_RESET_DEVICE,1,0\r",
     CommandDefinition{"cc_RESET_DEVICE", 1, 0}, ""},
    {"extremes", "\"x\",0,16", CommandDefinition{"x", 0, 16}, ""},
    {"highest header", "\"x\",255,0", CommandDefinition{"x", 255, 0}, ""},
    {"empty line", "", std::nullopt, ""},
    {"blank line", "  \t ", std::nullopt, ""},
    {"missing field", "\"cc_SIMPLE_POLL\",254", std::nullopt, "a field is missing"},
    {"name only", "cc_SIMPLE_POLL", std::nullopt, "a field is missing"},
    {"empty count", "\"cc_SIMPLE_POLL\",254,", std::nullopt, "the data count \"\""},
    {"four fields", "a,1,0,5", std::nullopt, "more than three fields"},
    {"empty name", ",254,0", std::nullopt, "no name"},
    {"blank quoted name", R"("  ",254,0)", std::nullopt, "no name"},
    {"header above 255", "a,256,0", std::nullopt, "the header \"256\""},
    {"negative header", "a,-1,0", std::nullopt, "the header \"-1\""},
    {"header not a number", "a,poll,0", std::nullopt, "the header \"poll\""},
    {"header with trailing text", "a,25x,0", std::nullopt, "the header \"25x\""},
    {"header with decimals", "a,25.0,0", std::nullopt, "the header \"25.0\""},
    {"quoted header", "a,\"25\",0", std::nullopt, "the header \"25\""},
    {"count above the data boxes", "a,1,17", std::nullopt,
     "the data count \"17\" is not a number 0 to 16"},
    {"huge count", "a,1,99999999999", std::nullopt, "the data count \"99999999999\""},
    {"unclosed quote", "\"a,1,0", std::nullopt, "not closed"},
    {"text after the quote", "\"a\"b,1,0", std::nullopt, "text follows"},
    {"long header quoted short", "a,0123456789012345678901234567890123456789,0", std::nullopt,
     "the header \"01234567890123456789012345678901\u2026\" is not"},
};

TEST(CommandFileLine, EveryFormOfLine) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.what);
        const CommandLine line = ParseCommandLine(c.line);
        EXPECT_EQ(line.command, c.command);
        // An empty refusal in the table requires the parser to return an empty refusal too.
        if (*c.refusal == '\0')
            EXPECT_EQ(line.refusal, "");
        else
            EXPECT_NE(line.refusal.find(c.refusal), std::string::npos) << line.refusal;
    }
}

TEST(CommandFile, RefusedLinesAreNamedAndTheRestIsLoaded) {
    // The blank second line counts towards line numbers but is not refused, and the last line,
    // with no newline after it, is still read.
    std::istringstream in("\"cc_SIMPLE_POLL\",254,0\n"
                          "\n"
                          "cc_BAD,300,0\n"
                          "\"cc_REQUEST_BILL_ID\",157,1\n"
                          "cc_SIMPLE_POLL,1,0\n"
                          "cc_MISSING,2\n"
                          "\"cc_ROUTE_BILL\",154,1");
    const CommandFileRead read = ReadCommands(in, "cc4Command.cfg");
    EXPECT_TRUE(read.opened);
    const std::vector<CommandDefinition> expected{
        {"cc_SIMPLE_POLL", 254, 0}, {"cc_REQUEST_BILL_ID", 157, 1}, {"cc_ROUTE_BILL", 154, 1}};
    EXPECT_EQ(read.table.items, expected);
    EXPECT_EQ(read.table.count, 3);
    ASSERT_EQ(read.refused.size(), 3u);
    // rfind from position 0 checks that the refusal begins with the file name, line number and
    // reason.
    EXPECT_EQ(read.refused[0].rfind("cc4Command.cfg line 3: the header \"300\"", 0), 0u)
        << read.refused[0];
    // The list key is the name: the first command of a name stays.
    EXPECT_EQ(read.refused[1],
              "cc4Command.cfg line 5: the name \"cc_SIMPLE_POLL\" is listed already");
    EXPECT_EQ(read.refused[2].rfind("cc4Command.cfg line 6: a field is missing", 0), 0u)
        << read.refused[2];
}

// A file of many refused lines names the first few and counts the rest, so
// that its message box stays within the screen.
TEST(CommandFile, MessageNamesTheFirstRefusedLinesAndCountsTheRest) {
    std::string text = "cc_SIMPLE_POLL,254,0\n";
    for (int i = 0; i < 5000; ++i) text += "cc_BAD,300,0\n";
    std::istringstream in(text);
    const CommandFileRead read = ReadCommands(in, "cc1Commands.cfg");
    EXPECT_EQ(read.table.count, 1);
    ASSERT_EQ(read.refused.size(), 5000u) << "every refused line is kept";
    std::string expected = "Lines of the command file left out:";
    for (int line = 2; line <= 11; ++line)
        expected += "\ncc1Commands.cfg line " + std::to_string(line) +
                    ": the header \"300\" is not a number 0 to 255";
    EXPECT_EQ(RefusedLinesMessage(read.refused), expected + "\n\u2026 and 4990 more lines refused");

    // Eleven refused lines name ten and count one with the singular "line"; exactly ten are all
    // named with no count.
    const std::vector<std::string> eleven(11, "x");
    EXPECT_TRUE(RefusedLinesMessage(eleven).ends_with("\nx\n\u2026 and 1 more line refused"));
    const std::vector<std::string> ten(10, "x");
    EXPECT_TRUE(RefusedLinesMessage(ten).ends_with(":\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx"))
        << "ten are all named";
}

TEST(CommandFile, MissingOrUnreadableFileIsNotOpened) {
    TempDir dir;
    // Both a path that does not exist and a path naming a folder leave the read unopened with an
    // empty table.
    for (const std::string& path : {(dir.path() / "none.cfg").string(), dir.path().string()}) {
        SCOPED_TRACE(path);
        const CommandFileRead read = ReadCommandFile(path);
        EXPECT_FALSE(read.opened);
        EXPECT_EQ(read.table.count, 0);
        EXPECT_TRUE(read.table.items.empty());
    }
}

TEST(CommandFile, FileOfEachInterfaceNameExactly) {
    EXPECT_EQ(CommandFileName("CCT"), "cctalkCommands.cfg");
    EXPECT_EQ(CommandFileName("CC1"), "cc1Commands.cfg");
    EXPECT_EQ(CommandFileName("CC2"), "cc2Command.cfg");
    EXPECT_EQ(CommandFileName("CC4"), "cc4Command.cfg");
    // Matching is exact: lower case, a trailing blank, an empty name or any other interface gives
    // no file name.
    for (const char* other : {"CC6", "cc4", "CC4 ", "", "CC5"})
        EXPECT_FALSE(CommandFileName(other)) << other;
}

// The files the build copies beside the program load whole.
TEST(CommandFile, ShippedFilesLoadWithoutARefusedLine) {
    // TELLARO_PROGRAM_FOLDER is the folder the build copies the files into; each must open, refuse
    // no line, hold commands and start with cc_SIMPLE_POLL, header 254, no data.
    for (const char* name : {"CCT", "CC1", "CC2", "CC4"}) {
        const std::string path =
            std::string(TELLARO_PROGRAM_FOLDER) + "/" + std::string(*CommandFileName(name));
        SCOPED_TRACE(path);
        const CommandFileRead read = ReadCommandFile(path);
        ASSERT_TRUE(read.opened);
        EXPECT_EQ(read.refused, std::vector<std::string>{});
        EXPECT_GT(read.table.count, 0);
        EXPECT_EQ(read.table.items.front(), (CommandDefinition{"cc_SIMPLE_POLL", 254, 0}));
    }
}

// A shipped command named as one the command layer sends carries its header.
TEST(CommandFile, ShippedCommandsOfTheLayersLabelsCarryItsHeaders) {
    using namespace cc;
    // The command codes the cctalk layer sends, whose labels are matched against the names in the
    // shipped files.
    const CommandCode sent[] = {SimplePoll,
                                RequestEquipCatId,
                                RequestManfId,
                                RequestCommsRev,
                                RequestProductCode,
                                RequestAddressMode,
                                RequestSoftwareRevision,
                                RequestBuildCode,
                                SerialNumber,
                                RequestDataStorage,
                                EnterPinNumber,
                                ResetDevice,
                                RequestBillId,
                                RequestCountryScaling,
                                RequestHopperCoin,
                                BillOperatingMode,
                                RequestEncryptionSupport,
                                RequestEncryptedMonetaryId,
                                EncryptedRequestStatus,
                                SwitchDesKey,
                                SwitchBnvCode,
                                StoreEncryptionCode,
                                PumpRng,
                                RequestStatus,
                                McRequestStatus,
                                TestHopper,
                                RequestHopperStatus,
                                RequestLevel,
                                ReadBufferedBillEvents,
                                ReadBarcodeData,
                                RunUnitCalibration,
                                ModifyInhibitStatus,
                                ModifyMasterInhibit,
                                EnableHopper,
                                RouteBill,
                                GetDeviceSetup,
                                McGetDeviceSetup,
                                SetRouting,
                                McSetNoteRoute,
                                GetRouting,
                                McGetNoteRoute,
                                SetValueAmount,
                                McSetNoteAmount,
                                GetValueAmount,
                                McGetNoteAmount,
                                GetMinPayout,
                                McGetMinimumPayout,
                                GetPayoutOptions,
                                Empty,
                                EmptyPayout,
                                PayoutAmount,
                                McPayoutAmount,
                                FloatAmount,
                                McFloatAmount,
                                PayoutByDenom,
                                McPayoutByDenom,
                                FloatByDenom,
                                McFloatByDenom,
                                DispenseHopperCoins,
                                CC4PumpRng,
                                CC4RequestCipher,
                                EnableRecycler,
                                CC4Dispense,
                                CC4GetStatus,
                                CC4StoreBillCashbox,
                                CC4RequestVariableMc,
                                ModifyVariableMc,
                                RequestRecyclerVersion,
                                RequestTotalCount,
                                RequestRecyclerCount,
                                RequestCurrentCount,
                                GetCurrentInterface,
                                GetInterface,
                                GetConfigOptions,
                                GetRates};
    // Any shipped command whose name equals a code's label must carry that code's header, and each
    // file must match at least one label, so an empty match does not pass.
    for (const char* name : {"CCT", "CC1", "CC2", "CC4"}) {
        const std::string path =
            std::string(TELLARO_PROGRAM_FOLDER) + "/" + std::string(*CommandFileName(name));
        int matched = 0;
        for (const CommandDefinition& c : ReadCommandFile(path).table.items) {
            for (const CommandCode& code : sent) {
                if (code.label != c.name) continue;
                ++matched;
                EXPECT_EQ(c.code, code.header) << path << ": " << c.name;
            }
        }
        EXPECT_GT(matched, 0) << path;
    }
}

} // namespace
} // namespace tellaro::test
