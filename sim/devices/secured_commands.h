// What a device needs to check a secured command the way the host builds it,
// and to encipher what it sends back: the same cipher libraries, run on the
// key the device handed out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>

namespace ccsim {

using Block = std::array<uint8_t, 8>;

// The eight security bytes of a ZTR coin dispense: the cipher key and the
// coin count through the ZTR 1-1 or ZTR 1-2 cipher.
Block ZtrSecurityBytes(bool ztr12, const Block& cipherKey, uint8_t count);

// The eight bytes of a DES-secured command: the cipher key deciphered under
// the device's DES key, every byte mixed with `check`, enciphered again.
Block DesSecurityBytes(const Block& desKey, const Block& cipherKey, uint8_t check);

// The eight bytes of a note recycler's dispense: the pumped block under the
// cipher key.
Block CC4SecurityBytes(const Block& pumped, const Block& cipherKey);

// The ccTalk CRC-16 of `bytes`, as the host's cipher library computes it.
uint16_t Crc16(std::span<const uint8_t> bytes);

// DES in place over whole 8-byte blocks of `bytes` under `key`.
void DesBlocks(const Block& key, std::span<uint8_t> bytes, bool decipher);

// The cipher keys a device hands out: fresh and unpredictable, the pumped
// bytes stirred in.
class CipherKeys {
public:
    CipherKeys();
    void Pump(std::span<const uint8_t> bytes);
    Block Next();

private:
    std::mt19937_64 random_;
};

// The pump and cipher key that come before a secured command, as a device
// checks them: a key is handed out only after a pump received since the
// last key went out, and a secured command is checked against the pump and
// key of that handshake, which it uses up whether it passes or not.
class Handshake {
public:
    struct Keys {
        Block pumped{};
        Block cipherKey{};
    };

    void Pump(std::span<const uint8_t> block);
    // None without a pump since the last key handed out.
    std::optional<Block> HandOutKey();
    // The handshake for the secured command at hand, used up; none when no
    // key is out.
    std::optional<Keys> Spend();
    // As at power-up: nothing pumped, no key out.
    void Reset();

private:
    CipherKeys keys_;
    std::optional<Block> pumped_;
    std::optional<Keys> out_;
};

} // namespace ccsim
