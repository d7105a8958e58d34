// A bill validator's keys and interfaces, and the note store of one on a
// recycling interface: secured dispenses, notes leaving, counters, the
// stored position, plain and DES-protected status.
#include "host_side.h"

namespace {

using namespace simtest;
using ccsim::Event;
using ccsim::Framing;

// Three validators share one bus. 41 is a CC4 recycler with CRC framing, two stored notes and the
// interfaces CCT and CC4. 42 adds a BNV code, an encryption level and a DES key, and holds five
// stored notes. 43 offers CCT alone and names no checksum, so the tests ask it with simple
// framing. Each test builds its own bus from this text, so no device state crosses from one test
// to another.
const std::string kRecyclers = R"(
[device]
kind = Bill Validator
address = 41
checksum = crc
interface = CC4
bills = 1:EU0005A 2:EU0010A
recycler_version = RC4.02
stored_channel = 2
recycler_notes = 2
interfaces = CCT CC4

[device]
kind = Bill Validator
address = 42
checksum = crc+bnv
bnv_code = 123456
interface = CC4
encryption_level = 101
des_key = 0123456789ABCDEF
monetary_ids = 1:EUR0005A1:2
recycler_notes = 5
stored_channel = 1

[device]
kind = Bill Validator
address = 43
interface = CCT
)";

// Device 42's current DES key as a Key8, used by Check and SwitchDesKey. kNewKey is the key the
// switch test moves it to. A status checked under kNewKey before any switch must fail its CRC.
const Key8 kDesKey{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
const Key8 kNewKey{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
// The BNV code device 42 takes from toNew; its six digits are the ones packed into toNew's three
// bytes.
const Code kNewCode{6, 5, 4, 3, 2, 1};

// One request and the answer it must get. std::nullopt expects no reply at all, which is not the
// same as a NAK answer.
struct Step {
    const char* what;
    Bytes request;
    std::optional<Answer> expected;
};

// Steps go out in order on the same bus, so each one sees the device state the earlier ones left.
// A failed EXPECT does not stop the rest, and SCOPED_TRACE tags each failure with the step's text.
void RunSteps(ccsim::Bus& bus, uint8_t address, Framing framing, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Ask(bus, address, step.request, framing), step.expected);
    }
}

// The pump bytes sent before the cipher key is read. CC4Secured must be built on these same bytes,
// because a dispense built on eight zeros is refused.
const Bytes kPump{11, 22, 33, 44, 55, 66, 77, 88};

// Pump and cipher key as the host sends them; the key the device gave.
Bytes CipherKey(ccsim::Bus& bus, uint8_t address, Framing framing = Framing::Crc) {
    // The pump must go first; only after it does header 23 return the key, expected as an 8-byte
    // reply with header 0.
    EXPECT_EQ(Ask(bus, address, Concat({22}, kPump), framing), kAck);
    const auto key = Ask(bus, address, {23}, framing);
    EXPECT_TRUE(key && key->header == 0 && key->data.size() == 8);
    // When no key comes back, eight zeros are returned, so later steps fail by comparison rather
    // than by dereferencing an empty optional.
    return key ? key->data : Bytes(8, 0);
}

// Header 28, then data 0, the eight secured bytes and the note count. For example, a count of 3
// gives the ten data bytes 0, s0..s7, 3.
Bytes Dispense(const Bytes& secured, uint8_t count) {
    return Concat(Concat({28, 0}, secured), {count});
}

// Three refusals come before the accepted dispense: the recycler is off, the key of a refused
// attempt is reused, and the secured bytes rest on another block. For that reason each retry reads
// a fresh key first.
TEST(NoteRecycler, PaysOutOneNoteAtEachStatusRequestOnceTheSecuredDispenseIsRight) {
    const auto bus = MakeBus(kRecyclers);
    const auto crc = Framing::Crc;
    RunSteps(*bus, 41, crc, {{"idle, two notes held", {29, 0}, Reply({0, 0, 0, 0, 0, 2, 0})}});
    Bytes key = CipherKey(*bus, 41);
    EXPECT_EQ(Ask(*bus, 41, Dispense(CC4Secured(kPump, key), 3), crc), kNak)
        << "the recycler is switched off";
    // Header 27 with 165 is sent after the first refusal. The refusal that follows shows that the
    // key read before it stays spent, even though its own dispense was refused.
    ASSERT_EQ(Ask(*bus, 41, {27, 165}, crc), kAck);
    EXPECT_EQ(Ask(*bus, 41, Dispense(CC4Secured(kPump, key), 3), crc), kNak)
        << "that key was spent";
    key = CipherKey(*bus, 41);
    EXPECT_EQ(Ask(*bus, 41, Dispense(CC4Secured(Bytes(8, 0), key), 3), crc), kNak)
        << "bytes built on another block";
    key = CipherKey(*bus, 41);
    // Three notes are asked of a store that holds two. Each {29, 0} moves one note, so after two
    // polls the store count reads 0 and the third note ends as unpaid. Header 26 then reports two
    // dispensed and none to the cashbox.
    RunSteps(*bus, 41, crc,
             {
                 {"three notes", Dispense(CC4Secured(kPump, key), 3), kAck},
                 {"3 remaining", {29, 0}, Reply({1, 1, 3, 0, 0, 2, 0})},
                 {"still to pay", {36, 0}, Reply({2, 0})},
                 {"1 paid", {29, 0}, Reply({1, 1, 2, 1, 0, 1, 0})},
                 {"2 paid, the store empty", {29, 0}, Reply({1, 1, 1, 2, 0, 0, 0})},
                 {"the last one unpaid", {29, 0}, Reply({0, 1, 0, 2, 1, 0, 0})},
                 {"stored, dispensed, to the cashbox", {26, 0}, Reply({0, 0, 0, 2, 0, 0, 0, 0, 0})},
                 {"held", {34, 0}, Reply({0, 0})},
             });
}

// Device 41 stores notes of position 2, its stored_channel. The position cannot change while notes
// are held, and a note of that position is not stored while the recycler is off.
TEST(NoteRecycler, StoresBillsOfItsPositionWhileSwitchedOn) {
    const auto bus = MakeBus(kRecyclers);
    const auto crc = Framing::Crc;
    RunSteps(*bus, 41, crc,
             {
                 {"stored position", {24, 0}, Reply({0, 2})},
                 {"not while notes are held", {32, 0, 1}, kNak},
                 {"enable", {231, 255, 255}, kAck},
                 {"enable", {228, 1}, kAck},
                 {"recycler on", {27, 165}, kAck},
             });
    // Each queued credit is taken by a {159} poll before the next one is queued, position 2 first.
    // As a result one note is stored and the other is held for the cashbox.
    for (const uint8_t position : {uint8_t{2}, uint8_t{1}}) {
        ASSERT_TRUE(bus->QueueEvent(41, Event{Event::Kind::Credit, position, 0}));
        ASSERT_TRUE(Ask(*bus, 41, {159}, crc));
    }
    // {31, 0} sends one held note to the cashbox. The held count falls from 3 to 2, and the
    // cashbox count in the {26, 0} reply rises to 1.
    RunSteps(*bus, 41, crc,
             {
                 {"bill 2 stored, bill 1 to the cashbox", {34, 0}, Reply({3, 0})},
                 {"one stored", {26, 0}, Reply({1, 0, 0, 0, 0, 0, 0, 0, 0})},
                 {"one to the cashbox", {31, 0}, kAck},
                 {"held", {34, 0}, Reply({2, 0})},
                 {"counted", {26, 0}, Reply({1, 0, 0, 0, 0, 0, 1, 0, 0})},
                 {"stored since reset", {29, 0}, Reply({0, 0, 0, 0, 0, 2, 1})},
                 {"recycler off", {27, 0}, kAck},
             });
    // This note arrives while the recycler is switched off, so the held count stays at 2 instead
    // of rising.
    ASSERT_TRUE(bus->QueueEvent(41, Event{Event::Kind::Credit, 2, 0}));
    ASSERT_TRUE(Ask(*bus, 41, {159}, crc));
    // Two {31, 0} steps empty the store, so the third is refused, and only then may {32, 0, 1}
    // move the stored position. Position 17 is refused. After the reset the {29, 0} counters read
    // zero, while the {26, 0} totals keep their count of 3.
    RunSteps(*bus, 41, crc,
             {
                 {"switched off: bill 2 not stored", {34, 0}, Reply({2, 0})},
                 {"to the cashbox", {31, 0}, kAck},
                 {"and the last", {31, 0}, kAck},
                 {"none left", {31, 0}, kNak},
                 {"empty: the position may change", {32, 0, 1}, kAck},
                 {"changed", {24, 0}, Reply({0, 1})},
                 {"no position 17", {32, 0, 17}, kNak},
                 {"reset", {1}, kAck},
                 {"counts stay; off, counters cleared", {29, 0}, Reply({0, 0, 0, 0, 0, 0, 0})},
                 {"totals stay", {26, 0}, Reply({1, 0, 0, 0, 0, 0, 3, 0, 0})},
             });
}

// The recycler headers are answered only on the CC4 interface. On CCT they get no reply at all,
// while the recycler version still answers.
TEST(NoteRecycler, AnswersAsARecyclerOnlyOnARecyclingInterface) {
    const auto bus = MakeBus(kRecyclers);
    const auto crc = Framing::Crc;
    // The 128-byte list answer: byte 125 holds the number of interfaces, the first three-letter
    // name sits at 112 and the second at 96, and every other byte is zero.
    Bytes list(128, 0);
    list[125] = 2;
    std::copy_n("CCT", 3, list.begin() + 112);
    std::copy_n("CC4", 3, list.begin() + 96);
    RunSteps(*bus, 41, crc,
             {
                 {"current", {255, 129, 15}, Reply(Text("CC4"))},
                 {"offered", {255, 129, 14}, Reply(list)},
                 {"not offered", {255, 129, 13, 'C', 'C', '6'}, kNak},
                 {"switch", {255, 129, 13, 'C', 'C', 'T'}, kAck},
                 {"switched", {255, 129, 15}, Reply(Text("CCT"))},
                 {"no recycler status", {29, 0}, std::nullopt},
                 {"no recycler counts", {26, 0}, std::nullopt},
                 {"the version stays", {33, 0}, Reply(Text("RC4.02"))},
                 {"switch back", {255, 129, 13, 'C', 'C', '4'}, kAck},
                 {"a recycler again", {29, 0}, Reply({0, 0, 0, 0, 0, 2, 0})},
             });
    // A device offering one interface reports a count of 1, with its name at 112.
    Bytes alone(128, 0);
    alone[125] = 1;
    std::copy_n("CCT", 3, alone.begin() + 112);
    // Device 43 names no checksum, so it is asked with simple framing. It has no recycler_notes,
    // so {24, 0} gets no reply.
    RunSteps(*bus, 43, Framing::Simple,
             {
                 {"its own interface alone", {255, 129, 14}, Reply(alone)},
                 {"no recycler", {24, 0}, std::nullopt},
             });
}

// The protected status as the console checks it: deciphered, the CRC of
// bytes 1..14 in bytes 15 and 0, the echo at 1, 12 and 14.
struct Protected {
    // True only when the CRC of plain bytes 1..14, as calcCRC computes it, has result0 equal to
    // byte 15 and result1 equal to byte 0.
    bool crcOk = false;
    Bytes echo;
    Bytes status;
};

// Deciphers the whole reply with the given key, then checks the CRC and splits out the fields.
// Under a wrong key the plain bytes differ and crcOk comes out false; the test uses this to tell
// which key the device used. The status is the seven bytes 2..8. The reply must hold at least 16
// bytes, which the caller asserts first.
Protected Check(const Bytes& reply, const Key8& key) {
    const Bytes plain = Des(key, reply, true);
    CrcRecord in{};
    std::copy_n(plain.begin() + 1, 14, in.data);
    in.dataLength = 14;
    const CrcRecord crc = calcCRC(&in);
    return {crc.result0 == plain[15] && crc.result1 == plain[0],
            {plain[1], plain[12], plain[14]},
            Bytes(plain.begin() + 2, plain.begin() + 9)};
}

TEST(NoteRecycler, TheDesProtectedStatusAndDispenseUseTheDesKey) {
    const auto bus = MakeBus(kRecyclers);
    const auto bnv = Framing::CrcBnv;
    const Bytes echo{0x5A, 0xC3, 0x96};
    // Header 18, then 0 and three echo bytes, asks device 42 for its protected status; the reply
    // must be 16 bytes long.
    const auto status = Ask(*bus, 42, Concat({18, 0}, echo), bnv);
    ASSERT_TRUE(status);
    ASSERT_EQ(status->data.size(), 16u);
    const Protected seen = Check(status->data, kDesKey);
    EXPECT_TRUE(seen.crcOk);
    EXPECT_EQ(seen.echo, echo);
    EXPECT_EQ(seen.status, (Bytes{0, 0, 0, 0, 0, 5, 0}));
    EXPECT_FALSE(Check(status->data, kNewKey).crcOk);
    // Device 41 works without a DES level, so the same request gets no reply rather than a NAK.
    EXPECT_EQ(Ask(*bus, 41, Concat({18, 0}, echo), Framing::Crc), std::nullopt)
        << "only at the DES command level";

    ASSERT_EQ(Ask(*bus, 42, {27, 165}, bnv), kAck);
    Bytes key = CipherKey(*bus, 42, bnv);
    // The refused CC4 form spends its key, so a fresh key is read before the DesSecured form. That
    // form is built from kDesKey, the cipher key and the count 2.
    EXPECT_EQ(Ask(*bus, 42, Dispense(CC4Secured(kPump, key), 2), bnv), kNak)
        << "a DES device wants the DES form";
    key = CipherKey(*bus, 42, bnv);
    EXPECT_EQ(Ask(*bus, 42, Dispense(DesSecured(kDesKey, key, 2), 2), bnv), kAck);
    // The protected status still shows two notes to pay and five stored. The plain {29, 0} after
    // it shows one paid, one still to pay and four stored.
    const auto paying = Ask(*bus, 42, {18, 0, 1, 2, 3}, bnv);
    ASSERT_TRUE(paying);
    EXPECT_EQ(Check(paying->data, kDesKey).status, (Bytes{1, 1, 2, 0, 0, 5, 0}));
    EXPECT_EQ(Ask(*bus, 42, {29, 0}, bnv), Reply({1, 1, 1, 1, 0, 4, 0}))
        << "the plain status counts on";
}

// The key switch as the host builds it: current and new key bytes in turn,
// enciphered under the current key.
Bytes SwitchDesKey(const Key8& current, const Key8& next) {
    // The 16-byte message alternates the two keys byte by byte: current[0], next[0], current[1],
    // next[1] and so on. It is enciphered under current with the false flag and sent after header
    // 110.
    Bytes message;
    for (std::size_t i = 0; i < 8; ++i) {
        message.push_back(current[i]);
        message.push_back(next[i]);
    }
    return Concat({110}, Des(current, message, false));
}

TEST(BillValidatorKeys, ADesKeySwitchNeedsTheCurrentKeyAndTakesTheNew) {
    const auto bus = MakeBus(kRecyclers);
    const auto bnv = Framing::CrcBnv;
    // Enciphered under kNewKey while the device still holds kDesKey, so the device refuses it.
    EXPECT_EQ(Ask(*bus, 42, SwitchDesKey(kNewKey, kNewKey), bnv), kNak) << "not its key";
    EXPECT_EQ(Ask(*bus, 42, SwitchDesKey(kDesKey, kNewKey), bnv), kAck);
    const auto id = Ask(*bus, 42, {108, 1, 0}, bnv);
    ASSERT_TRUE(id);
    // After the switch, the identity reply to {108, 1, 0} deciphers under kNewKey into the record
    // of monetary_ids 1:EUR0005A1:2. The protected status that follows is checked under the new
    // key.
    EXPECT_EQ(
        Des(kNewKey, id->data, true),
        Concat(Concat({1, 0}, Text("EUR")), Concat({2, 0, 0, 0}, Concat(Text("0005A1"), {0}))));
    const auto status = Ask(*bus, 42, {18, 0, 7, 8, 9}, bnv);
    ASSERT_TRUE(status);
    EXPECT_TRUE(Check(status->data, kNewKey).crcOk);
    EXPECT_EQ(Ask(*bus, 42, SwitchDesKey(kDesKey, kNewKey), bnv), kNak) << "the old key is gone";
    EXPECT_EQ(Ask(*bus, 41, SwitchDesKey(kDesKey, kNewKey), Framing::Crc), std::nullopt)
        << "only at the DES command level";
}

TEST(BillValidatorKeys, ASwitchedBnvCodeHoldsFromTheNextPacketAndAResetKeepsOnlyAStoredOne) {
    const auto bus = MakeBus(kRecyclers);
    const auto bnv = Framing::CrcBnv;
    // Digits 6 5 4 3 2 1: the low half of each byte is the earlier digit.
    const Bytes toNew{137, 0x56, 0x34, 0x12};
    // With the low half of each byte as the earlier digit, 0x21, 0x43, 0x65 pack 1 2 3 4 5 6,
    // which is the bnv_code of device 42.
    const Bytes toOld{137, 0x21, 0x43, 0x65};
    // Each step names the code the host uses for that packet, passed to Ask as its fifth argument.
    // A nullopt answer means the device did not take the packet under that code.
    const struct {
        const char* what;
        Bytes request;
        const Code& code;
        std::optional<Answer> expected;
    } steps[] = {
        {"switch, answered under the old code", toNew, kCode, kAck},
        {"the old code is no longer read", {254}, kCode, std::nullopt},
        {"the new one is", {254}, kNewCode, kAck},
        {"reset before storing", {1}, kNewCode, kAck},
        {"back to the stored code", {254}, kCode, kAck},
        {"switch again", toNew, kCode, kAck},
        {"store", {136}, kNewCode, kAck},
        {"reset", {1}, kNewCode, kAck},
        {"the stored code holds", {254}, kNewCode, kAck},
        {"and back", toOld, kNewCode, kAck},
        {"under the first code", {254}, kCode, kAck},
    };
    // The steps must run in order, since each depends on the code the earlier ones left. A switch
    // holds from the next packet, a reset returns to the stored code, and {136} stores the current
    // code.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Ask(*bus, 42, step.request, bnv, step.code), step.expected);
    }
    // Device 41 has no BNV framing, so header 137 gets no reply there.
    EXPECT_EQ(Ask(*bus, 41, toNew, Framing::Crc), std::nullopt) << "no BNV, no switch";
}

} // namespace
