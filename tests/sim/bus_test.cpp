// The bus and its devices without a line: what goes back for each packet.
#include "bus.h"
#include "framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ccsim::Bus;
using ccsim::DeviceConfig;
using ccsim::Fault;
using ccsim::FaultKind;
using ccsim::Framing;
using ccsim::Transmission;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

// Every device built by Device gets this BNV code, and HostPacket encrypts with it by default, so
// host and device always share the same code.
constexpr std::array<uint8_t, 6> kCode{1, 2, 3, 4, 5, 6};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Takes the first vector by value so it can append to its own copy and return it without touching
// the caller's bytes.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A packet from the host as the link library frames it.
Bytes HostPacket(uint8_t dest, const Bytes& headerAndData, Framing framing,
                 const std::array<uint8_t, 6>& code = kCode) {
    // Crc and CrcBnv both build a CRC16 packet. Only CrcBnv then encrypts the finished packet in
    // place, so its CRC is computed over the plain bytes.
    const auto mode =
        framing == Framing::Simple ? braxel::ChecksumMode::Simple : braxel::ChecksumMode::Crc16;
    Bytes packet = braxel::BuildPacket(dest, braxel::kHostAddress, headerAndData, mode);
    if (framing == Framing::CrcBnv) {
        braxel::BnvEncrypt(packet, code.data());
    }
    return packet;
}

// The kind defaults to "Coin Acceptor", which is the text a header 245 request gets back in
// KnownAnswersOfTheCoinAcceptor.
DeviceConfig Device(uint8_t address, Framing framing, const std::string& kind = "Coin Acceptor") {
    DeviceConfig config;
    config.kind = kind;
    config.address = address;
    config.framing = framing;
    config.bnvCode = kCode;
    return config;
}

// Returns empty unless exactly one transmission came back, so silence and a reply split into
// pieces both fail a comparison against a whole packet.
Bytes OnlyBytes(const std::vector<Transmission>& out) {
    return out.size() == 1 ? out[0].bytes : Bytes{};
}

const char* FramingName(Framing f) {
    return f == Framing::Simple ? "8bit" : f == Framing::Crc ? "crc" : "crc+bnv";
}

// Tries all nine pairings of device framing and host framing on one bus per device. Only the three
// matching pairings may produce a reply.
TEST(BusDevices, EachDeviceAnswersOnlyInItsOwnMode) {
    const Framing all[] = {Framing::Simple, Framing::Crc, Framing::CrcBnv};
    for (Framing speaks : all) {
        Bus bus;
        bus.AddDevice(Device(40, speaks));
        for (Framing host : all) {
            SCOPED_TRACE(std::string("device ") + FramingName(speaks) + ", host " +
                         FramingName(host));
            // Header 254 with no data is the simple poll, answered by the bare ACK.
            const auto out = bus.Receive(HostPacket(40, {254}, host));
            if (host != speaks) {
                EXPECT_TRUE(out.empty());
                continue;
            }
            ASSERT_EQ(out.size(), 1u);
            Bytes reply = out[0].bytes;
            // The encrypted device replies with kCode, so the reply has to be decrypted before it
            // can be compared with the plain CRC ACK.
            if (speaks == Framing::CrcBnv) {
                braxel::BnvDecrypt(reply, kCode.data());
            }
            // The ACKs from 40: 8-bit 1 0 40 0 215, CRC 1 0 48 0 55.
            EXPECT_EQ(reply, speaks == Framing::Simple ? Bytes({1, 0, 40, 0, 215})
                                                       : Bytes({1, 0, 48, 0, 55}));
            // With no fault set, the reply goes out at once.
            EXPECT_EQ(out[0].after, milliseconds(0));
        }
    }
}

TEST(BusDevices, KnownAnswersOfTheCoinAcceptor) {
    Bus bus;
    bus.AddDevice(Device(2, Framing::Simple));
    // The simple checksum makes all bytes sum to a multiple of 256: 2+0+1+254+255 = 512, and the
    // ACK's 1+2+253 = 256.
    EXPECT_EQ(OnlyBytes(bus.Receive(Bytes{2, 0, 1, 254, 255})), Bytes({1, 0, 2, 0, 253}));
    // The length byte 13 counts only the data bytes, here the 13 characters of "Coin Acceptor",
    // and leaves out the header 0 and the checksum 22.
    EXPECT_EQ(OnlyBytes(bus.Receive(Bytes{2, 0, 1, 245, 8})),
              Concat(Concat({1, 13, 2, 0}, Text("Coin Acceptor")), {22}));
}

// Device 2 has no interface code while device 3 has "CC2", so the interface-query rows can tell
// "not set" apart from "wrong parameter".
TEST(BusDevices, QuietForWhatItDoesNotUnderstand) {
    Bus bus;
    DeviceConfig plain = Device(2, Framing::Simple);
    bus.AddDevice(plain);
    DeviceConfig withInterface = Device(3, Framing::Simple);
    withInterface.interfaceCode = "CC2";
    bus.AddDevice(withInterface);

    const struct {
        const char* name;
        Bytes packet;
    } rows[] = {
        {"another address", HostPacket(9, {254}, Framing::Simple)},
        {"bad checksum", {2, 0, 1, 254, 254}},
        {"unknown header", HostPacket(2, {77}, Framing::Simple)},
        {"identity request with data", HostPacket(2, {245, 1}, Framing::Simple)},
        {"interface query, no interface set", HostPacket(2, {255, 129, 15}, Framing::Simple)},
        {"interface query, other parameter", HostPacket(3, {255, 129, 14}, Framing::Simple)},
        {"header 255 without sub-command", HostPacket(3, {255}, Framing::Simple)},
        {"broadcast other than the address poll", HostPacket(0, {254}, Framing::Simple)},
        {"too short", {2, 0, 1, 254}},
    };
    // Each malformed or unknown packet must get no transmission at all, not a NAK.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(bus.Receive(row.packet).empty());
    }
    // The same query that device 2 ignored is answered by device 3, with header 0 followed by its
    // interface text, sent to host address 1.
    EXPECT_EQ(OnlyBytes(bus.Receive(HostPacket(3, {255, 129, 15}, Framing::Simple))),
              braxel::BuildPacket(1, 3, Concat({0}, Text("CC2")), braxel::ChecksumMode::Simple));
}

TEST(BusDevices, EightBitReplyGoesBackToTheRequestsSource) {
    Bus bus;
    bus.AddDevice(Device(2, Framing::Simple));
    // The request comes from source 7 rather than the host, and the reply is addressed to 7:
    // 7+2+247 = 256.
    const Bytes request = braxel::BuildPacket(2, 7, Bytes{254}, braxel::ChecksumMode::Simple);
    EXPECT_EQ(OnlyBytes(bus.Receive(request)), Bytes({7, 0, 2, 0, 247}));
}

// The category reply of the coin acceptor at 2, and what each fault makes of it.
const Bytes kCategoryReply = Concat(Concat({1, 13, 2, 0}, Text("Coin Acceptor")), {22});

// keep = 0 is the Partial default, which cuts only the last byte (see the "partial" row below).
Fault MakeFault(FaultKind kind, int delayMs = 0, std::size_t keep = 0, Bytes garbage = {}) {
    Fault fault;
    fault.kind = kind;
    fault.delayMs = delayMs;
    fault.keepBytes = keep;
    fault.garbage = std::move(garbage);
    return fault;
}

// Every row builds a fresh bus so no fault carries over, and asks with header 245 so the category
// reply is what each fault alters.
TEST(BusFaults, WhatEachFaultPutsOnTheLine) {
    Bytes corrupt = kCategoryReply;
    // Only the checksum byte changes, with all bits flipped: 22 ^ 0xFF = 233.
    corrupt.back() = 22 ^ 0xFF;
    const struct {
        const char* name;
        Fault fault;
        std::vector<Transmission> expected;
    } rows[] = {
        {"silence", MakeFault(FaultKind::Silence), {}},
        {"nak", MakeFault(FaultKind::Nak), {{milliseconds(0), {1, 0, 2, 5, 248}}}},
        {"busy", MakeFault(FaultKind::Busy), {{milliseconds(0), {1, 0, 2, 6, 247}}}},
        {"delay", MakeFault(FaultKind::Delay, 300), {{milliseconds(300), kCategoryReply}}},
        {"corrupt", MakeFault(FaultKind::CorruptChecksum), {{milliseconds(0), corrupt}}},
        {"wrong source",
         MakeFault(FaultKind::WrongSource),
         {{milliseconds(0), braxel::BuildPacket(1, 130, Concat({0}, Text("Coin Acceptor")),
                                                braxel::ChecksumMode::Simple)}}},
        {"partial",
         MakeFault(FaultKind::Partial),
         {{milliseconds(0), Bytes(kCategoryReply.begin(), kCategoryReply.end() - 1)}}},
        {"partial 3", MakeFault(FaultKind::Partial, 0, 3), {{milliseconds(0), {1, 13, 2}}}},
        {"partial beyond the reply",
         MakeFault(FaultKind::Partial, 0, 200),
         {{milliseconds(0), Bytes(kCategoryReply.begin(), kCategoryReply.end() - 1)}}},
        {"garbage",
         MakeFault(FaultKind::Garbage, 0, 0, {0, 255, 85}),
         {{milliseconds(0), Concat({0, 255, 85}, kCategoryReply)}}},
    };
    // A row with an empty expectation checks that nothing at all is transmitted.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bus bus;
        bus.AddDevice(Device(2, Framing::Simple));
        bus.SetFault(2, row.fault);
        const auto out = bus.Receive(Bytes{2, 0, 1, 245, 8});
        // The size is asserted before the loop so a short result can't be indexed past its end.
        ASSERT_EQ(out.size(), row.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].after, row.expected[i].after);
            EXPECT_EQ(out[i].bytes, row.expected[i].bytes);
        }
    }
}

// A paced reply: the ACK to a simple poll a byte at a time, 20 ms apart.
TEST(BusFaults, APacedReplyComesAByteAtATime) {
    Bus bus;
    bus.AddDevice(Device(2, Framing::Simple));
    Fault paced = MakeFault(FaultKind::Paced, 20);
    // times = 1 limits the pacing to one reply. The last check below shows the next reply whole.
    paced.times = 1;
    bus.SetFault(2, paced);
    // The reply is split into one transmission per byte, the n-th sent 20·n ms after the first.
    const std::vector<Transmission> expected = {{milliseconds(0), {1}},
                                                {milliseconds(20), {0}},
                                                {milliseconds(40), {2}},
                                                {milliseconds(60), {0}},
                                                {milliseconds(80), {253}}};
    const auto out = bus.Receive(Bytes{2, 0, 1, 254, 255});
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].after, expected[i].after) << i;
        EXPECT_EQ(out[i].bytes, expected[i].bytes) << i;
    }
    // and the next reply is whole again
    EXPECT_EQ(OnlyBytes(bus.Receive(Bytes{2, 0, 1, 254, 255})), Bytes({1, 0, 2, 0, 253}));
}

TEST(BusFaults, CorruptEncryptedReplyFailsItsCrc) {
    Bus bus;
    bus.AddDevice(Device(40, Framing::CrcBnv));
    bus.SetFault(40, MakeFault(FaultKind::CorruptChecksum));
    // The corrupted reply still has the five bytes of an ACK. Only after decryption does the CRC
    // check reveal the damage.
    Bytes reply = OnlyBytes(bus.Receive(HostPacket(40, {254}, Framing::CrcBnv)));
    ASSERT_EQ(reply.size(), 5u);
    braxel::BnvDecrypt(reply, kCode.data());
    braxel::Packet packet;
    std::size_t consumed = 0;
    EXPECT_EQ(braxel::ParsePacket(reply, braxel::ChecksumMode::Crc16, packet, consumed),
              braxel::ParseStatus::Invalid);
}

// A fault tied to header 254 overrides the device-wide fault for that header, whatever order the
// two were set in.
TEST(BusFaults, HeaderFaultWinsAndLimitedFaultsRunOut) {
    Bus bus;
    bus.AddDevice(Device(2, Framing::Simple));
    Fault busyTwice = MakeFault(FaultKind::Busy);
    busyTwice.times = 2;
    bus.SetFault(2, MakeFault(FaultKind::Silence));
    bus.SetFault(2, 254, busyTwice);

    const Bytes poll{2, 0, 1, 254, 255};
    const Bytes busy{1, 0, 2, 6, 247};
    EXPECT_EQ(OnlyBytes(bus.Receive(poll)), busy);
    // The 245 request falls under the device-wide silence and does not use up one of the two busy
    // replies.
    EXPECT_TRUE(bus.Receive(Bytes{2, 0, 1, 245, 8}).empty()) << "device-wide silence";
    EXPECT_EQ(OnlyBytes(bus.Receive(poll)), busy);
    // After two busy replies the header fault is spent, so the poll falls back to device-wide
    // silence.
    EXPECT_TRUE(bus.Receive(poll).empty()) << "busy ran out: the device-wide fault again";

    // Clears both the device-wide fault and the header fault.
    bus.ClearFaults();
    EXPECT_EQ(OnlyBytes(bus.Receive(poll)), Bytes({1, 0, 2, 0, 253}));
}

// Broadcast destination 0 with header 253. The bytes sum to 256.
const Bytes kAddressPoll{0, 0, 1, 253, 2};

// Pairs each one-byte answer with its delay in ms. at(0) throws instead of reading past an empty
// transmission, which the EXPECT has already flagged.
std::vector<std::pair<uint8_t, int>> Answers(const std::vector<Transmission>& out) {
    std::vector<std::pair<uint8_t, int>> answers;
    for (const Transmission& t : out) {
        EXPECT_EQ(t.bytes.size(), 1u);
        answers.emplace_back(t.bytes.at(0), static_cast<int>(t.after.count()));
    }
    return answers;
}

// Each device answers with its own address after 4 ms per address unit (2→8, 3→12, 40→160).
// Answers are ordered by time, not by the order devices were added, and devices of every framing
// answer the broadcast.
TEST(BusAddressPoll, EveryDeviceAnswersAfterFourTimesItsAddress) {
    Bus bus;
    bus.AddDevice(Device(40, Framing::CrcBnv, "Bill Validator"));
    bus.AddDevice(Device(2, Framing::Simple));
    bus.AddDevice(Device(3, Framing::Crc, "Payout"));
    using Answer = std::pair<uint8_t, int>;
    EXPECT_EQ(Answers(bus.Receive(kAddressPoll)),
              (std::vector<Answer>{{2, 8}, {3, 12}, {40, 160}}));

    // A delay fault on header 253 adds to the address wait: 8 + 200 = 208 puts device 2 after
    // device 40.
    Fault late = MakeFault(FaultKind::Delay, 200);
    bus.SetFault(2, 253, late);
    bus.SetFault(3, 253, MakeFault(FaultKind::Silence));
    EXPECT_EQ(Answers(bus.Receive(kAddressPoll)), (std::vector<Answer>{{40, 160}, {2, 208}}));
    bus.ClearFaults();

    // A fault the one-byte answer cannot show is kept for the next command.
    Fault busyOnce = MakeFault(FaultKind::Busy);
    busyOnce.times = 1;
    bus.SetFault(2, busyOnce);
    // A busy fault cannot be expressed in a one-byte answer, so all three devices still answer and
    // the busy is kept for the poll below.
    EXPECT_EQ(Answers(bus.Receive(kAddressPoll)).size(), 3u);
    EXPECT_EQ(OnlyBytes(bus.Receive(Bytes{2, 0, 1, 254, 255})), Bytes({1, 0, 2, 6, 247}));
    bus.ClearFaults();

    // A plan replaces the computed answers with exactly these address/time pairs, including
    // address 99, which has no device on the bus.
    bus.SetAddressPollPlan({{40, 5}, {3, 20}, {2, 35}, {99, 36}});
    EXPECT_EQ(Answers(bus.Receive(kAddressPoll)),
              (std::vector<Answer>{{40, 5}, {3, 20}, {2, 35}, {99, 36}}));
    // Even with a plan in place, the poll's checksum is checked: 0+0+1+253+3 = 257.
    EXPECT_TRUE(bus.Receive(Bytes{0, 0, 1, 253, 3}).empty()) << "bad checksum";
    // An empty plan restores the computed 4 ms-per-address timing.
    bus.SetAddressPollPlan({});
    EXPECT_EQ(Answers(bus.Receive(kAddressPoll)).size(), 3u);
}

} // namespace
