// The pump and cipher key before a secured command, on every kind that
// takes one: a coin hopper's dispense, an Orvex payout and a note
// recycler's dispense. The key comes only after a pump, and a secured
// command spends the pump and key it was built on.
#include "host_side.h"

#include <functional>

namespace {

using namespace simtest;
using ccsim::Framing;

const std::string kDevices = R"(
[device]
kind = Payout
address = 5
security = ztr11

[device]
kind = ORVEX_PAYOUT
address = 6
checksum = crc
denominations = 500:EUR:payout:40
security = des
des_key = 0123456789ABCDEF

[device]
kind = Bill Validator
address = 41
checksum = crc
interface = CC4
recycler_notes = 2
)";

// des_key 0123456789ABCDEF: its last pair is key byte 0.
const Key8 kDesKey{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};

// The check byte of an Orvex payout: the low byte of the payload's CRC.
uint8_t CheckByte(const Bytes& payload) {
    CrcRecord in{};
    std::copy(payload.begin(), payload.end(), in.data);
    in.dataLength = static_cast<int16_t>(payload.size());
    return calcCRC(&in).result1;
}

const Bytes kPayFive{0xF4, 0x01, 0, 0}; // 5.00 in hundredths

struct Kind {
    const char* name;
    uint8_t address;
    Framing framing;
    Bytes enable;
    uint8_t pumpHeader;
    uint8_t keyHeader;
    // The secured command as the host builds it on a pump and a key.
    std::function<Bytes(const Bytes& pump, const Bytes& key)> command;
    Answer accepted;
    Answer refused;
};

const Kind kKinds[] = {
    {"hopper dispense",
     5,
     Framing::Simple,
     {164, 165},
     161,
     160,
     [](const Bytes&, const Bytes& key) {
         return Concat(Concat({167}, ZtrSecured(false, key, 0)), {0});
     },
     kAck,
     Refused(8)},
    {"Orvex payout",
     6,
     Framing::Crc,
     {228, 1},
     161,
     160,
     [](const Bytes&, const Bytes& key) {
         return Concat(Concat({22}, DesSecured(kDesKey, key, CheckByte(kPayFive))), kPayFive);
     },
     Reply({1}),
     Refused(8)},
    {"note recycler dispense",
     41,
     Framing::Crc,
     {27, 165},
     22,
     23,
     [](const Bytes& pump, const Bytes& key) {
         return Concat(Concat({28, 0}, CC4Secured(pump, key)), {0});
     },
     kAck,
     kNak},
};

TEST(SecuredHandshake, AKeyFollowsAPumpAndACommandSpendsBoth) {
    const Bytes first{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes next{8, 7, 6, 5, 4, 3, 2, 1};
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const auto bus = MakeBus(kDevices);
        const auto ask = [&](const Bytes& request) {
            return Ask(*bus, kind.address, request, kind.framing);
        };
        ASSERT_EQ(ask(kind.enable), kAck);
        EXPECT_EQ(ask({kind.keyHeader}), kNak) << "no key without a pump";
        ASSERT_EQ(ask(Concat({kind.pumpHeader}, first)), kAck);
        const auto key = ask({kind.keyHeader});
        ASSERT_TRUE(key && key->header == 0 && key->data.size() == 8);
        EXPECT_EQ(ask({kind.keyHeader}), kNak) << "one key a pump";
        // A pump for the next handshake leaves the one at hand as it was.
        ASSERT_EQ(ask(Concat({kind.pumpHeader}, next)), kAck);
        const Bytes command = kind.command(first, key->data);
        EXPECT_EQ(ask(command), kind.accepted);
        EXPECT_EQ(ask(command), kind.refused) << "replayed without a new handshake";
    }
}

} // namespace
