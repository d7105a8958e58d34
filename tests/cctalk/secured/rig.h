// A device record behind the fake link, with the real cipher libraries bound,
// and the expected secured bytes computed straight through their exports.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/cctalk/fakes.h"
#include "tests/cctalk/real_ciphers.h"

namespace tellaro::test {

using Bytes = std::vector<uint8_t>;

// Every request is acknowledged unless a header was given its own answer
// (nullopt: no reply).
struct Rig {
    Bench b;
    ZindelDesLibrary des;
    FennickCipherLibrary fennick;
    DeviceRecord dev;
    std::map<uint8_t, std::optional<ScriptedReply>> byHeader;

    Rig() {
        b.cct.env.des = &des;
        b.cct.env.ciphers = &fennick;
        dev.kind = "Payout";
        dev.address = 3;
        dev.cmd.destAddress = 3;
        dev.cmd.portNumber = 1;
        b.link.responder = [this](const SentPacket& s) -> std::optional<ScriptedReply> {
            if (auto it = byHeader.find(s.tx.at(0)); it != byHeader.end()) return it->second;
            return DataReply({});
        };
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    void Silence(uint8_t header) { byHeader[header] = std::nullopt; }
    void Answer(uint8_t header, ScriptedReply reply) { byHeader[header] = std::move(reply); }

    const Bytes& Tx(std::size_t i) const { return b.link.sent.at(i).tx; }
    std::string Label(std::size_t i) const {
        return b.link.sent.at(i).commandName.value_or("<null>");
    }
    Bytes Headers(std::size_t from = 0) const {
        Bytes h;
        for (std::size_t i = from; i < b.link.sent.size(); ++i)
            h.push_back(b.link.sent[i].tx.at(0));
        return h;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const Message& msg : b.op.messages) m.push_back(msg.text);
        return m;
    }
};

inline Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One DES pass over one block: direction 0 enciphers, 1 deciphers.
inline Bytes DesPass(const uint8_t (&key)[8], const Bytes& block, int32_t direction) {
    DesCipherRecord r{};
    std::copy(std::begin(key), std::end(key), r.keyBytes);
    ::desKeyGen(&r, &direction);
    std::copy_n(block.begin(), 8, r.dataBlock);
    ::desEnc(&r);
    return Bytes(std::begin(r.dataBlock), std::end(r.dataBlock));
}

inline uint8_t PayloadCheck(const Bytes& payload) {
    CrcRecord in{};
    std::copy(payload.begin(), payload.end(), in.data);
    in.dataLength = static_cast<int16_t>(payload.size());
    return ::calcCRC(&in).result1;
}

// The cipher key deciphered with the DES key, mixed with the check byte,
// enciphered again.
inline Bytes DesSecured(const uint8_t (&desKey)[8], const Bytes& cipherKey, uint8_t check) {
    Bytes b = DesPass(desKey, cipherKey, 1);
    for (uint8_t& x : b) x ^= check;
    return DesPass(desKey, b, 0);
}

// The ZTR record: the payload as the CRC step left it, then cipher key and
// check byte over it; a coin dispense has no payload length.
inline Bytes ZtrSecured(uint8_t level, const Bytes& cipherKey, const Bytes& payload, uint8_t check,
                        bool coins) {
    CrcRecord in{};
    if (!coins) {
        std::copy(payload.begin(), payload.end(), in.data);
        in.dataLength = static_cast<int16_t>(payload.size());
    }
    std::copy(cipherKey.begin(), cipherKey.end(), in.data);
    in.data[8] = check;
    const CrcRecord out = level == 2 ? ::EncryptHopperData(&in) : ::EncryptHopperData1_2(&in);
    return Bytes(out.data, out.data + 8);
}

} // namespace tellaro::test
