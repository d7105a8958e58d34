// What each kind of device answers to the requests of its kind, as the host
// reads the reply off the line.
#include "host_side.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace simtest;
using ccsim::Framing;

// One bus with a device of each kind; every row in both tests below addresses one of these in the
// framing its checksum line sets. Address 41 uses crc+bnv with bnv_code 123456, and its replies
// frame under Ask's default code, the bytes 1 to 6.
const std::string kBus = R"(
[device]
kind = Payout
address = 3
coin = EU100A
rate = 1000

[device]
kind = KAVEL
address = 5

[device]
kind = Coin Acceptor
address = 2
coins = 1:EU010A 5:EU200A

[device]
kind = Bill Validator
address = 40
checksum = crc
bills = 1:EU0005A 3:EU0020A
scaling = EU:100:2
recycler_version = RC4.02

[device]
kind = Bill Validator
address = 41
checksum = crc+bnv
bnv_code = 123456
encryption_level = 101
des_key = 0123456789ABCDEF
monetary_ids = 1:EUR0005A1:2

[device]
kind = ORVEX_HOPPER
address = 6
denominations = 500:EUR:payout:20 1000:EUR:nak:nak 200:GBP:cashbox:300
min_payouts = EUR:500 GBP:nak
pin = 1234ABCD
payout_options = 3 1

[device]
kind = ORVEX_PAYOUT
address = 7
denominations = 2000:GBP:payout:10
)";

// The encryption support request as the host sends it: plain 8-bit.
const Bytes kSupport{111, 170, 85, 0, 0, 85, 170};

// Rows run in order on one bus, and each expects the exact reply, or none when the device stays
// quiet or its reply fails to frame in the row's framing.
TEST(KindModels, AnswerTheRequestsOfTheirKind) {
    const auto bus = MakeBus(kBus);
    const std::optional<Answer> none;
    // The single-currency setup, header 28, lists the first currency, its count of denominations
    // (2 for EUR) and their values. The multi-currency setup, header 46, gives the count of all
    // three denominations, then each value with its currency.
    const struct {
        // The PIN 1234ABCD is sent with its last byte pair first, as 0xCD 0xAB 0x34 0x12; the same
        // bytes in text order get a NAK.
        const char* name;
        // Coin positions run 1 to 16, and bill positions start at 1. An empty coin position is six
        // 255s, and an empty bill position is seven zeros.
        uint8_t address;
        Framing framing;
        // Address 41 answers the encryption support request in simple framing, while its other
        // requests stay in crc+bnv, so each row names its framing.
        Bytes request;
        // Numbers come back lowest byte first. Rate 1000 is 0xE8, 0x03 (3 × 256 + 232), the GBP
        // level of 300 is 44, 1, and value 500 in a setup is 0xF4, 0x01, 0, 0.
        std::optional<Answer> expected;
    } rows[] = {
        {"hopper coin", 3, Framing::Simple, {171}, Reply(Text("EU100A"))},
        {"hopper rate, lowest byte first", 3, Framing::Simple, {255, 132}, Reply({0xE8, 0x03})},
        {"hopper without a coin", 5, Framing::Simple, {171}, none},
        {"hopper without a rate", 5, Framing::Simple, {255, 132}, none},
        {"coin at 1", 2, Framing::Simple, {184, 1}, Reply(Text("EU010A"))},
        {"empty coin position", 2, Framing::Simple, {184, 2}, Reply(Bytes(6, 255))},
        {"coin at 5", 2, Framing::Simple, {184, 5}, Reply(Text("EU200A"))},
        {"last coin position", 2, Framing::Simple, {184, 16}, Reply(Bytes(6, 255))},
        {"coin position 17", 2, Framing::Simple, {184, 17}, none},
        {"coin request without position", 2, Framing::Simple, {184}, none},
        {"bill at 1", 40, Framing::Crc, {157, 1}, Reply(Text("EU0005A"))},
        {"empty bill position", 40, Framing::Crc, {157, 2}, Reply(Bytes(7, 0))},
        {"bill position 0", 40, Framing::Crc, {157, 0}, none},
        {"scaling of the bills' country", 40, Framing::Crc, {156, 'E', 'U'}, Reply({100, 0, 2})},
        {"scaling of another country", 40, Framing::Crc, {156, 'G', 'B'}, Reply({0, 0, 0})},
        {"plain validator's encryption support", 40, Framing::Simple, kSupport,
         Reply({0, 0, 0, 0, 0, 0})},
        {"encryption support in the device's own framing", 40, Framing::Crc, kSupport,
         Reply({0, 0, 0, 0, 0, 0})},
        {"monetary id without DES", 40, Framing::Crc, {108, 1, 0}, none},
        {"recycler version", 40, Framing::Crc, {33, 0}, Reply(Text("RC4.02"))},
        {"DES validator's encryption support", 41, Framing::Simple, kSupport,
         Reply({1, 101, 24, 56, 8, 0})},
        {"encryption support with another pattern",
         41,
         Framing::Simple,
         {111, 170, 85, 0, 0, 85, 171},
         none},
        {"other requests stay in the device's framing", 41, Framing::Simple, {245}, none},
        {"no recycler version", 41, Framing::CrcBnv, {33, 0}, none},
        {"data storage", 6, Framing::Simple, {216}, Reply({0, 0, 0, 0, 0})},
        {"right PIN, last pair first", 6, Framing::Simple, {218, 0xCD, 0xAB, 0x34, 0x12}, kAck},
        {"PIN in text order", 6, Framing::Simple, {218, 0x12, 0x34, 0xAB, 0xCD}, kNak},
        {"single-currency setup: the first currency",
         6,
         Framing::Simple,
         {28},
         Reply({'E', 'U', 'R', 2, 0xF4, 0x01, 0, 0, 0xE8, 0x03, 0, 0})},
        {"multi-currency setup", 6, Framing::Simple, {46}, Reply({3,   0xF4, 0x01, 0,    0, 'E',
                                                                  'U', 'R',  0xE8, 0x03, 0, 0,
                                                                  'E', 'U',  'R',  200,  0, 0,
                                                                  0,   'G',  'B',  'P'})},
        {"route: paid out", 6, Framing::Simple, {21, 0xF4, 0x01, 0, 0}, Reply({0})},
        {"route marked nak", 6, Framing::Simple, {21, 0xE8, 0x03, 0, 0}, kNak},
        {"single-currency route of another currency", 6, Framing::Simple, {21, 200, 0, 0, 0}, kNak},
        {"route of a value the device lacks", 6, Framing::Simple, {21, 1, 0, 0, 0}, kNak},
        {"multi-currency route: cashbox",
         6,
         Framing::Simple,
         {38, 200, 0, 0, 0, 'G', 'B', 'P'},
         Reply({1})},
        {"level, lowest byte first", 6, Framing::Simple, {26, 0xF4, 0x01, 0, 0}, Reply({20, 0})},
        {"level marked nak", 6, Framing::Simple, {42, 0xE8, 0x03, 0, 0, 'E', 'U', 'R'}, kNak},
        {"multi-currency level",
         6,
         Framing::Simple,
         {42, 200, 0, 0, 0, 'G', 'B', 'P'},
         Reply({44, 1})},
        {"level of a value in another currency",
         6,
         Framing::Simple,
         {42, 200, 0, 0, 0, 'E', 'U', 'R'},
         kNak},
        {"single-currency minimum payout", 6, Framing::Simple, {25}, Reply({0xF4, 0x01, 0, 0})},
        {"minimum payout marked nak", 6, Framing::Simple, {41, 'G', 'B', 'P'}, kNak},
        {"minimum payout of an unlisted currency", 6, Framing::Simple, {41, 'U', 'S', 'D'}, kNak},
        {"payout options", 6, Framing::Simple, {31}, Reply({3, 1})},
        {"header 153 is the payout's", 6, Framing::Simple, {153, 255}, none},
        {"payout's header 153", 7, Framing::Simple, {153, 255}, kAck},
        {"header 153 with another byte", 7, Framing::Simple, {153, 0}, none},
        {"payout options are the hopper's", 7, Framing::Simple, {31}, none},
        {"any PIN without one set", 7, Framing::Simple, {218, 1, 2, 3, 4}, kAck},
        {"payout's setup", 7, Framing::Simple, {28}, Reply({'G', 'B', 'P', 1, 0xD0, 0x07, 0, 0})},
    };
    // EXPECT_EQ lets every row run, and the trace names the rows that fail.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Ask(*bus, row.address, row.request, row.framing), row.expected);
    }
}

// Reads each position with header 108 over crc+bnv and deciphers the 16 data bytes as two DES
// blocks. The device's own key must give the plain layout, and the reversed key must not.
TEST(KindModels, EncryptedMonetaryIdsDecipherUnderTheDesKey) {
    const auto bus = MakeBus(kBus);
    // des_key 0123456789ABCDEF: its last pair is key byte 0.
    const Key8 key{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    // The same bytes reversed, which shows that the reply depends on the key.
    const Key8 otherKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // Position 1 is the configured id EUR0005A1 with power 2. Position 2 has no id, so its plain
    // form is the position byte and fifteen zeros.
    const struct {
        uint8_t position;
        Bytes plain;
    } rows[] = {
        // Position, 0, currency, power of ten, 0 0 0, the rest of the id, 0.
        {1, Concat(Concat({1, 0}, Text("EUR")), Concat({2, 0, 0, 0}, Concat(Text("0005A1"), {0})))},
        {2, Concat({2}, Bytes(15, 0))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.position));
        const auto answer = Ask(*bus, 41, {108, row.position, 0}, Framing::CrcBnv);
        ASSERT_TRUE(answer);
        // Sixteen bytes make two whole blocks; Des leaves any tail shorter than eight bytes
        // untouched.
        ASSERT_EQ(answer->data.size(), 16u);
        // Deciphered as the console does: two DES blocks under the key.
        EXPECT_EQ(Des(key, answer->data, true), row.plain);
        EXPECT_NE(Des(otherKey, answer->data, true), row.plain);
    }
}

} // namespace
