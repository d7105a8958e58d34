/*
 * Tests the key-management and secured-payout commands against a Rig of scripted replies. Covered
 * are the encryption support read (header 111), the BNV code switch (137, then store with 136),
 * the DES key switch (110), the four-step CC4 note dispense (22, 23, 27, 28) and the cashbox store
 * (31). Tests check the bytes on the wire, the key state the device record holds after success and
 * after each kind of failure, and which messages or events reach the operator. Reference ciphers
 * are computed with the same C exports the code under test uses.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "cctalk/encryption_keys.h"
#include "rig.h"

namespace tellaro::test {
namespace {

// The cipher key the scripted recycler returns for header 23.
const Bytes kCipherKey{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
constexpr uint8_t kDesKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

// Every field the support reply can set, so one comparison shows whether anything changed.
auto Fields(const EncryptionSupport& s) {
    return std::tuple(s.protocolLevel, s.commandLevel, s.protocolKeySize, s.commandKeySize,
                      s.commandBlockSize, s.trustedMode, s.bnvKeyText, s.desKeyText);
}

// Levels and sizes, the BNV code bytes at 6..8, the DES key from byte 16 down.
Bytes SupportReply(uint8_t b6, uint8_t b7, uint8_t b8) {
    // Bytes 0 to 5 are levels, key and block sizes and the trusted flag. Bytes 6 to 8 are the BNV
    // code and bytes 9 to 16 the DES key.
    return {1, 2, 8, 8, 8, 1, b6, b7, b8, 0x07, 0x56, 0x34, 0x12, 0xC0, 0x00, 0xED, 0x0F};
}

TEST(RequestEncryptionSupport, ReadsLevelsAndKeyTexts) {
    Rig r;
    r.dev.cmd.checksumType = 1;
    r.dev.cmd.bnvEncryption = 1;
    r.b.cct.PacketLogOn = true;
    r.Answer(111, DataReply(SupportReply(0xA1, 0x0B, 0xFC)));
    EncryptionSupport s;
    // Traced: 0xA1, 0x0B, 0xFC give "1A", "B0", "CF" with the low half first. The key bytes 9..16
    // read backwards give 0F ED 00 C0 12 34 56 07.
    ASSERT_TRUE(RequestEncryptionSupport(r.b.cct, r.dev, s));
    // BNV code: low half of each byte first; DES key: every byte two digits.
    EXPECT_EQ(Fields(s),
              std::tuple(uint8_t{1}, uint8_t{2}, uint8_t{8}, uint8_t{8}, uint8_t{8}, uint8_t{1},
                         std::string("1AB0CF"), std::string("0FED00C012345607")));
    ASSERT_EQ(r.b.link.sent.size(), 1u);
    // The request's data bytes are fixed, and the device's checksum type and BNV setting are
    // copied onto the sent packet.
    EXPECT_EQ(r.Tx(0), (Bytes{111, 170, 85, 0, 0, 85, 170}));
    EXPECT_EQ(r.Label(0), "cc_REQUEST_ENCRYPTION_SUPPORT");
    EXPECT_EQ(r.b.link.sent[0].checksumType, 1);
    EXPECT_EQ(r.b.link.sent[0].bnvEncryption, 1);
    ASSERT_FALSE(r.b.log.list.lines.empty());
    EXPECT_TRUE(r.b.log.list.lines[0].starts_with("Packet# 1  COM 1 ")) << r.b.log.list.lines[0];
}

// With no reply, the support fields are untouched and nothing is shown to the operator. With
// logging on, the exchange is still logged and its fourth line records the missing reply.
TEST(RequestEncryptionSupport, NoReplyKeepsTheSupportAndShowsNothing) {
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "logging" : "not logging");
        Rig r;
        r.b.cct.PacketLogOn = logging;
        r.Silence(111);
        EncryptionSupport s{9, 9, 9, 9, 9, 9, "OLD", "OLDKEY"};
        const auto before = Fields(s);
        EXPECT_FALSE(RequestEncryptionSupport(r.b.cct, r.dev, s));
        EXPECT_EQ(Fields(s), before);
        EXPECT_TRUE(r.b.op.messages.empty());
        EXPECT_EQ(r.b.link.sent.size(), 1u);
        EXPECT_EQ(r.b.log.list.lines.empty(), !logging);
        if (logging) {
            EXPECT_EQ(r.b.log.list.lines.at(3), "Plain Receive data : No response");
        }
    }
}

// Six hex digits, upper or lower case, are packed two per byte with the later digit in the high
// half: digits 1 and 10 give 0xA1. The stored code is read back as one digit per byte.
TEST(SwitchBnvKey, SendsDigitPairsHighHalfSecondThenStoresUnderTheNewCode) {
    struct Row {
        const char* newKey;
        Bytes sent;
        std::array<uint8_t, 6> digits;
    } rows[] = {
        {"1A2B3C", {137, 0xA1, 0xB2, 0xC3}, {1, 10, 2, 11, 3, 12}},
        {"a1B2c3", {137, 0x1A, 0x2B, 0x3C}, {10, 1, 11, 2, 12, 3}},
        {"000000", {137, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {"FFFFFF", {137, 255, 255, 255}, {15, 15, 15, 15, 15, 15}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.newKey);
        Rig r;
        r.dev.bnvKeyText = "123456";
        std::array<uint8_t, 6> codeAtStore{};
        // Captures the code held at the moment the store request goes out. This proves the new
        // code is already in place before 136 is sent.
        r.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.tx.at(0) == 136) std::copy_n(r.dev.cmd.bnvKey, 6, codeAtStore.begin());
            return DataReply({});
        };
        ASSERT_TRUE(SwitchBnvKey(r.b.cct, r.dev, row.newKey));
        ASSERT_EQ(r.b.link.sent.size(), 2u);
        EXPECT_EQ(r.Tx(0), row.sent);
        EXPECT_EQ(r.Label(0), "cc_SWITCH_ENC_CODE");
        EXPECT_EQ(r.Tx(1), Bytes{136});
        EXPECT_EQ(r.Label(1), "cc_STORE_ENCRYPTION_CODE");
        EXPECT_EQ(codeAtStore, row.digits);
        EXPECT_EQ(r.dev.bnvKeyText, row.newKey);
        EXPECT_TRUE(std::equal(row.digits.begin(), row.digits.end(), r.dev.cmd.bnvKey));
    }
}

// A device that keeps the code it was given reads it back as the same digits.
TEST(SwitchBnvKey, TheEncryptionSupportReadsTheNewCodeBack) {
    // A device that stores the 137 bytes and reports them back round-trips to the same text,
    // because the support read puts the low half first.
    for (const char* code : {"1A2B3C", "9F0E7D", "C0FFEE"}) {
        SCOPED_TRACE(code);
        Rig r;
        Bytes stored(3, 0);
        r.b.link.responder = [&](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (s.tx.at(0) == 137) stored.assign(s.tx.begin() + 1, s.tx.end());
            if (s.tx.at(0) == 111) return DataReply(SupportReply(stored[0], stored[1], stored[2]));
            return DataReply({});
        };
        ASSERT_TRUE(SwitchBnvKey(r.b.cct, r.dev, code));
        EncryptionSupport s;
        ASSERT_TRUE(RequestEncryptionSupport(r.b.cct, r.dev, s));
        EXPECT_EQ(s.bnvKeyText, code);
    }
}

// A refused switch is a failure like a missing reply, but only the missing
// reply has a message of its own; the caller tells of the refusal.
TEST(SwitchBnvKey, FailuresKeepOrHoldTheCode) {
    // A failure at 137 keeps the old code. Once 137 succeeds the new code is held, even if 136
    // then fails. Only silence produces a message; a NAK returns false quietly.
    struct Row {
        uint8_t failing;
        bool nak;
        Bytes sent;
        bool newCode;
        std::vector<std::string> messages;
    } rows[] = {
        {137, false, {137}, false, {"No response to cc_SWITCH_ENC_CODE"}},
        {136, false, {137, 136}, true, {"No response to cc_STORE_ENCRYPTION_CODE"}},
        {137, true, {137}, false, {}},
        {136, true, {137, 136}, true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.failing) + (row.nak ? " NAK" : " silent"));
        Rig r;
        r.dev.bnvKeyText = "123456";
        const uint8_t old[6] = {1, 2, 3, 4, 5, 6};
        std::copy_n(old, 6, r.dev.cmd.bnvKey);
        if (row.nak)
            r.Answer(row.failing, NakReply());
        else
            r.Silence(row.failing);
        EXPECT_FALSE(SwitchBnvKey(r.b.cct, r.dev, "ABCDEF"));
        EXPECT_EQ(r.Headers(), row.sent);
        EXPECT_EQ(r.Messages(), row.messages);
        const uint8_t fresh[6] = {10, 11, 12, 13, 14, 15};
        EXPECT_EQ(r.dev.bnvKeyText, row.newCode ? "ABCDEF" : "123456");
        EXPECT_TRUE(std::equal(r.dev.cmd.bnvKey, r.dev.cmd.bnvKey + 6, row.newCode ? fresh : old));
    }
}

// Deciphered with the current key, the data alternate current and new key
// bytes; the new key text is read like every DES key text (last pair = byte 0).
TEST(SwitchDesKey, SendsCurrentAndNewKeyBytesEncipheredWithTheCurrentKey) {
    // "0123456789ABCDEF" is read last pair first, so byte 0 is 0xEF and byte 7 is 0x01.
    const Bytes fresh{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    for (const char* text : {"0123456789ABCDEF", "0123456789abcdef"}) {
        SCOPED_TRACE(text);
        Rig r;
        std::copy(std::begin(kDesKey), std::end(kDesKey), r.dev.cmd.desKey);
        r.dev.desKeyText = "F141314AD017468D";
        ASSERT_TRUE(SwitchDesKey(r.b.cct, r.dev, text));
        ASSERT_EQ(r.b.link.sent.size(), 1u);
        const Bytes& tx = r.Tx(0);
        ASSERT_EQ(tx.size(), 17u);
        EXPECT_EQ(tx[0], 110);
        EXPECT_EQ(r.Label(0), "cc_SWITCH_NCRYPT_KEY");
        // The 16 data bytes are deciphered in two eight-byte halves with the current key. The
        // plain text alternates current key byte i with new key byte i.
        const Bytes plain = Cat(DesPass(kDesKey, Bytes(tx.begin() + 1, tx.begin() + 9), 1),
                                DesPass(kDesKey, Bytes(tx.begin() + 9, tx.end()), 1));
        Bytes expected;
        for (std::size_t i = 0; i < 8; ++i) {
            expected.push_back(kDesKey[i]);
            expected.push_back(fresh[i]);
        }
        EXPECT_EQ(plain, expected);
        // A successful switch leaves both the stored DES key and its text unchanged.
        EXPECT_TRUE(std::equal(std::begin(kDesKey), std::end(kDesKey), r.dev.cmd.desKey));
        EXPECT_EQ(r.dev.desKeyText, "F141314AD017468D");
    }
}

TEST(SwitchDesKey, NoReplyIsFalseAndNamed) {
    Rig r;
    r.Silence(110);
    EXPECT_FALSE(SwitchDesKey(r.b.cct, r.dev, "0123456789ABCDEF"));
    EXPECT_EQ(r.Messages(), std::vector<std::string>{"No response to cc_SWITCH_NCRYPT_KEY"});
}

// A NAK fails without a message, unlike silence, which is reported by name.
TEST(SwitchDesKey, ANakIsARefusal) {
    Rig r;
    r.Answer(110, NakReply());
    EXPECT_FALSE(SwitchDesKey(r.b.cct, r.dev, "0123456789ABCDEF"));
    EXPECT_EQ(r.Headers(), Bytes{110});
    EXPECT_TRUE(r.b.op.messages.empty());
}

// A recycler on the CC4 interface that hands out kCipherKey.
struct NoteRig : Rig {
    // A CC4 bill validator holding kDesKey, whose cipher request is answered with kCipherKey.
    NoteRig() {
        dev.kind = "Bill Validator";
        dev.interfaceCode = "CC4";
        std::copy(std::begin(kDesKey), std::end(kDesKey), dev.cmd.desKey);
        Answer(23, DataReply(kCipherKey));
    }
    // Queues bytes that the next dispense takes as its pump block.
    void ScriptPump(const Bytes& pump) {
        b.random.bytes.insert(b.random.bytes.end(), pump.begin(), pump.end());
    }
};

// Reference for the non-DES path: pump bytes in data[0..7], cipher key in data[8..15], and the
// first eight result bytes are the secured block.
Bytes Cc4Secured(const Bytes& pump, const Bytes& key) {
    CrcRecord in{};
    std::copy(pump.begin(), pump.end(), in.data);
    std::copy(key.begin(), key.end(), in.data + 8);
    const CrcRecord out = ::EncryptCC4Data(&in);
    return Bytes(out.data, out.data + 8);
}

// The order is pump (22 plus eight bytes), cipher request (23), enable (27, 165), then dispense:
// 28, 0, eight secured bytes and the count.
TEST(CC4DispenseBills, SendsFourCommandsAndConsumesTheRequest) {
    const Bytes pump{9, 8, 7, 6, 5, 4, 3, 250};
    for (uint8_t desEnabled : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE("desEnabled " + std::to_string(desEnabled));
        NoteRig r;
        r.dev.cmd.desEnabled = desEnabled;
        r.dev.billsToPay = 3;
        r.ScriptPump(pump);
        CC4DispenseBills(r.b.cct, r.dev);

        // Only desEnabled 1 uses the DES-secured block; both 0 and 2 use the CC4 cipher over the
        // pump bytes.
        const Bytes secured =
            desEnabled == 1 ? DesSecured(kDesKey, kCipherKey, 3) : Cc4Secured(pump, kCipherKey);
        ASSERT_EQ(r.b.link.sent.size(), 4u);
        EXPECT_EQ(r.Tx(0), Cat({22}, pump));
        EXPECT_EQ(r.Tx(1), Bytes{23});
        EXPECT_EQ(r.Tx(2), (Bytes{27, 165}));
        EXPECT_EQ(r.Tx(3), Cat(Cat({28, 0}, secured), {3}));
        const char* labels[] = {"cc_CC4_PUMP_RNG", "cc_CC4_REQUEST_CIPHER", "cc_ENABLE_RC",
                                "cc_CC4_DISPENSE"};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.Label(i), labels[i]);
        // A completed dispense clears the request and keeps the cipher key that was received.
        EXPECT_EQ(r.dev.billsToPay, 0);
        EXPECT_EQ(Bytes(r.dev.cipherKey.begin(), r.dev.cipherKey.end()), kCipherKey);
        EXPECT_TRUE(r.b.op.messages.empty());
    }
}

// Each dispense pumps a block of its own, and the cipher takes that block.
TEST(CC4DispenseBills, EveryDispenseDrawsAFreshPumpBlock) {
    // Two dispenses take consecutive pump blocks, so their secured blocks differ.
    const Bytes first{1, 2, 3, 4, 5, 6, 7, 8}, second{200, 201, 202, 203, 204, 205, 206, 207};
    NoteRig r;
    r.ScriptPump(Cat(first, second));
    r.dev.billsToPay = 3;
    CC4DispenseBills(r.b.cct, r.dev);
    r.dev.billsToPay = 3;
    CC4DispenseBills(r.b.cct, r.dev);
    ASSERT_EQ(r.b.link.sent.size(), 8u);
    EXPECT_EQ(r.Tx(0), Cat({22}, first));
    EXPECT_EQ(r.Tx(4), Cat({22}, second));
    EXPECT_EQ(r.Tx(3), Cat(Cat({28, 0}, Cc4Secured(first, kCipherKey)), {3}));
    EXPECT_EQ(r.Tx(7), Cat(Cat({28, 0}, Cc4Secured(second, kCipherKey)), {3}));
    EXPECT_NE(r.Tx(3), r.Tx(7));
}

// A count outside 0 to 255 sends nothing, logs a PAYOUT NOT SENT event and still clears the
// request so it is not retried. 255 itself goes through as the final byte.
TEST(CC4DispenseBills, ACountWithoutAOneByteFormIsRefusedBeforeAnythingIsSent) {
    for (int16_t count : {int16_t{256}, int16_t{300}, int16_t{-1}}) {
        SCOPED_TRACE(count);
        NoteRig r;
        auto box = std::make_shared<RecordingBox>();
        r.dev.eventBox = box;
        r.dev.billsToPay = count;
        CC4DispenseBills(r.b.cct, r.dev);
        EXPECT_TRUE(r.b.link.sent.empty());
        EXPECT_EQ(r.dev.billsToPay, 0) << "served, not tried again on every tick";
        EXPECT_EQ(box->entries(),
                  (std::vector<EventEntry>{
                      {"PAYOUT NOT SENT",
                       "A note count of " + std::to_string(count) + " is outside 0 to 255"}}));
    }
    NoteRig r;
    r.dev.billsToPay = 255;
    r.ScriptPump({1, 2, 3, 4, 5, 6, 7, 8});
    CC4DispenseBills(r.b.cct, r.dev);
    ASSERT_EQ(r.b.link.sent.size(), 4u);
    EXPECT_EQ(r.Tx(3).back(), 255);
}

// Silence at any step stops the sequence with one message. The request stays pending unless the
// dispense packet itself was sent, after which it is cleared.
TEST(CC4DispenseBills, TheFirstFailureEndsIt) {
    struct Row {
        uint8_t silent;
        Bytes sent;
        int16_t billsAfter;
        const char* message;
    } rows[] = {
        {22, {22}, 3, "No response to cc_CC4_PUMP_RNG"},
        {23, {22, 23}, 3, "No response to cc_CC4_REQUEST_CIPHER"},
        {27, {22, 23, 27}, 3, "No response to cc_ENABLE_RC"},
        {28, {22, 23, 27, 28}, 0, "No response to cc_CC4_DISPENSE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.silent));
        NoteRig r;
        r.dev.billsToPay = 3;
        r.Silence(row.silent);
        CC4DispenseBills(r.b.cct, r.dev);
        EXPECT_EQ(r.Headers(), row.sent);
        EXPECT_EQ(r.dev.billsToPay, row.billsAfter);
        EXPECT_EQ(r.Messages(), std::vector<std::string>{row.message});
        if (row.silent == 28) {
            EXPECT_EQ(r.Tx(3).back(), 3);
        }
    }
}

// The dispense itself goes out once; the steps before it keep their retries.
TEST(CC4DispenseBills, TheDispenseIsSentOnceAndALostReplyIsTold) {
    // The dispense is tried once while the three steps before it keep the configured 5 retries.
    // The retry setting is restored afterwards, and a lost dispense reply raises a REPLY LOST
    // event rather than a resend.
    for (uint8_t desEnabled : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE("desEnabled " + std::to_string(desEnabled));
        NoteRig r;
        r.dev.cmd.desEnabled = desEnabled;
        r.dev.cmd.retries = 5;
        auto box = std::make_shared<RecordingBox>();
        r.dev.eventBox = box;
        r.dev.billsToPay = 2;
        r.Silence(28);
        CC4DispenseBills(r.b.cct, r.dev);
        ASSERT_EQ(r.Headers(), (Bytes{22, 23, 27, 28}));
        EXPECT_EQ(r.b.link.sent[3].retries, 1);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.b.link.sent[i].retries, 5) << i;
        EXPECT_EQ(r.dev.cmd.retries, 5);
        EXPECT_EQ(box->entries(),
                  (std::vector<EventEntry>{
                      {"REPLY LOST", "cc_CC4_DISPENSE was sent once; its reply was lost and it is "
                                     "not sent again. The next status poll shows what was paid"}}));
    }
}

// Header 31 is sent with 0. The cashbox request is cleared whether or not a reply comes, and only
// silence produces a message.
TEST(CC4StoreBillToCashbox, ClearsTheRequestWhateverTheReply) {
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "unanswered");
        NoteRig r;
        if (!answered) r.Silence(31);
        r.dev.billToCashboxRequest = true;
        CC4StoreBillToCashbox(r.b.cct, r.dev);
        EXPECT_FALSE(r.dev.billToCashboxRequest);
        ASSERT_EQ(r.b.link.sent.size(), 1u);
        EXPECT_EQ(r.Tx(0), (Bytes{31, 0}));
        EXPECT_EQ(r.Label(0), "cc_CC4_STORE_BILL_CASHBOX");
        EXPECT_EQ(r.b.op.messages.size(), answered ? 0u : 1u);
    }
}

} // namespace
} // namespace tellaro::test
