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
std::string PayoutNakText(uint8_t code);

} // namespace tellaro
