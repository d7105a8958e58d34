/*
 * Checks that the payout procedures (pay, float, pay or float by denomination, and hopper
 * dispense) build byte-exact packets at every payout security level, and that they behave as
 * required when the device refuses, stays silent or uses a level the system cannot serve. Each
 * test builds a fresh Rig, fills its DeviceRecord, and may call Secure to script a cipher-key
 * reply and the random pump bytes. It then runs one procedure against the Cct and inspects the
 * packets the scripted link recorded, the operator messages and any bound event box, event label
 * or status bar. Levels 0 and 1 send a single packet. The ciphered levels first send a pump packet
 * (161) and a cipher-key request (160), then the command with eight secured bytes from ZtrSecured
 * or DesSecured. The shared tables kCommands and kSecuredOps let each form and each failure case
 * run over every procedure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cctalk/payout.h"
#include "cctalk/polling.h"
#include "rig.h"

namespace tellaro::test {
namespace {

// Four denominations of 5, 10, 20 and 50 hundredths; pay counts 0, 3, 0, 1;
// float counts 2, 0, 0, 300.
void FourDenominations(DeviceRecord& d) {
    // denomCount limits how many entries are read; a later row sets it to 2 and only the entry at
    // index 1 goes out.
    d.denomCount = 4;
    d.denomValues = {5, 10, 20, 50};
    // The multi-currency rows expect each sent entry's code right after its value (EUR with 10,
    // USD with 50). GBP never appears because both of its counts are zero.
    d.denomCodes = {"EUR", "EUR", "GBP", "USD"};
    d.payCounts = {0, 3, 0, 1};
    // payCountTotal gates only the pay mode. At 0 the pay call sends nothing, while the float rows
    // built on this setup still send.
    d.payCountTotal = 4;
    // 300 needs two count bytes and goes out as 44, 1 (300 = 1 * 256 + 44), so counts are sent low
    // byte first.
    d.floatCounts = {2, 0, 0, 300};
}

// A value command with its bytes at level 0: header first, then the payload.
struct Command {
    const char* name;
    void (*setup)(DeviceRecord&);
    // Returns true once the command has been sent and answered (a NAK counts as answered), and
    // false when it was refused beforehand or went unanswered.
    bool (*run)(Cct&, DeviceRecord&);
    const char* label;
    // The expected packet at level 0. The other levels are derived from it by putting their prefix
    // between the header and the payload, so each row holds only this one form.
    Bytes plain;
};

bool Pay(Cct& c, DeviceRecord& d) { return PayoutAmount(c, d); }
bool Float(Cct& c, DeviceRecord& d) { return FloatAmount(c, d); }
bool PayDenom(Cct& c, DeviceRecord& d) { return PayByDenomination(c, d, 0); }
bool FloatDenom(Cct& c, DeviceRecord& d) { return PayByDenomination(c, d, 1); }
// Any non-zero mode counts as float: -7 yields the same cc_FLOAT_BY_DENOM bytes as mode 1.
bool FloatDenomOtherMode(Cct& c, DeviceRecord& d) { return PayByDenomination(c, d, -7); }

// Amounts go out as four bytes, low byte first: 1234 = 4 * 256 + 210 gives 210, 4, 0, 0, and
// 0x01020304 gives 4, 3, 2, 1. Multi-currency forms append valueCurrency's three characters.
// By-denomination payloads start with the number of non-zero counts, then give each such entry as
// two count bytes and four value bytes. For example, pay counts 0, 3, 0, 1 give 2 | 3, 0, 10, 0,
// 0, 0 | 1, 0, 50, 0, 0, 0.
const Command kCommands[] = {
    {"pay 12.34",
     [](DeviceRecord& d) { d.payoutValue = 1234; },
     Pay,
     "cc_PAYOUT_AMOUNT",
     {22, 210, 4, 0, 0}},
    {"pay 12.34 EUR",
     [](DeviceRecord& d) {
         // The float rows use the same four-byte order for the minimum payout and then the float
         // value, e.g. 100 / 250 as 100, 0, 0, 0, 250, 0, 0, 0.
         d.payoutValue = 1234;
         d.multiCurrency = true;
         d.valueCurrency = "EUR";
     },
     Pay,
     "cc_MC_PAYOUT_AMOUNT",
     {39, 210, 4, 0, 0, 69, 85, 82}},
    {"pay all four value bytes",
     [](DeviceRecord& d) { d.payoutValue = 0x01020304; },
     Pay,
     "cc_PAYOUT_AMOUNT",
     {22, 4, 3, 2, 1}},
    {"float 100 / 250",
     [](DeviceRecord& d) {
         d.floatMinPayout = 100;
         d.floatValue = 250;
     },
     Float,
     "cc_FLOAT_AMOUNT",
     {23, 100, 0, 0, 0, 250, 0, 0, 0}},
    {"float 100 / 250 EUR",
     [](DeviceRecord& d) {
         d.floatMinPayout = 100;
         d.floatValue = 250;
         d.multiCurrency = true;
         d.valueCurrency = "EUR";
     },
     Float,
     "cc_MC_FLOAT_AMOUNT",
     {40, 100, 0, 0, 0, 250, 0, 0, 0, 69, 85, 82}},
    {"pay by denomination 0 3 0 1",
     FourDenominations,
     PayDenom,
     "cc_PAYOUT_BY_DENOM",
     {32, 2, 3, 0, 10, 0, 0, 0, 1, 0, 50, 0, 0, 0}},
    {"pay by denomination, multi-currency",
     [](DeviceRecord& d) {
         FourDenominations(d);
         // Only the flag is set here; the codes come from each entry's denomCodes, not from
         // valueCurrency, so EUR and USD both appear.
         d.multiCurrency = true;
     },
     PayDenom,
     "cc_MC_PAYOUT_BY_DENOM",
     {44, 2, 3, 0, 10, 0, 0, 0, 'E', 'U', 'R', 1, 0, 50, 0, 0, 0, 'U', 'S', 'D'}},
    {"pay by denomination, only the first two counted",
     [](DeviceRecord& d) {
         FourDenominations(d);
         // Only indices 0 and 1 are read. Index 0's pay count is 0, so one entry (3 of value 10)
         // remains and the entry count is 1.
         d.denomCount = 2;
     },
     PayDenom,
     "cc_PAYOUT_BY_DENOM",
     {32, 1, 3, 0, 10, 0, 0, 0}},
    // Float mode does not look at the pay total.
    {"float by denomination 2 0 0 300",
     [](DeviceRecord& d) {
         FourDenominations(d);
         // A zero pay total does not stop the float mode, which still sends 2 of value 5 and 300
         // of value 50.
         d.payCountTotal = 0;
     },
     FloatDenom,
     "cc_FLOAT_BY_DENOM",
     {33, 2, 2, 0, 5, 0, 0, 0, 44, 1, 50, 0, 0, 0}},
    {"float by denomination, any non-zero mode",
     FourDenominations,
     FloatDenomOtherMode,
     "cc_FLOAT_BY_DENOM",
     {33, 2, 2, 0, 5, 0, 0, 0, 44, 1, 50, 0, 0, 0}},
    {"float by denomination, multi-currency",
     [](DeviceRecord& d) {
         FourDenominations(d);
         d.multiCurrency = true;
     },
     FloatDenom,
     "cc_MC_FLOAT_BY_DENOM",
     {45, 2, 2, 0, 5, 0, 0, 0, 'E', 'U', 'R', 44, 1, 50, 0, 0, 0, 'U', 'S', 'D'}},
    {"float by denomination, all counts 0",
     [](DeviceRecord& d) {
         FourDenominations(d);
         // With every count zero a packet still goes out, holding just the header and an entry
         // count of 0, so run is expected to return true.
         d.floatCounts = {0, 0, 0, 0};
     },
     FloatDenom,
     "cc_FLOAT_BY_DENOM",
     {33, 0}},
};

// At level 1 these three bytes follow the header unchanged.
constexpr uint8_t kSerial[] = {1, 2, 3};
// The device's reply to header 160; every expected secured form below is computed from it.
const Bytes kCipherKey{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
// The ciphered forms expect these bytes verbatim after header 161 in the first packet.
const Bytes kPump{0, 255, 7, 128, 33, 1, 200, 99};
// Copied into dev.cmd.desKey; only the level 8 expectations use it.
constexpr uint8_t kDesKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

// Drops the header so the payload can be reassembled around a level's prefix; plain must hold at
// least the header byte.
Bytes Payload(const Bytes& plain) { return Bytes(plain.begin() + 1, plain.end()); }

// Each pump byte is one draw of 0..255: four source bytes, the first of them
// giving the remainder.
void ScriptPump(Rig& r, const Bytes& pump) {
    // The random source is consumed in queue order, so the pump packet the later tests expect is
    // kPump itself.
    for (uint8_t x : pump)
        for (uint8_t y : {x, uint8_t{0x5A}, uint8_t{0xA5}, uint8_t{0x01}})
            r.b.random.bytes.push_back(y);
}

// Scripts the key reply and the pump even at levels 0 and 1. The tests then expect them unused
// there, because only the command goes out.
void Secure(Rig& r, uint8_t level) {
    r.dev.securityLevel = level;
    std::copy(kSerial, kSerial + 3, r.dev.serialBytes.begin());
    std::copy(std::begin(kDesKey), std::end(kDesKey), r.dev.cmd.desKey);
    r.Answer(160, DataReply(kCipherKey));
    ScriptPump(r, kPump);
}

TEST(PayoutCommands, PlainAndSerialFormsAreByteExact) {
    for (const Command& c : kCommands) {
        for (uint8_t level : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
            Rig r;
            c.setup(r.dev);
            Secure(r, level);
            ASSERT_TRUE(c.run(r.b.cct, r.dev));
            const Bytes expected =
                level == 0 ? c.plain
                           : Cat(Cat({c.plain[0]}, Bytes(kSerial, kSerial + 3)), Payload(c.plain));
            // Exactly one packet: neither the pump nor the key request is sent at these levels.
            ASSERT_EQ(r.b.link.sent.size(), 1u);
            EXPECT_EQ(r.Tx(0), expected);
            // txLength must match the packet actually built, serial prefix included.
            EXPECT_EQ(r.dev.cmd.txLength, expected.size());
            EXPECT_EQ(r.Label(0), c.label);
            EXPECT_TRUE(r.b.op.messages.empty());
        }
    }
}

// Sets serialBytes directly, without Secure, to show the prefix is read from the record and that
// level 1 needs no scripted key or pump.
TEST(PayoutCommands, SerialPrefixIsTheDevicesSerialBytes) {
    Rig r;
    r.dev.payoutValue = 1234;
    r.dev.securityLevel = 1;
    r.dev.serialBytes = {1, 2, 3};
    ASSERT_TRUE(PayoutAmount(r.b.cct, r.dev));
    EXPECT_EQ(r.Tx(0), (Bytes{22, 1, 2, 3, 210, 4, 0, 0}));
}

// Pay mode with a pay total of 0 returns false before touching the link and without telling the
// operator.
TEST(PayoutCommands, PayByDenominationWithNoPayTotalSendsNothing) {
    Rig r;
    FourDenominations(r.dev);
    r.dev.payCountTotal = 0;
    EXPECT_FALSE(PayByDenomination(r.b.cct, r.dev, 0));
    EXPECT_TRUE(r.b.link.sent.empty());
    EXPECT_TRUE(r.b.op.messages.empty());
}

// Pump, cipher key, then header, the eight secured bytes and the payload.
TEST(PayoutCommands, CipheredFormsAreByteExact) {
    for (const Command& c : kCommands) {
        // By the codes in SecurityLevels below, 2 and 16 are the two ZTR levels and 8 is DES.
        for (uint8_t level : {uint8_t{2}, uint8_t{16}, uint8_t{8}}) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
            Rig r;
            c.setup(r.dev);
            Secure(r, level);
            ASSERT_TRUE(c.run(r.b.cct, r.dev));

            const Bytes payload = Payload(c.plain);
            // The check byte covers only the payload. The DES form secures this byte under the
            // cipher key, while the ZTR form also takes the payload and the level.
            const uint8_t check = PayloadCheck(payload);
            const Bytes secured = level == 8 ? DesSecured(kDesKey, kCipherKey, check)
                                             : ZtrSecured(level, kCipherKey, payload, check, false);
            ASSERT_EQ(r.b.link.sent.size(), 3u);
            EXPECT_EQ(r.Tx(0), Cat({161}, kPump));
            EXPECT_EQ(r.Label(0), "cc_PUMP_RNG");
            EXPECT_EQ(r.Tx(1), Bytes{160});
            // The cipher-key request is labelled with a single space, which is also what its
            // no-response message names.
            EXPECT_EQ(r.Label(1), " ");
            EXPECT_EQ(r.Tx(2), Cat(Cat({c.plain[0]}, secured), payload));
            EXPECT_EQ(r.Label(2), c.label);
            // The reply to 160 is stored in the record as cipherKey.
            EXPECT_EQ(Bytes(r.dev.cipherKey.begin(), r.dev.cipherKey.end()), kCipherKey);
            EXPECT_TRUE(r.b.op.messages.empty());
        }
    }
}

// Known answers worked out apart from the code: the check byte by the
// CRC-16/XMODEM of the payload, the ZTR bytes by Speck64/128 (checked against
// its published test vector) over the documented key and block, the DES bytes
// by a standard DES of the cipher key. Cipher key 10 32 54 76 98 BA DC FE, DES
// key 13 34 57 79 9B BC DF F1, pump 0 255 7 128 33 1 200 99.
TEST(PayoutCommands, SecuredFormsMatchKnownAnswers) {
    struct Row {
        const char* name;
        uint8_t level;
        bool dispense; // 12 coins; else pay 12.34 (check byte 171)
        Bytes command;
    } rows[] = {
        {"pay at ZTR 1-1", 2, false, {22, 101, 207, 151, 248, 223, 63, 245, 161, 210, 4, 0, 0}},
        {"pay at ZTR 1-2", 16, false, {22, 46, 143, 218, 37, 193, 239, 17, 159, 210, 4, 0, 0}},
        {"pay at DES", 8, false, {22, 125, 113, 43, 31, 87, 140, 154, 49, 210, 4, 0, 0}},
        {"dispense at ZTR 1-1", 2, true, {167, 239, 218, 213, 149, 199, 54, 81, 219, 12}},
        {"dispense at ZTR 1-2", 16, true, {167, 78, 245, 132, 143, 166, 237, 79, 89, 12}},
        {"dispense at DES", 8, true, {167, 39, 66, 7, 104, 173, 75, 113, 158, 12}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig r;
        Secure(r, row.level);
        // Both fields are set in every row; each procedure reads only its own (pay 1234 or
        // dispense 12 coins).
        r.dev.payoutValue = 1234;
        r.dev.coinsToPay = 12;
        ASSERT_TRUE(row.dispense ? DispenseHopperCoins(r.b.cct, r.dev, 167)
                                 : PayoutAmount(r.b.cct, r.dev));
        ASSERT_GE(r.b.link.sent.size(), 3u);
        // The pump packet is the same at every ciphered level; it is not secured.
        EXPECT_EQ(r.Tx(0), (Bytes{161, 0, 255, 7, 128, 33, 1, 200, 99}));
        EXPECT_EQ(r.Tx(1), Bytes{160});
        EXPECT_EQ(r.Tx(2), row.command);
    }
}

TEST(PayoutCommands, TheTwoZtrLevelsDiffer) {
    // kCommands[0] is pay 12.34. The same key, payload and check must give different secured bytes
    // at 2 and 16, so the level enters the ZTR computation.
    const Bytes payload = Payload(kCommands[0].plain);
    const uint8_t check = PayloadCheck(payload);
    EXPECT_NE(ZtrSecured(2, kCipherKey, payload, check, false),
              ZtrSecured(16, kCipherKey, payload, check, false));
}

// The requests a poll of the same hopper sends.
Bytes PollHeaders() {
    // A fresh Rig polled once records the header sequence of a full poll of the hopper, for the
    // dispense tests to compare against.
    Rig r;
    PollDevice(r.b.cct, r.dev);
    return r.Headers();
}

TEST(DispenseHopperCoins, FormsAndTheFollowingPoll) {
    const Bytes poll = PollHeaders();
    ASSERT_FALSE(poll.empty());
    // 39 is accepted as a dispense header too: it goes out under the cc_DISPENSE_HOPPER_COINS
    // label, with the header byte taken from the argument.
    for (uint8_t header : {uint8_t{167}, uint8_t{39}}) {
        for (uint8_t level : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{16}, uint8_t{8}}) {
            SCOPED_TRACE("header " + std::to_string(header) + " level " + std::to_string(level));
            Rig r;
            Secure(r, level);
            r.dev.coinsToPay = 12;
            ASSERT_TRUE(DispenseHopperCoins(r.b.cct, r.dev, header));

            std::size_t at = 0;
            Bytes prefix;
            // Level 1 uses the serial prefix; level 0 keeps the prefix empty and the command is
            // the first packet.
            if (level == 1) prefix.assign(kSerial, kSerial + 3);
            if (level >= 2) {
                ASSERT_GE(r.b.link.sent.size(), 2u);
                EXPECT_EQ(r.Tx(0), Cat({161}, kPump));
                EXPECT_EQ(r.Tx(1), Bytes{160});
                at = 2;
                // The check byte is the count; the record carries no payload length.
                prefix = level == 8 ? DesSecured(kDesKey, kCipherKey, 12)
                                    : ZtrSecured(level, kCipherKey, {12}, 12, true);
            }
            ASSERT_GT(r.b.link.sent.size(), at);
            EXPECT_EQ(r.Tx(at), Cat(Cat({header}, prefix), {12}));
            EXPECT_EQ(r.Label(at), "cc_DISPENSE_HOPPER_COINS");
            // Only the ZTR levels follow a dispense with a poll of the hopper; at 0, 1 and DES
            // nothing is sent after the command.
            const bool ztr = level == 2 || level == 16;
            EXPECT_EQ(r.Headers(at + 1), ztr ? poll : Bytes{});
        }
    }
}

TEST(DispenseHopperCoins, ARefusedZtrDispenseKeepsItsNakForTheCaller) {
    for (uint8_t level : {uint8_t{2}, uint8_t{16}}) {
        SCOPED_TRACE("level " + std::to_string(level));
        Rig r;
        Secure(r, level);
        r.dev.coinsToPay = 12;
        // The reply to 167 has header 5 and data 4, and the code counts it as a NAK (nakReceived
        // becomes 1).
        r.Answer(167, ScriptedReply{kReplyReceived, 5, {4}});
        ASSERT_TRUE(DispenseHopperCoins(r.b.cct, r.dev, 167));
        EXPECT_EQ(r.Headers(), (Bytes{161, 160, 167})) << "no poll after a refusal";
        // With no poll after it, the record still holds the refusal: nakReceived and the reason
        // byte in rxData[0].
        EXPECT_EQ(r.dev.cmd.nakReceived, 1);
        EXPECT_EQ(r.dev.cmd.rxData[0], 4);
    }
}

TEST(DispenseHopperCoins, CountAboveOneByteIsRefusedBeforeAnythingIsSent) {
    struct Row {
        int32_t coins;
        bool sent;
    } rows[] = {{0, true}, {255, true}, {256, false}, {1000, false}, {-1, false}};
    // At level 2 a refused count also sends neither the pump nor the key request, so the range
    // check runs before any traffic.
    for (uint8_t level : {uint8_t{0}, uint8_t{2}}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(row.coins) + " coins at level " + std::to_string(level));
            Rig r;
            Secure(r, level);
            r.dev.coinsToPay = row.coins;
            EXPECT_EQ(DispenseHopperCoins(r.b.cct, r.dev, 167), row.sent);
            if (row.sent) {
                const Bytes h = r.Headers();
                // The command is found by its header because at level 2 it follows the pump and
                // key packets. Its last byte is the count, e.g. 255 goes out as 255.
                const auto at = std::find(h.begin(), h.end(), uint8_t{167}) - h.begin();
                ASSERT_LT(at, static_cast<std::ptrdiff_t>(h.size()));
                EXPECT_EQ(r.Tx(static_cast<std::size_t>(at)).back(),
                          static_cast<uint8_t>(row.coins));
            } else {
                EXPECT_TRUE(r.b.link.sent.empty());
            }
        }
    }
}

// Every secured path against a device that stops answering at one step.
struct SecuredOp {
    const char* name;
    void (*setup)(DeviceRecord&);
    bool (*run)(Cct&, DeviceRecord&);
};

// "pay" and "float" reuse the setups of kCommands rows 0 and 3, pay 12.34 and float 100 / 250.
const SecuredOp kSecuredOps[] = {
    {"pay", kCommands[0].setup, Pay},
    {"float", kCommands[3].setup, Float},
    {"pay by denomination", FourDenominations, PayDenom},
    {"float by denomination", FourDenominations, FloatDenom},
    {"dispense", [](DeviceRecord& d) { d.coinsToPay = 5; },
     [](Cct& c, DeviceRecord& d) { return DispenseHopperCoins(c, d, 167); }},
};

// Silencing 161 stops the procedure after the pump; silencing 160 stops it after the pump and key
// request. In both cases the command never goes out, the call returns false and the operator gets
// one message naming the silent step. The key request's single-space label explains the double
// space.
TEST(PayoutCommands, AFailedPumpOrCipherKeyEndsTheOperation) {
    struct Step {
        uint8_t silent;
        Bytes sent;
        const char* message;
    } steps[] = {{161, {161}, "No response to cc_PUMP_RNG"}, {160, {161, 160}, "No response to  "}};
    for (const SecuredOp& op : kSecuredOps) {
        for (uint8_t level : {uint8_t{2}, uint8_t{16}, uint8_t{8}}) {
            for (const Step& step : steps) {
                SCOPED_TRACE(std::string(op.name) + " level " + std::to_string(level) + " silent " +
                             std::to_string(step.silent));
                Rig r;
                op.setup(r.dev);
                Secure(r, level);
                // Only this header goes unanswered; the others keep the replies scripted by
                // Secure.
                r.Silence(step.silent);
                EXPECT_FALSE(op.run(r.b.cct, r.dev));
                EXPECT_EQ(r.Headers(), step.sent);
                EXPECT_EQ(r.Messages(), std::vector<std::string>{step.message});
            }
        }
    }
}

// Pump and key succeed at level 2; the multi-currency pay (39) is unanswered. The call returns
// false and the message names the command's label.
TEST(PayoutCommands, UnansweredCommandIsFalseAndNamed) {
    Rig r;
    kCommands[1].setup(r.dev);
    Secure(r, 2);
    r.Silence(39);
    EXPECT_FALSE(PayoutAmount(r.b.cct, r.dev));
    EXPECT_EQ(r.Headers(), (Bytes{161, 160, 39}));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"No response to cc_MC_PAYOUT_AMOUNT"});
}

// The refusal reason stays in the reply for the polling engine.
TEST(PayoutCommands, ANakIsNoFailure) {
    // Answered with a NAK, every procedure still returns true. The record keeps nakReceived 1 and
    // reason byte 3, which PayoutNakText reads as HOPPER_BUSY, and no operator message is raised.
    for (const SecuredOp& op : kSecuredOps) {
        for (uint8_t level : {uint8_t{0}, uint8_t{2}, uint8_t{8}}) {
            SCOPED_TRACE(std::string(op.name) + " level " + std::to_string(level));
            Rig r;
            op.setup(r.dev);
            Secure(r, level);
            // Every header a payout command can have.
            for (uint8_t h : Bytes{22, 23, 32, 33, 167})
                r.Answer(h, ScriptedReply{kReplyReceived, kHeaderNak, {3}});
            EXPECT_TRUE(op.run(r.b.cct, r.dev));
            // A ZTR dispense polls after its answer: the poll's reply is the last one.
            if (std::string_view(op.name) == "dispense" && level == 2) continue;
            EXPECT_EQ(r.dev.cmd.nakReceived, 1);
            EXPECT_EQ(r.dev.cmd.rxData[0], 3);
            EXPECT_EQ(PayoutNakText(r.dev.cmd.rxData[0]), "HOPPER_BUSY");
            EXPECT_TRUE(r.b.op.messages.empty());
        }
    }
}

// A command that moves money goes out once, whatever the device's retries: a
// device that paid the first copy would pay a second one again. Its reply
// lost, the operator is told in the event box; the steps before it keep
// their retries.
TEST(PayoutCommands, AMoneyCommandIsSentOnceAndALostReplyIsTold) {
    for (const SecuredOp& op : kSecuredOps) {
        for (uint8_t level : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{16}, uint8_t{8}}) {
            SCOPED_TRACE(std::string(op.name) + " level " + std::to_string(level));
            Rig r;
            op.setup(r.dev);
            Secure(r, level);
            r.dev.cmd.retries = 5;
            auto box = std::make_shared<RecordingBox>();
            r.dev.eventBox = box;
            // Only the money command's header is silenced, so at the ciphered levels the pump and
            // key request are answered and the last packet sent is the command itself.
            for (uint8_t h : Bytes{22, 23, 32, 33, 167}) r.Silence(h);

            EXPECT_FALSE(op.run(r.b.cct, r.dev));
            ASSERT_FALSE(r.b.link.sent.empty());
            const std::size_t last = r.b.link.sent.size() - 1;
            // The single attempt applies to this packet alone; dev.cmd.retries is 5 before the
            // call and again after it.
            EXPECT_EQ(r.b.link.sent[last].retries, 1);
            for (std::size_t i = 0; i < last; ++i)
                EXPECT_EQ(r.b.link.sent[i].retries, 5) << "step " << i;
            EXPECT_EQ(r.dev.cmd.retries, 5) << "kept for the commands that follow";
            const std::string label = r.Label(last);
            // The lost reply still produces the ordinary no-response message, naming the command's
            // label.
            EXPECT_EQ(r.Messages(), std::vector<std::string>{"No response to " + label});
            EXPECT_EQ(box->entries(),
                      (std::vector<EventEntry>{
                          {"REPLY LOST", label + " was sent once; its reply was lost and it is not "
                                                 "sent again. The next status poll shows what was "
                                                 "paid"}}));
        }
    }
}

// A hopper of the system pay window has no event box: its event label says it.
// The row's label shows a notice that fits it; the whole sentence is its
// tooltip and, the hopper named, in the status bar.
TEST(DispenseHopperCoins, ALostReplyIsToldOnTheEventLabel) {
    struct Notices : StatusBarHost {
        std::vector<std::string> shown;
        void ShowDeviceNotice(std::string_view text) override { shown.emplace_back(text); }
    } notices;
    Rig r;
    // The status bar hangs on the Cct environment, not on the device record.
    r.b.cct.env.statusBar = &notices;
    r.dev.kind = "Payout";
    // Kind and address form the status-bar prefix "Payout at address 3: ".
    r.dev.address = 3;
    r.dev.coinsToPay = 2;
    r.dev.cmd.retries = 5;
    auto label = std::make_shared<RecordingLabel>();
    r.dev.eventLabel = label;
    r.Silence(167);
    EXPECT_FALSE(DispenseHopperCoins(r.b.cct, r.dev, 167));
    // With no Secure the level is 0, so the dispense is the only packet, sent with one attempt
    // although the device's retries are 5.
    ASSERT_EQ(r.b.link.sent.size(), 1u);
    EXPECT_EQ(r.b.link.sent[0].retries, 1);
    const std::string sentence = "cc_DISPENSE_HOPPER_COINS was sent once; its reply was lost and "
                                 "it is not sent again. The next status poll shows what was paid";
    EXPECT_EQ(label->shown, "Reply lost: not sent again");
    EXPECT_EQ(label->toolTip, sentence);
    EXPECT_EQ(notices.shown, std::vector<std::string>{"Payout at address 3: " + sentence});
}

// Levels the system has no cipher for: nothing goes out, the operator reads
// which level it was in the device's event box.
TEST(PayoutCommands, LevelWithoutCipherIsRefusedAndTold) {
    // 32 and 128 have names but no cipher. 64 and 200 have no name, and the expected text shows
    // the number itself.
    struct Level {
        uint8_t code;
        const char* named; // appears in the text
    } levels[] = {{32, "ZTR 1-3"}, {128, "ZTR 2-1"}, {64, "64"}, {200, "200"}};
    for (const SecuredOp& op : kSecuredOps) {
        for (const Level& lv : levels) {
            SCOPED_TRACE(std::string(op.name) + " level " + std::to_string(lv.code));
            Rig r;
            op.setup(r.dev);
            Secure(r, lv.code);
            auto box = std::make_shared<RecordingBox>();
            r.dev.eventBox = box;
            auto label = std::make_shared<RecordingLabel>();
            r.dev.eventLabel = label;
            // The refusal comes before any pump or key request: the link stays empty and no
            // operator message is raised.
            EXPECT_FALSE(op.run(r.b.cct, r.dev));
            EXPECT_TRUE(r.b.link.sent.empty());
            EXPECT_TRUE(r.b.op.messages.empty());
            EXPECT_NE(box->text.find("PAYOUT NOT SENT"), std::string::npos) << box->text;
            EXPECT_NE(box->text.find(lv.named), std::string::npos) << box->text;
            // With an event box bound, the label stays empty; the notice goes to the box alone.
            EXPECT_EQ(label->shown, "");
        }
    }
}

// A payload must fit one packet beside the header and the level's prefix
// (none, three serial bytes, eight secured bytes): 254, 251 or 246 bytes.
// Beyond that nothing goes out, rather than a command cut short.
TEST(PayoutCommands, APayloadBeyondOnePacketIsRefusedAtTheLimitOfItsForm) {
    // Payload is 1 + 6 bytes per denomination, or 1 + 9 multi-currency; room is 254 less the
    // level's prefix. For example, 42 plain entries give 253 ≤ 254 and are sent, 43 give 259 and
    // are refused. At level 1, 41 give 247 ≤ 251. At DES, 28 multi-currency entries give 253 >
    // 246.
    struct Row {
        uint8_t level;
        std::size_t denominations; // a count of 1 on each
        bool multiCurrency;
        std::size_t payload; // 1 + 6 or 9 bytes a denomination
        bool sent;
        std::size_t room;
    } rows[] = {
        {0, 42, false, 253, true, 254},  {0, 43, false, 259, false, 254},
        {0, 28, true, 253, true, 254},   {1, 41, false, 247, true, 251},
        {1, 42, false, 253, false, 251}, {2, 40, false, 241, true, 246},
        {2, 41, false, 247, false, 246}, {16, 27, true, 244, true, 246},
        {8, 41, false, 247, false, 246}, {8, 28, true, 253, false, 246},
    };
    const char* names[] = {"None", "Level 1", "ZTR 1-1", "ZTR 1-2", "DES"};
    for (const Row& row : rows) {
        // Pay and float carry the same counts, so the same limit holds in both modes.
        for (int mode : {0, 1}) {
            SCOPED_TRACE("level " + std::to_string(row.level) + ", " +
                         std::to_string(row.denominations) + " denominations, mode " +
                         std::to_string(mode));
            Rig r;
            Secure(r, row.level);
            auto box = std::make_shared<RecordingBox>();
            r.dev.eventBox = box;
            r.dev.multiCurrency = row.multiCurrency;
            r.dev.denomCount = static_cast<int16_t>(row.denominations);
            r.dev.denomCodes.assign(row.denominations, "EUR");
            r.dev.payCounts.assign(row.denominations, 1);
            r.dev.floatCounts.assign(row.denominations, 1);
            r.dev.payCountTotal = static_cast<int32_t>(row.denominations);
            r.dev.denomValues.clear();
            // Values run 1 to n, so the last entry's low value byte equals the denomination count.
            for (std::size_t i = 0; i < row.denominations; ++i)
                r.dev.denomValues.push_back(static_cast<int32_t>(i + 1));

            EXPECT_EQ(PayByDenomination(r.b.cct, r.dev, static_cast<int16_t>(mode)), row.sent);
            const std::string label = std::string(row.multiCurrency ? "cc_MC_" : "cc_") +
                                      (mode == 0 ? "PAYOUT_BY_DENOM" : "FLOAT_BY_DENOM");
            if (!row.sent) {
                EXPECT_TRUE(r.b.link.sent.empty());
                // Maps each refused row's level to its name in names. Level 16 never reaches here,
                // since its only row fits.
                const std::size_t n = row.level == 0   ? 0
                                      : row.level == 1 ? 1
                                      : row.level == 8 ? 4
                                                       : 2;
                EXPECT_EQ(
                    box->entries(),
                    (std::vector<EventEntry>{
                        {"PAYOUT NOT SENT",
                         label + " was not sent: its " + std::to_string(row.payload) +
                             " payload bytes exceed the " + std::to_string(row.room) +
                             " that one packet holds at payout security level " + names[n]}}));
                continue;
            }
            ASSERT_FALSE(r.b.link.sent.empty());
            const Bytes& tx = r.b.link.sent.back().tx;
            EXPECT_EQ(r.b.link.sent.back().commandName, label);
            // The prefix is three serial bytes at level 1 and eight secured bytes at every
            // ciphered level.
            const std::size_t prefix = row.level == 0 ? 0 : row.level == 1 ? 3 : 8;
            EXPECT_EQ(tx.size(), 1 + prefix + row.payload) << "whole, not cut";
            EXPECT_EQ(tx[1 + prefix], row.denominations) << "n";
            // The last entry's value is the last denomination's, whole.
            const std::size_t valueAt = tx.size() - (row.multiCurrency ? 7 : 4);
            EXPECT_EQ(tx[valueAt], row.denominations);
            if (row.multiCurrency) {
                EXPECT_EQ(Bytes(tx.end() - 3, tx.end()), (Bytes{'E', 'U', 'R'}));
            }
            EXPECT_TRUE(box->entries().empty());
        }
    }
}

// Without an event box, the refusal for a level with no cipher goes to the event label, naming the
// level.
TEST(PayoutCommands, LevelWithoutCipherIsToldOnTheEventLabelWithoutABox) {
    Rig r;
    r.dev.payoutValue = 1234;
    r.dev.securityLevel = 32;
    auto label = std::make_shared<RecordingLabel>();
    r.dev.eventLabel = label;
    EXPECT_FALSE(PayoutAmount(r.b.cct, r.dev));
    EXPECT_TRUE(r.b.link.sent.empty());
    EXPECT_NE(label->shown.find("ZTR 1-3"), std::string::npos) << label->shown;

    // With nothing bound the call is still refused and nothing reaches the link.
    Rig bare; // nothing bound: still refused, nothing to tell
    bare.dev.payoutValue = 1234;
    bare.dev.securityLevel = 128;
    EXPECT_FALSE(PayoutAmount(bare.b.cct, bare.dev));
    EXPECT_TRUE(bare.b.link.sent.empty());
}

TEST(RequestCipherKey, StoresTheEightReplyBytes) {
    Rig r;
    r.Answer(160, DataReply(kCipherKey));
    ASSERT_TRUE(RequestCipherKey(r.b.cct, r.dev));
    EXPECT_EQ(r.Tx(0), Bytes{160});
    EXPECT_EQ(r.Label(0), " ");
    EXPECT_EQ(Bytes(r.dev.cipherKey.begin(), r.dev.cipherKey.end()), kCipherKey);

    // Silenced, the request returns false and the previously stored key is kept unchanged.
    r.Silence(160);
    const auto before = r.dev.cipherKey;
    EXPECT_FALSE(RequestCipherKey(r.b.cct, r.dev));
    EXPECT_EQ(r.dev.cipherKey, before);
}

// SecurityLevelCode matches names exactly: "des", "DES " and "" all give 0, the same code as
// "None".
TEST(SecurityLevels, NamesAndCodes) {
    struct Code {
        const char* name;
        uint8_t code;
    } codes[] = {{"None", 0},      {"Level 1", 1}, {"ZTR 1-1", 2}, {"ZTR 1-2", 16}, {"ZTR 1-3", 32},
                 {"ZTR 2-1", 128}, {"DES", 8},     {"des", 0},     {"DES ", 0},     {"", 0}};
    for (const Code& c : codes) EXPECT_EQ(SecurityLevelCode(c.name), c.code) << c.name;

    struct Name {
        uint8_t level;
        const char* name;
    } names[] = {{0x00, "None"},    {0x44, "None"},    {0x01, "Level 1"}, {0x46, "ZTR 1-1"},
                 {0x13, "ZTR 1-2"}, {0x31, "ZTR 1-3"}, {0x81, "ZTR 2-1"}, {0xB7, "ZTR 2-1"},
                 {0x0A, "DES"},     {0xFF, "DES"}};
    for (const Name& n : names) EXPECT_EQ(SecurityLevelName(n.level), n.name) << int(n.level);

    // The rows show None stepping to Level 1, ZTR 2-1 to DES, and DES wrapping to None; a name
    // outside the list comes back unchanged.
    const std::pair<const char*, const char*> next[] = {
        {"None", "Level 1"}, {"ZTR 2-1", "DES"}, {"DES", "None"}, {"des", "des"}, {"", ""}};
    for (const auto& [name, after] : next) EXPECT_EQ(NextSecurityLevelName(name), after) << name;
}

// Reasons 1 to 8 have names, 0, 9 and 254 give UNKNOWN NAK, and 255 gives REQ_STATUS_OK.
TEST(SecurityLevels, PayoutNakTexts) {
    struct Row {
        uint8_t code;
        const char* text;
    } rows[] = {{0, "UNKNOWN NAK"}, {1, "LEVEL_NOT_SUFFICIENT"}, {2, "NOT_EXACT_AMOUNT"},
                {3, "HOPPER_BUSY"}, {4, "HOPPER_DISABLED"},      {5, "LID_OPEN"},
                {6, "JAMMED"},      {7, "CALIBRATION_ERROR"},    {8, "FRAUD_ATTEMPT"},
                {9, "UNKNOWN NAK"}, {254, "UNKNOWN NAK"},        {255, "REQ_STATUS_OK"}};
    for (const Row& row : rows) EXPECT_EQ(PayoutNakText(row.code), row.text) << int(row.code);
}

} // namespace
} // namespace tellaro::test
