// The command layer's cipher interfaces over the real Zindel and Fennick
// exports, and the status block a DES-protected device sends.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "cctalk/interfaces.h"
#include "des/zindel.h"
#include "platform/fennick/fennick.h"

namespace tellaro::test {

class ZindelDesLibrary : public DesLibrary {
public:
    void desKeyGen(DesCipherRecord& record, int32_t direction) override {
        ::desKeyGen(&record, &direction);
    }
    void desEnc(DesCipherRecord& record) override { ::desEnc(&record); }
};

class FennickCipherLibrary : public CipherLibrary {
public:
    CrcRecord calcCRC(const CrcRecord& input) override { return ::calcCRC(&input); }
    CrcRecord EncryptHopperData(const CrcRecord& input) override {
        return ::EncryptHopperData(&input);
    }
    CrcRecord EncryptHopperData1_2(const CrcRecord& input) override {
        return ::EncryptHopperData1_2(&input);
    }
    CrcRecord EncryptCC4Data(const CrcRecord& input) override { return ::EncryptCC4Data(&input); }
};

using StatusBlock = std::array<uint8_t, 16>;

// Puts the CRC of bytes 1..14 into bytes 15 (high) and 0 (low), as a
// device does before it enciphers the block.
inline void SealCrc(StatusBlock& block) {
    CrcRecord in{};
    std::copy(block.begin() + 1, block.begin() + 15, in.data);
    in.dataLength = 14;
    const CrcRecord out = ::calcCRC(&in);
    block[15] = out.result0;
    block[0] = out.result1;
}

// The block enciphered in two halves under `key`, as it travels.
inline std::vector<uint8_t> Encipher(const StatusBlock& block, const std::array<uint8_t, 8>& key) {
    DesCipherRecord des{};
    std::copy(key.begin(), key.end(), des.keyBytes);
    const int32_t encipher = 0;
    ::desKeyGen(&des, &encipher);
    std::vector<uint8_t> wire(block.begin(), block.end());
    for (std::size_t half = 0; half < 2; ++half) {
        std::copy_n(wire.begin() + 8 * static_cast<std::ptrdiff_t>(half), 8, des.dataBlock);
        ::desEnc(&des);
        std::copy_n(des.dataBlock, 8, wire.begin() + 8 * static_cast<std::ptrdiff_t>(half));
    }
    return wire;
}

} // namespace tellaro::test
