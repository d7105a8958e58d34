// The host's side of a simulated bus without a line: requests framed as the
// link library frames them, replies read as the host reads them, and the
// ciphers run as the console runs them, straight on the libraries.
#pragma once

#include "bus.h"
#include "fennick.h"
#include "framing.h"
#include "sim/bus_file/bus_file.h"
#include "zindel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;
using Key8 = std::array<uint8_t, 8>;
using Code = std::array<uint8_t, 6>;

inline constexpr Code kCode{1, 2, 3, 4, 5, 6};

struct Answer {
    uint8_t header = 0;
    Bytes data;
    friend bool operator==(const Answer&, const Answer&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& a) {
    out << "header " << int(a.header) << ", data";
    for (uint8_t b : a.data) {
        out << ' ' << int(b);
    }
    return out;
}

inline const Answer kAck{0, {}};
inline const Answer kNak{5, {}};
inline Answer Reply(Bytes data) { return Answer{0, std::move(data)}; }
inline Answer Refused(uint8_t reason) { return Answer{5, {reason}}; }

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One request and the reply as the host reads it; nothing when the device
// stays quiet or the reply does not frame under `code`.
inline std::optional<Answer> Ask(ccsim::Bus& bus, uint8_t dest, const Bytes& headerAndData,
                                 ccsim::Framing framing = ccsim::Framing::Simple,
                                 const Code& code = kCode) {
    const auto mode = framing == ccsim::Framing::Simple ? braxel::ChecksumMode::Simple
                                                        : braxel::ChecksumMode::Crc16;
    Bytes packet = braxel::BuildPacket(dest, braxel::kHostAddress, headerAndData, mode);
    if (framing == ccsim::Framing::CrcBnv) {
        braxel::BnvEncrypt(packet, code.data());
    }
    const auto out = bus.Receive(packet);
    if (out.size() != 1) {
        return std::nullopt;
    }
    Bytes reply = out[0].bytes;
    if (framing == ccsim::Framing::CrcBnv) {
        braxel::BnvDecrypt(reply, code.data());
    }
    braxel::Packet parsed;
    std::size_t consumed = 0;
    if (braxel::ParsePacket(reply, mode, parsed, consumed) != braxel::ParseStatus::Complete ||
        parsed.dest != braxel::kHostAddress) {
        return std::nullopt;
    }
    return Answer{parsed.header, parsed.data};
}

inline std::unique_ptr<ccsim::Bus> MakeBus(const std::string& text) {
    std::string error;
    const auto config = ccsim::ParseBusText(text, error);
    EXPECT_TRUE(config) << error;
    return config ? std::make_unique<ccsim::Bus>(*config) : std::make_unique<ccsim::Bus>();
}

// DES over whole 8-byte blocks, as the console runs Zindel.
inline Bytes Des(const Key8& key, Bytes bytes, bool decipher) {
    DesCipherRecord record{};
    std::copy(key.begin(), key.end(), record.keyBytes);
    const int32_t direction = decipher ? 1 : 0;
    desKeyGen(&record, &direction);
    for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), 8, record.dataBlock);
        desEnc(&record);
        std::copy_n(record.dataBlock, 8, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return bytes;
}

// The host's DES-secured bytes: the cipher key deciphered, mixed with the
// check byte, enciphered again.
inline Bytes DesSecured(const Key8& desKey, const Bytes& cipherKey, uint8_t check) {
    Bytes block = Des(desKey, cipherKey, true);
    for (uint8_t& b : block) {
        b ^= check;
    }
    return Des(desKey, block, false);
}

inline Bytes FirstEight(const CrcRecord& r) { return Bytes(r.data, r.data + 8); }

// The host's ZTR bytes of a coin dispense: the key, the count, length 0.
inline Bytes ZtrSecured(bool ztr12, const Bytes& cipherKey, uint8_t count) {
    CrcRecord in{};
    std::copy(cipherKey.begin(), cipherKey.end(), in.data);
    in.data[8] = count;
    return FirstEight(ztr12 ? EncryptHopperData1_2(&in) : EncryptHopperData(&in));
}

inline Bytes CC4Secured(const Bytes& pump, const Bytes& cipherKey) {
    CrcRecord in{};
    std::copy(pump.begin(), pump.end(), in.data);
    std::copy(cipherKey.begin(), cipherKey.end(), in.data + 8);
    return FirstEight(EncryptCC4Data(&in));
}

} // namespace simtest
