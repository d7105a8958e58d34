#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cctalk/command_bytes.h"
#include "cctalk/device_commands.h"
#include "cctalk/encryption_keys.h"
#include "cctalk/payout.h"
#include "rig.h"

namespace tellaro::test {
namespace {

// Every command that pays, floats, dispenses, empties or moves a stored note
// to the cashbox, as the protocol names them; written out here, not taken
// from the code, so that a command dropped from the code's list fails.
struct MoneyCommand {
    uint8_t header;
    const char* label;
};
constexpr MoneyCommand kMoneyCommandsOfTheProtocol[] = {
    {22, "cc_PAYOUT_AMOUNT"},          {39, "cc_MC_PAYOUT_AMOUNT"},
    {23, "cc_FLOAT_AMOUNT"},           {40, "cc_MC_FLOAT_AMOUNT"},
    {32, "cc_PAYOUT_BY_DENOM"},        {44, "cc_MC_PAYOUT_BY_DENOM"},
    {33, "cc_FLOAT_BY_DENOM"},         {45, "cc_MC_FLOAT_BY_DENOM"},
    {167, "cc_DISPENSE_HOPPER_COINS"}, {24, "cc_EMPTY"},
    {206, "cc_EMPTY_PAYOUT"},          {28, "cc_CC4_DISPENSE"},
    {31, "cc_CC4_STORE_BILL_CASHBOX"},
};

std::string LostNotice(const std::string& label) {
    return label + " was sent once; its reply was lost and it is not sent again. The next "
                   "status poll shows what was paid";
}

// Whichever way a caller sends it, a command that moves money goes out with
// one attempt, so a lost reply leaves one packet on the wire; the device
// keeps its retries for the commands that follow.
TEST(MoneyCommands, EachIsSentWithOneAttemptWhateverTheRetries) {
    for (const MoneyCommand& m : kMoneyCommandsOfTheProtocol) {
        for (bool throughRequest : {true, false}) {
            SCOPED_TRACE(std::string(m.label) + (throughRequest ? " request" : " exchange"));
            Bench b;
            DeviceRecord dev;
            dev.kind = "Payout";
            dev.cmd.retries = 3;
            b.link.script.push_back({kNoReply, 0, {}});
            const CommandCode code{m.header, m.label};
            bool replied;
            if (throughRequest) {
                replied = Request(b.cct, dev, code, {1});
            } else {
                SetRequest(dev, code, std::array<uint8_t, 1>{1});
                replied = SendCommand(b.cct, dev.cmd, dev.cmdInfo);
            }
            EXPECT_FALSE(replied);
            ASSERT_EQ(b.link.sent.size(), 1u);
            EXPECT_EQ(b.link.sent[0].retries, 1);
            EXPECT_EQ(dev.cmd.retries, 3);
        }
    }
}

// Every procedure that moves money, driven against a device that answers
// everything but the money command itself.
struct MoneyProcedure {
    const char* name;
    void (*setup)(DeviceRecord&);
    void (*run)(Cct&, DeviceRecord&);
    const char* label;
};

void Mc(DeviceRecord& d) {
    d.multiCurrency = true;
    d.valueCurrency = "EUR";
}
void Denominations(DeviceRecord& d) {
    d.denomCount = 2;
    d.denomValues = {5, 10};
    d.denomCodes = {"EUR", "EUR"};
    d.payCounts = {1, 2};
    d.payCountTotal = 3;
    d.floatCounts = {4, 0};
}

const MoneyProcedure kMoneyProcedures[] = {
    {"payout", [](DeviceRecord& d) { d.payoutValue = 150; },
     [](Cct& c, DeviceRecord& d) { PayoutAmount(c, d); }, "cc_PAYOUT_AMOUNT"},
    {"multi-currency payout",
     [](DeviceRecord& d) {
         d.payoutValue = 150;
         Mc(d);
     },
     [](Cct& c, DeviceRecord& d) { PayoutAmount(c, d); }, "cc_MC_PAYOUT_AMOUNT"},
    {"float",
     [](DeviceRecord& d) {
         d.floatMinPayout = 10;
         d.floatValue = 200;
     },
     [](Cct& c, DeviceRecord& d) { FloatAmount(c, d); }, "cc_FLOAT_AMOUNT"},
    {"multi-currency float",
     [](DeviceRecord& d) {
         d.floatMinPayout = 10;
         d.floatValue = 200;
         Mc(d);
     },
     [](Cct& c, DeviceRecord& d) { FloatAmount(c, d); }, "cc_MC_FLOAT_AMOUNT"},
    {"payout by denomination", Denominations,
     [](Cct& c, DeviceRecord& d) { PayByDenomination(c, d, 0); }, "cc_PAYOUT_BY_DENOM"},
    {"multi-currency payout by denomination",
     [](DeviceRecord& d) {
         Denominations(d);
         Mc(d);
     },
     [](Cct& c, DeviceRecord& d) { PayByDenomination(c, d, 0); }, "cc_MC_PAYOUT_BY_DENOM"},
    {"float by denomination", Denominations,
     [](Cct& c, DeviceRecord& d) { PayByDenomination(c, d, 1); }, "cc_FLOAT_BY_DENOM"},
    {"multi-currency float by denomination",
     [](DeviceRecord& d) {
         Denominations(d);
         Mc(d);
     },
     [](Cct& c, DeviceRecord& d) { PayByDenomination(c, d, 1); }, "cc_MC_FLOAT_BY_DENOM"},
    {"hopper dispense", [](DeviceRecord& d) { d.coinsToPay = 3; },
     [](Cct& c, DeviceRecord& d) { DispenseHopperCoins(c, d, 167); }, "cc_DISPENSE_HOPPER_COINS"},
    {"empty", [](DeviceRecord& d) { d.interfaceCode = "CCT"; },
     [](Cct& c, DeviceRecord& d) { EmptyDevice(c, d); }, "cc_EMPTY"},
    {"empty on CC1", [](DeviceRecord& d) { d.interfaceCode = "CC1"; },
     [](Cct& c, DeviceRecord& d) { EmptyDevice(c, d); }, "cc_EMPTY_PAYOUT"},
    {"note dispense",
     [](DeviceRecord& d) {
         d.interfaceCode = "CC4";
         d.billsToPay = 2;
     },
     CC4DispenseBills, "cc_CC4_DISPENSE"},
    {"note to the cashbox",
     [](DeviceRecord& d) {
         d.interfaceCode = "CC4";
         d.billToCashboxRequest = true;
     },
     CC4StoreBillToCashbox, "cc_CC4_STORE_BILL_CASHBOX"},
};

// Its reply lost, the money command was asked of the link once with one
// attempt, the operator is told it is not sent again, and the device keeps
// its retries.
TEST(MoneyCommands, EveryProcedureSendsOnceAndTellsALostReply) {
    for (const MoneyProcedure& p : kMoneyProcedures) {
        SCOPED_TRACE(p.name);
        Rig r;
        p.setup(r.dev);
        r.dev.cmd.retries = 5;
        auto box = std::make_shared<RecordingBox>();
        r.dev.eventBox = box;
        r.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.commandName == p.label) return std::nullopt;
            if (s.tx.at(0) == 23) return DataReply({1, 2, 3, 4, 5, 6, 7, 8}); // a cipher key
            return DataReply({});
        };

        p.run(r.b.cct, r.dev);

        std::size_t sent = 0;
        for (const SentPacket& s : r.b.link.sent) {
            if (s.commandName != p.label) continue;
            ++sent;
            EXPECT_EQ(s.retries, 1);
        }
        EXPECT_EQ(sent, 1u);
        EXPECT_EQ(r.dev.cmd.retries, 5);
        EXPECT_EQ(r.Messages(), std::vector<std::string>{std::string("No response to ") + p.label});
        EXPECT_EQ(box->entries(), (std::vector<EventEntry>{{"REPLY LOST", LostNotice(p.label)}}));
    }
}

} // namespace
} // namespace tellaro::test
