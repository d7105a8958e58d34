/*
 * Checks the wrappers that load a shared library from the program folder and bind its exports by
 * name. It covers the case where the library loads and the cases where the library or one of its
 * exports is missing. Each wrapper takes a path and a failure callback, and the tests collect the
 * callback's messages to count how many reports were made. The link tests use a test library that
 * answers every packet and counts opens, so its reply byte shows how many opens one loaded copy
 * served. Table-driven tests then swap in an absent file to check that secured payout commands are
 * withheld and the device's event box says why.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cctalk/encryption_keys.h"
#include "cctalk/exchange.h"
#include "cctalk/payout.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/program_folder.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

// Every library in these tests is named by its full path: ProgramFolder(), a slash, then the file
// name.
std::string InBinFolder(const char* file) { return ProgramFolder() + "/" + file; }

TEST(BoundLinkLibraryTest, LoadsAtTheFirstCallAndBindsByName) {
    std::vector<std::string> failures;
    // The failure callback only appends, so an empty vector at the end means no load or bind
    // problem was reported.
    BoundLinkLibrary link(InBinFolder("libtest_fake_link.so"),
                          [&](const std::string& m) { failures.push_back(m); });
    // The test library returns 1 only for port 7, so port 3 gives 0, yet both calls still count as
    // opens.
    EXPECT_EQ(link.OpenCCTComPort(7), 1);
    EXPECT_EQ(link.OpenCCTComPort(3), 0);

    Bench b;
    // Plugs the wrapper into the bench's environment so that SendCommand below goes through it.
    b.cct.env.link = &link;
    DeviceRecord d;
    SetTx(d.cmd, {254});
    d.cmdInfo.commandName = "cc_SIMPLE_POLL";
    EXPECT_TRUE(SendCommand(b.cct, d.cmd, d.cmdInfo, {.deviceName = "Payout"}));
    // The test library puts its open count in rxData[0], so 2 means the two opens above and this
    // send all reached one loaded copy.
    EXPECT_EQ(d.cmd.rxData[0], 2) << "the same loaded library served both opens";
    // The test library echoes the first letter of commandName, so 'c' from "cc_SIMPLE_POLL" shows
    // the label text reached it.
    EXPECT_EQ(d.cmdInfo.packets[kPacketPlainRx].bytes[0], 'c');
    EXPECT_TRUE(failures.empty());
}

TEST(BoundLinkLibraryTest, MissingLibraryIsReportedOnceAndSendsHaveNoReply) {
    std::vector<std::string> failures;
    BoundLinkLibrary link(InBinFolder("libnot_there.so"),
                          [&](const std::string& m) { failures.push_back(m); });
    CctCommand cmd{};
    // Preset to a received reply of four bytes so the test can see an unbound send overwrite both
    // fields.
    cmd.responseStatus = kReplyReceived;
    cmd.rxLength = 4;
    CctCommandInfoText info{};
    link.CCTSendPacket(cmd, info);
    EXPECT_EQ(cmd.responseStatus, kNoReply);
    EXPECT_EQ(cmd.rxLength, 0);
    // Opens also fall back to 0 once the load has failed.
    EXPECT_EQ(link.OpenCCTComPort(1), 0);
    // Two calls hit the failed load but only one report is made, and it names the missing file.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("libnot_there.so"), std::string::npos);
}

TEST(BoundLinkLibraryTest, MissingExportIsReported) {
    std::vector<std::string> failures;
    BoundLinkLibrary link(InBinFolder("libtest_incomplete_link.so"),
                          [&](const std::string& m) { failures.push_back(m); });
    // This library exports OpenCCTComPort alone, so nothing is bound and even that export is not
    // called. The single report names CloseCCTComPort.
    EXPECT_EQ(link.OpenCCTComPort(1), 0) << "not bound while an export is missing";
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("CloseCCTComPort"), std::string::npos);
}

} // namespace
} // namespace tellaro::test

namespace tellaro::test {
namespace {

TEST(BoundCipherLibraryTest, CallsTheCipherLibraryByName) {
    std::vector<std::string> failures;
    BoundCipherLibrary ciphers(InBinFolder(kCipherLibraryFile),
                               [&](const std::string& m) { failures.push_back(m); });
    CrcRecord in{};
    const char text[] = "123456789";
    // Copies the nine digits without the terminating zero; dataLength tells the library how many
    // bytes to use.
    std::copy(text, text + 9, in.data);
    in.dataLength = 9;
    const CrcRecord out = ciphers.calcCRC(in);
    // result0 and result1 are the two check-value bytes the library computes for "123456789".
    EXPECT_EQ(out.result0, 0x31);
    EXPECT_EQ(out.result1, 0xC3);
    // The keyed operations are reached too: each changes the first 8 bytes.
    EXPECT_NE(0, std::memcmp(ciphers.EncryptHopperData(in).data, in.data, 8));
    EXPECT_NE(0, std::memcmp(ciphers.EncryptHopperData1_2(in).data, in.data, 8));
    EXPECT_NE(0, std::memcmp(ciphers.EncryptCC4Data(in).data, in.data, 8));
    EXPECT_TRUE(failures.empty());
}

} // namespace
} // namespace tellaro::test

namespace tellaro::test {
namespace {

TEST(BoundDesLibraryTest, CallsTheDesLibraryByName) {
    std::vector<std::string> failures;
    BoundDesLibrary des(InBinFolder(kDesLibraryFile),
                        [&](const std::string& m) { failures.push_back(m); });
    // The classic example: key 133457799BBCDFF1, block 0123456789ABCDEF.
    DesCipherRecord r{};
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const uint8_t block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const uint8_t cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    std::copy_n(key, 8, r.keyBytes);
    std::copy_n(block, 8, r.dataBlock);
    // The second argument sets the direction of the key schedule: with 0, the desEnc call that
    // follows enciphers the block.
    des.desKeyGen(r, 0);
    des.desEnc(r);
    EXPECT_EQ(0, std::memcmp(r.dataBlock, cipher, 8));
    // With 1, the same desEnc call deciphers, turning the ciphertext back into the original block;
    // the schedule, not the call, picks the direction.
    des.desKeyGen(r, 1);
    des.desEnc(r);
    EXPECT_EQ(0, std::memcmp(r.dataBlock, block, 8));
    EXPECT_TRUE(failures.empty());
}

} // namespace
} // namespace tellaro::test

namespace tellaro::test {
namespace {

// Whatever the input holds (the device's cipher key among it), an operation
// of a library that could not be bound gives back zeros.
TEST(BoundCipherLibraryTest, UnboundLibraryGivesZeroedRecordsNeverItsInput) {
    std::vector<std::string> failures;
    BoundCipherLibrary ciphers(InBinFolder("libnot_there.so"),
                               [&](const std::string& m) { failures.push_back(m); });
    CrcRecord in{};
    // Every field is made nonzero, so an all-zero output cannot have come from copying the input.
    std::fill(std::begin(in.data), std::end(in.data), uint8_t{0xA5});
    in.result0 = 1;
    in.result1 = 2;
    in.dataLength = 9;
    const CrcRecord zero{};
    using Op = CrcRecord (BoundCipherLibrary::*)(const CrcRecord&);
    // Member-function pointers let each of the four operations run on the same input with the same
    // check.
    for (Op op : {&BoundCipherLibrary::calcCRC, &BoundCipherLibrary::EncryptHopperData,
                  &BoundCipherLibrary::EncryptHopperData1_2, &BoundCipherLibrary::EncryptCC4Data}) {
        const CrcRecord out = (ciphers.*op)(in);
        EXPECT_EQ(0, std::memcmp(&out, &zero, sizeof out));
    }
    EXPECT_FALSE(ciphers.isBound());
    // Four calls against the failed load still give a single report.
    EXPECT_EQ(failures.size(), 1u);
}

// Every secured command, at every level that needs a cipher library: sent
// when the libraries are bound; when one is not, nothing goes out and the
// device's event box says why.
TEST(UnboundCipherLibraries, NoSecuredCommandIsSent) {
    enum Missing { Ciphers, Des };
    // Sets up a device with one denomination of 100 and small payout, float and coin counts, so
    // every command below has something to send at the given security level.
    auto hopper = [](DeviceRecord& d, uint8_t lv) {
        d.securityLevel = lv;
        d.payoutValue = 150;
        d.floatValue = 300;
        d.coinsToPay = 3;
        d.denomCount = 1;
        d.denomValues = {100};
        d.payCounts = {2};
        d.floatCounts = {2};
        d.payCountTotal = 2;
    };
    // Each row gives the command's label, its security level, whether CC4 DES is on, which library
    // to drop in the unbound run, and the call that sends.
    const struct {
        const char* what;
        uint8_t level;
        bool cc4Des;
        Missing missing;
        std::function<void(Cct&, DeviceRecord&)> run;
    } rows[] = {
        {"payout ZTR 1-1", level::Ztr11, false, Ciphers,
         [](Cct& c, DeviceRecord& d) { PayoutAmount(c, d); }},
        {"payout ZTR 1-2", level::Ztr12, false, Ciphers,
         [](Cct& c, DeviceRecord& d) { PayoutAmount(c, d); }},
        {"payout DES, no CRC", level::Des, false, Ciphers,
         [](Cct& c, DeviceRecord& d) { PayoutAmount(c, d); }},
        {"payout DES", level::Des, false, Des, [](Cct& c, DeviceRecord& d) { PayoutAmount(c, d); }},
        {"float ZTR 1-1", level::Ztr11, false, Ciphers,
         [](Cct& c, DeviceRecord& d) { FloatAmount(c, d); }},
        {"pay by denomination ZTR 1-2", level::Ztr12, false, Ciphers,
         [](Cct& c, DeviceRecord& d) { PayByDenomination(c, d, 0); }},
        {"float by denomination DES", level::Des, false, Des,
         [](Cct& c, DeviceRecord& d) { PayByDenomination(c, d, 1); }},
        {"coin dispense ZTR 1-1", level::Ztr11, false, Ciphers,
         [](Cct& c, DeviceRecord& d) { DispenseHopperCoins(c, d, 167); }},
        {"coin dispense DES", level::Des, false, Des,
         [](Cct& c, DeviceRecord& d) { DispenseHopperCoins(c, d, 167); }},
        {"note dispense", level::None, false, Ciphers,
         [](Cct& c, DeviceRecord& d) {
             d.billsToPay = 1;
             CC4DispenseBills(c, d);
         }},
        {"note dispense DES", level::None, true, Des,
         [](Cct& c, DeviceRecord& d) {
             d.billsToPay = 1;
             CC4DispenseBills(c, d);
         }},
    };
    // Each row runs twice: once with both libraries loaded and once with the row's chosen library
    // missing.
    for (const auto& row : rows) {
        for (const bool bound : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (bound ? ", bound" : ", not bound"));
            std::vector<std::string> failures;
            auto record = [&](const std::string& m) { failures.push_back(m); };
            auto file = [&](const char* name, Missing m) {
                // Only the library named by the row's missing field is pointed at an absent file;
                // the other still loads, so each row shows that one library alone blocks the send.
                return InBinFolder(!bound && row.missing == m ? "libnot_there.so" : name);
            };
            BoundCipherLibrary ciphers(file(kCipherLibraryFile, Ciphers), record);
            BoundDesLibrary des(file(kDesLibraryFile, Des), record);
            Bench b;
            b.cct.env.ciphers = &ciphers;
            b.cct.env.des = &des;
            // Answers every packet with an empty data reply so bound runs can complete their
            // exchanges.
            b.link.responder = [](const SentPacket&) { return DataReply({}); };
            DeviceRecord d;
            d.kind = "Payout";
            d.cmd.destAddress = 3;
            // Only the second note-dispense row turns on DES, which makes that command need the
            // DES library.
            d.cmd.desEnabled = row.cc4Des ? 1 : 0;
            auto box = std::make_shared<RecordingBox>();
            d.eventBox = box;
            hopper(d, row.level);
            row.run(b.cct, d);
            if (bound) {
                // A bound run must send at least one packet and report no failure.
                EXPECT_FALSE(b.link.sent.empty());
                EXPECT_TRUE(failures.empty());
                continue;
            }
            // An unbound run sends nothing, reports the load failure once, and leaves both texts
            // in the event box.
            EXPECT_TRUE(b.link.sent.empty());
            EXPECT_EQ(failures.size(), 1u);
            EXPECT_NE(box->text.find("PAYOUT NOT SENT"), std::string::npos) << box->text;
            EXPECT_NE(box->text.find("The cipher library could not be loaded"), std::string::npos)
                << box->text;
        }
    }
}

// A DES key change enciphers both keys; without the DES library it is not sent.
TEST(UnboundCipherLibraries, NoDesKeyChangeIsSent) {
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "bound" : "not bound");
        BoundDesLibrary des(InBinFolder(bound ? kDesLibraryFile : "libnot_there.so"),
                            [](const std::string&) {});
        Bench b;
        b.cct.env.des = &des;
        b.link.responder = [](const SentPacket&) { return DataReply({}); };
        DeviceRecord d;
        d.cmd.destAddress = 3;
        // SwitchDesKey reports success only when the DES library is bound, and then exactly one
        // packet goes out.
        EXPECT_EQ(SwitchDesKey(b.cct, d, "0123456789ABCDEF"), bound);
        EXPECT_EQ(b.link.sent.size(), bound ? 1u : 0u);
    }
}

} // namespace
} // namespace tellaro::test
