// The payout commands, each sent in the form of the device's payout security
// level, and the vocabulary of payout security.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "state.h"

namespace tellaro {

namespace level {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Level1 = 1;
inline constexpr uint8_t Ztr11 = 2;
inline constexpr uint8_t Des = 8;
inline constexpr uint8_t Ztr12 = 16;
inline constexpr uint8_t Ztr13 = 32;
inline constexpr uint8_t Ztr21 = 128;
} // namespace level

// A payout security level as the operator knows it, and its level bit.
struct SecurityLevel {
    std::string_view name;
    uint8_t code;
};

// The seven levels, in the order every window lists and cycles them.
inline constexpr std::array<SecurityLevel, 7> kSecurityLevels{{
    {"None", level::None},
    {"Level 1", level::Level1},
    {"ZTR 1-1", level::Ztr11},
    {"ZTR 1-2", level::Ztr12},
    {"ZTR 1-3", level::Ztr13},
    {"ZTR 2-1", level::Ztr21},
    {"DES", level::Des},
}};

// Option byte bits beside the level bits.
inline constexpr uint8_t kOptionBnvEncryption = 0x04;
inline constexpr uint8_t kOptionCrcChecksum = 0x40;

bool PayoutAmount(Cct& cct, DeviceRecord& dev);
bool FloatAmount(Cct& cct, DeviceRecord& dev);
// mode 0 pays the payCounts, any other mode floats the floatCounts.
bool PayByDenomination(Cct& cct, DeviceRecord& dev, int16_t mode);
// header 167 pays out, 39 sends the coins to the cashbox.
bool DispenseHopperCoins(Cct& cct, DeviceRecord& dev, uint8_t header);
bool RequestCipherKey(Cct& cct, DeviceRecord& dev);

// The eight DES-secured bytes: the cipher key deciphered with the device's DES
// key, each byte mixed with `check`, enciphered again.
std::array<uint8_t, 8> DesSecuredBytes(Cct& cct, DeviceRecord& dev, uint8_t check);

// True when the libraries a secured command needs are bound. Otherwise its
// security bytes would carry the device's cipher key: the operator is told
// that `label` was not sent.
bool SecuredCiphersBound(Cct& cct, DeviceRecord& dev, bool ciphers, bool des,
                         std::string_view label);

uint8_t SecurityLevelCode(std::string_view name);
std::string SecurityLevelName(uint8_t level);
// The name after `name` in kSecurityLevels, the last followed by the first;
// a text that names no level is given back as it is.
std::string NextSecurityLevelName(std::string_view name);
std::string PayoutNakText(uint8_t code);

} // namespace tellaro
