/*
 * Builds and checks the bytes of Orvex payout security and encryption: the prefix a payout or
 * float command must carry at each level, the encrypted status reply, the encryption support
 * reply, and the decoding of DES key and BNV code switches. PrefixIsRight takes the size from
 * PrefixLength. For the ciphered levels it rebuilds the expected bytes with CheckByte and either
 * ZtrPayoutBytes or DesSecurityBytes, using the cipher key held in SecurityKeys.
 */
#include "orvex_security.h"

#include "fennick.h"

#include <algorithm>

namespace ccsim::orvex {

namespace {

constexpr std::size_t kSerialBytes = 3;
constexpr uint8_t kSecuredBytes = 8;
constexpr uint8_t kBnvProtocolLevel = 1;
constexpr uint8_t kBnvKeyBits = 24;
constexpr uint8_t kDesKeyBits = 56;

bool Equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

std::size_t PrefixLength(PayoutSecurity level) {
    switch (level) {
    case PayoutSecurity::None: return 0;
    case PayoutSecurity::Level1: return kSerialBytes;
    // Every level other than None and Level1 is taken as a ciphered level with an eight byte
    // prefix.
    default: return kSecuredBytes;
    }
}

uint8_t CheckByte(std::span<const uint8_t> payload) {
    return static_cast<uint8_t>(Crc16(payload) & 0xFF);
}

Block ZtrPayoutBytes(bool ztr12, const Block& cipherKey, std::span<const uint8_t> payload) {
    CrcRecord in{};
    // The payload is cut to what the record holds, and the length counts only the copied part.
    const std::size_t n = std::min(payload.size(), sizeof(in.data));
    std::copy_n(payload.begin(), n, in.data);
    in.dataLength = static_cast<int16_t>(n);
    // The key, and then the check byte at index kSecuredBytes, overwrite the start of the copied
    // payload; the record's length still counts the payload.
    std::copy(cipherKey.begin(), cipherKey.end(), in.data);
    in.data[kSecuredBytes] = CheckByte(payload);
    const CrcRecord out = ztr12 ? EncryptHopperData1_2(&in) : EncryptHopperData(&in);
    Block bytes{};
    std::copy_n(out.data, bytes.size(), bytes.begin());
    return bytes;
}

bool PrefixIsRight(const SecurityKeys& keys, std::span<const uint8_t> prefix,
                   std::span<const uint8_t> payload) {
    // A wrong size fails at every level, so None accepts only an empty prefix.
    if (prefix.size() != PrefixLength(keys.level)) {
        return false;
    }
    switch (keys.level) {
    case PayoutSecurity::None: return true;
    case PayoutSecurity::Level1: return Equal(prefix, keys.serial);
    default: break;
    }
    // Without a handed out cipher key, no ciphered prefix can match.
    if (!keys.cipherKey) {
        return false;
    }
    const Block expected =
        keys.level == PayoutSecurity::Des
            ? DesSecurityBytes(keys.desKey, *keys.cipherKey, CheckByte(payload))
            : ZtrPayoutBytes(keys.level == PayoutSecurity::Ztr12, *keys.cipherKey, payload);
    return Equal(prefix, expected);
}

std::vector<uint8_t> EncryptedStatusReply(const Block& desKey, std::span<const uint8_t> challenge,
                                          uint8_t eventNumber, uint8_t stateCode) {
    // The challenge must hold at least three bytes, since indexes 0 to 2 are read without a check.
    std::vector<uint8_t> block(16, 0);
    block[1] = challenge[0];
    block[2] = eventNumber;
    block[3] = stateCode;
    block[11] = challenge[1];
    block[14] = challenge[2];
    // The CRC is taken before bytes 0 and 15 are set, so it covers neither of the places it is
    // stored in.
    const uint16_t crc = Crc16(std::span(block).subspan(1, 14));
    block[15] = static_cast<uint8_t>(crc >> 8);
    block[0] = static_cast<uint8_t>(crc & 0xFF);
    DesBlocks(desKey, block, false);
    return block;
}

std::vector<uint8_t> EncryptionSupportReply(bool bnv, uint8_t trustedMode,
                                            const std::array<uint8_t, 6>& bnvCode,
                                            const Block& desKey) {
    const bool trusted = trustedMode != 0;
    std::vector<uint8_t> out{static_cast<uint8_t>(bnv ? kBnvProtocolLevel : 0),
                             kDesCommandLevel,
                             static_cast<uint8_t>(bnv ? kBnvKeyBits : 0),
                             kDesKeyBits,
                             kSecuredBytes,
                             trustedMode};
    for (std::size_t k = 0; k < 3; ++k) {
        // Two digits go in each byte, the first in the low half: digits 3 and 7 give 0x73. With
        // trusted mode 0, the code and key are sent as zeros and the reply keeps its length.
        out.push_back(trusted ? static_cast<uint8_t>(bnvCode[2 * k] | bnvCode[2 * k + 1] << 4) : 0);
    }
    for (uint8_t b : desKey) {
        out.push_back(trusted ? b : uint8_t{0});
    }
    return out;
}

std::optional<Block> SwitchedDesKey(const Block& current, std::span<const uint8_t> data) {
    std::vector<uint8_t> plain(data.begin(), data.end());
    DesBlocks(current, plain, true);
    Block next{};
    for (std::size_t i = 0; i < next.size(); ++i) {
        // Plain byte 2i must equal current key byte i, and byte 2i+1 is the new byte; short data
        // or a single mismatch gives no key.
        if (plain.size() < 2 * i + 2 || plain[2 * i] != current[i]) {
            return std::nullopt;
        }
        next[i] = plain[2 * i + 1];
    }
    return next;
}

std::array<uint8_t, 6> SwitchedBnvCode(std::span<const uint8_t> data) {
    std::array<uint8_t, 6> code{};
    // Data shorter than three bytes leaves the remaining digits at 0; bytes past the third are
    // ignored.
    for (std::size_t k = 0; k < 3 && k < data.size(); ++k) {
        code[2 * k] = static_cast<uint8_t>(data[k] & 0x0F);
        code[2 * k + 1] = static_cast<uint8_t>(data[k] >> 4);
    }
    return code;
}

} // namespace ccsim::orvex
