#include <gtest/gtest.h>

#include "cctalk/command_bytes.h"
#include "tests/cctalk/fakes.h"

namespace tellaro::test {
namespace {

struct Sent {
    bool replied;
    uint8_t retries; // the attempts the link was asked for
    std::size_t calls;
    uint8_t retriesAfter;
};

// One command with its reply lost, from a device that retries three times.
Sent LoseReply(const CommandCode& code, bool throughRequest) {
    Bench b;
    DeviceRecord dev;
    dev.kind = "Payout";
    dev.cmd.retries = 3;
    b.link.script.push_back({kNoReply, 0, {}});
    bool replied;
    if (throughRequest) {
        replied = Request(b.cct, dev, code, {1});
    } else {
        SetRequest(dev, code, std::array<uint8_t, 1>{1});
        replied = SendCommand(b.cct, dev.cmd, dev.cmdInfo);
    }
    const uint8_t asked = b.link.sent.empty() ? 0 : b.link.sent[0].retries;
    return {replied, asked, b.link.sent.size(), dev.cmd.retries};
}

// Requests that share a header with a command that moves money (the payout,
// float, empty, dispense and cashbox headers): the rule goes by the command,
// not its header, and these keep their retries.
TEST(SendPath, CommandsSharingAMoneyHeaderKeepTheirRetries) {
    for (const CommandCode& code : {cc::CC4PumpRng, cc::CC4RequestCipher, cc::CC4RequestVariableMc,
                                    cc::GetDeviceSetup, cc::GetPayoutOptions}) {
        SCOPED_TRACE(code.label);
        EXPECT_FALSE(MovesMoney(code.label));
        EXPECT_EQ(LoseReply(code, true).retries, 3);
    }
}

} // namespace
} // namespace tellaro::test
