/*
 * Checks the bytes a host puts between the header and the payload of an Orvex payout or float
 * command. PrefixIsRight first demands the length PrefixLength gives for the level. It then takes
 * any prefix at None and the three serial bytes at Level 1. At the other levels it rebuilds eight
 * bytes from the last cipher key handed out, by DesSecurityBytes for DES or by the ZTR cipher
 * otherwise.
 */
#include "orvex_security.h"

#include "fennick.h"

#include <algorithm>

namespace ccsim::orvex {

namespace {

constexpr std::size_t kSerialBytes = 3;
constexpr std::size_t kSecuredBytes = 8;

bool Equal(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

std::size_t PrefixLength(PayoutSecurity level)
{
    switch (level) {
    case PayoutSecurity::None:
        return 0;
    case PayoutSecurity::Level1:
        return kSerialBytes;
    default:
        return kSecuredBytes;
    }
}

uint8_t CheckByte(std::span<const uint8_t> payload)
{
    return static_cast<uint8_t>(Crc16(payload) & 0xFF);
}

Block ZtrPayoutBytes(bool ztr12, const Block& cipherKey, std::span<const uint8_t> payload)
{
    CrcRecord in{};
    // A payload longer than the record's buffer is cut to fit, and dataLength holds the cut
    // length.
    const std::size_t n = std::min(payload.size(), sizeof(in.data));
    std::copy_n(payload.begin(), n, in.data);
    in.dataLength = static_cast<int16_t>(n);
    // The key and check byte are written after the payload, so they replace its first nine bytes
    // in the record.
    std::copy(cipherKey.begin(), cipherKey.end(), in.data);
    in.data[kSecuredBytes] = CheckByte(payload);
    const CrcRecord out = ztr12 ? EncryptHopperData1_2(&in) : EncryptHopperData(&in);
    Block bytes{};
    std::copy_n(out.data, bytes.size(), bytes.begin());
    return bytes;
}

bool PrefixIsRight(const SecurityKeys& keys, std::span<const uint8_t> prefix,
                   std::span<const uint8_t> payload)
{
    if (prefix.size() != PrefixLength(keys.level)) {
        return false;
    }
    switch (keys.level) {
    case PayoutSecurity::None:
        return true;
    case PayoutSecurity::Level1:
        return Equal(prefix, keys.serial);
    default:
        break;
    }
    // With no cipher key handed out, every ciphered prefix is refused.
    if (!keys.cipherKey) {
        return false;
    }
    const Block expected =
        keys.level == PayoutSecurity::Des
            ? DesSecurityBytes(keys.desKey, *keys.cipherKey, CheckByte(payload))
            : ZtrPayoutBytes(keys.level == PayoutSecurity::Ztr12, *keys.cipherKey, payload);
    return Equal(prefix, expected);
}

} // namespace ccsim::orvex
