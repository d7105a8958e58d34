/*
 * Checks the PIN, payout-option and program-end commands of a device against a fake link that
 * records each request it is sent. PinBytes is checked on its own. The other commands go out
 * through the bench's Cct to a DeviceRecord at address 4, and each test swaps the link's responder
 * to model either a reply or no reply.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cctalk/device_options.h"
#include "cctalk/program_end.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct OptionsBench : Bench {
    DeviceRecord dev;
    OptionsBench() {
        dev.kind = "ORVEX_HOPPER";
        dev.address = 4;
        dev.cmd.destAddress = 4;
        // The default responder answers every packet with an empty data reply, so each command
        // succeeds until a test clears the responder.
        link.responder = [](const SentPacket&) { return DataReply({}); };
    }
};

// Pair i of the PIN, counted from the start, lands in byte 3 - i and is read from its leading hex
// digits, in either case. "7G" gives 0x07 and "G2" gives 0. A short PIN leaves the low bytes 0,
// characters past the eighth are ignored, and an empty PIN gives four zeros.
TEST(PinBytes, PairsGoOutLastFirstAndReadTheirLeadingHexDigits) {
    struct Row {
        const char* pin;
        std::array<uint8_t, 4> bytes;
    } rows[] = {
        {"12345678", {0x78, 0x56, 0x34, 0x12}},
        {"A1b2C3d4", {0xD4, 0xC3, 0xB2, 0xA1}},
        {"123456", {0, 0x56, 0x34, 0x12}},
        {"1234567G", {0x07, 0x56, 0x34, 0x12}},
        {"G2345678", {0x78, 0x56, 0x34, 0}},
        {"1234567890", {0x78, 0x56, 0x34, 0x12}},
        {"", {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pin);
        EXPECT_EQ(PinBytes(row.pin), row.bytes);
    }
}

TEST(PinCommands, EnterAndReplaceThePinUnderOneLabel) {
    OptionsBench b;
    ASSERT_TRUE(EnterPinNumber(b.cct, b.dev, "0A0B0C0D"));
    ASSERT_TRUE(EnterNewPinNumber(b.cct, b.dev, "11223344"));
    // Both commands are logged under the one label. 219 carries the new PIN in the same
    // last-pair-first order as 218.
    EXPECT_EQ(b.link.requests(),
              (std::vector<SentRequest>{{{218, 0x0D, 0x0C, 0x0B, 0x0A}, "cc_ENTER_PIN_NUMBER"},
                                        {{219, 0x44, 0x33, 0x22, 0x11}, "cc_ENTER_PIN_NUMBER"}}));
    // With no responder the link gives no reply, so the command fails and one no-response message
    // names the shared label.
    b.link.responder = nullptr;
    EXPECT_FALSE(EnterNewPinNumber(b.cct, b.dev, "11223344"));
    ASSERT_EQ(b.op.messages.size(), 1u);
    EXPECT_EQ(b.op.messages[0].text, "No response to cc_ENTER_PIN_NUMBER");
}

TEST(PayoutOptions, WrittenFromTheRecordAndReadBackIntoIt) {
    OptionsBench b;
    b.dev.payoutOptions1 = 0xF4;
    b.dev.payoutOptions2 = 0x21;
    ASSERT_TRUE(SetPayoutOptions(b.cct, b.dev));
    b.link.responder = [](const SentPacket&) { return DataReply({0x0B, 0x07}); };
    ASSERT_TRUE(GetPayoutOptions(b.cct, b.dev));
    EXPECT_EQ(b.link.requests(),
              (std::vector<SentRequest>{{{30, 0xF4, 0x21}, "cc_SET_PAYOUT_OPTIONS"},
                                        {{31}, "cc_GET_PAYOUT_OPTIONS"}}));
    EXPECT_EQ(b.dev.payoutOptions1, 0x0B);
    EXPECT_EQ(b.dev.payoutOptions2, 0x07);

    b.link.responder = nullptr;
    // A failed read leaves the record's option bytes as the last reply set them.
    EXPECT_FALSE(GetPayoutOptions(b.cct, b.dev));
    EXPECT_EQ(b.dev.payoutOptions1, 0x0B) << "kept without a reply";
}

TEST(EndProgram, ClosesThePortThenAsksToQuit) {
    Bench b;
    int closesWhenAsked = -1;
    struct Watch : RecordingOperator {
        FakeLink* link = nullptr;
        int* closes = nullptr;
        // Copies the link's close count at the moment the operator is asked to end, so a value of
        // 1 proves the port was closed first.
        void endProgram() override {
            RecordingOperator::endProgram();
            *closes = link->closes;
        }
    } op;
    op.link = &b.link;
    op.closes = &closesWhenAsked;
    b.cct.env.op = &op;
    EndProgram(b.cct);
    EXPECT_EQ(op.programEnds, 1);
    EXPECT_EQ(closesWhenAsked, 1);
    EXPECT_TRUE(b.link.sent.empty());
}

} // namespace
} // namespace tellaro::test
