#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cctalk/exchange.h"
#include "platform/system/bound_libraries.h"
#include "platform/system/program_folder.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

std::string InBinFolder(const char* file) { return ProgramFolder() + "/" + file; }

TEST(BoundLinkLibraryTest, LoadsAtTheFirstCallAndBindsByName) {
    std::vector<std::string> failures;
    BoundLinkLibrary link(InBinFolder("libtest_fake_link.so"),
                          [&](const std::string& m) { failures.push_back(m); });
    EXPECT_EQ(link.OpenCCTComPort(7), 1);
    EXPECT_EQ(link.OpenCCTComPort(3), 0);

    Bench b;
    b.cct.env.link = &link;
    DeviceRecord d;
    SetTx(d.cmd, {254});
    d.cmdInfo.commandName = "cc_SIMPLE_POLL";
    EXPECT_TRUE(SendCommand(b.cct, d.cmd, d.cmdInfo, "Payout"));
    EXPECT_EQ(d.cmd.rxData[0], 2) << "the same loaded library served both opens";
    EXPECT_EQ(d.cmdInfo.packets[kPacketPlainRx].bytes[0], 'c');
    EXPECT_TRUE(failures.empty());
}

TEST(BoundLinkLibraryTest, MissingLibraryIsReportedOnceAndSendsHaveNoReply) {
    std::vector<std::string> failures;
    BoundLinkLibrary link(InBinFolder("libnot_there.so"),
                          [&](const std::string& m) { failures.push_back(m); });
    CctCommand cmd{};
    cmd.responseStatus = kReplyReceived;
    cmd.rxLength = 4;
    CctCommandInfoText info{};
    link.CCTSendPacket(cmd, info);
    EXPECT_EQ(cmd.responseStatus, kNoReply);
    EXPECT_EQ(cmd.rxLength, 0);
    EXPECT_EQ(link.OpenCCTComPort(1), 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("libnot_there.so"), std::string::npos);
}

TEST(BoundLinkLibraryTest, MissingExportIsReported) {
    std::vector<std::string> failures;
    BoundLinkLibrary link(InBinFolder("libtest_incomplete_link.so"),
                          [&](const std::string& m) { failures.push_back(m); });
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
    std::copy(text, text + 9, in.data);
    in.dataLength = 9;
    const CrcRecord out = ciphers.calcCRC(in);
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
    des.desKeyGen(r, 0);
    des.desEnc(r);
    EXPECT_EQ(0, std::memcmp(r.dataBlock, cipher, 8));
    des.desKeyGen(r, 1);
    des.desEnc(r);
    EXPECT_EQ(0, std::memcmp(r.dataBlock, block, 8));
    EXPECT_TRUE(failures.empty());
}

} // namespace
} // namespace tellaro::test
