// Fennick: the ccTalk CRC and the keyed ciphers of the secured commands.
//
// Every operation copies its input record to the result and changes only the
// fields named below. Nothing is ever read past the 262 data bytes.
//
// calcCRC
//   The ccTalk CRC-16 (CRC-16/XMODEM: polynomial 0x1021, initial value 0,
//   most significant bit first, no reflection, no final XOR) over
//   data[0 .. n-1], where n is dataLength clamped to 0..262 (a length of 0 or
//   less gives the CRC 0). result0 := the CRC's high byte, result1 := its low
//   byte.
//
// The three keyed operations all run one block cipher, Speck64/128 (Beaulieu
// et al., "The SIMON and SPECK Families of Lightweight Block Ciphers", 2013):
// a 64-bit block, a 128-bit key, 27 rounds of 32-bit add-rotate-xor. A
// published ARX design is used instead of home-made mixing so that its
// diffusion is studied rather than assumed. In full:
//
//   Words are 32 bits; four bytes b0 b1 b2 b3 make the word b0 + b1<<8 +
//   b2<<16 + b3<<24 (little-endian). ror/rol rotate a word right/left.
//   Key bytes K[0..15]:  k = word(K[0..3]), l0 = word(K[4..7]),
//                        l1 = word(K[8..11]), l2 = word(K[12..15]).
//   Block bytes B[0..7]: y = word(B[0..3]), x = word(B[4..7]).
//   For round i = 0 .. 26:
//       x := (ror(x, 8) + y) xor k          (addition modulo 2^32)
//       y := rol(y, 3) xor x
//       l(i+3) := (k + ror(l(i), 8)) xor i  (key schedule: k becomes
//       k := rol(k, 3) xor l(i+3)            the next round's key)
//   Result bytes: y then x, each as four little-endian bytes.
//
// Each operation builds K from the caller's cipher key followed by an 8-byte
// tag of its own, so the three are unrelated permutations of one input
// (domain separation); the tags are the ASCII texts below padded with zero
// bytes to eight:
//
//   EncryptHopperData     (ZTR 1-1) tag "ZTR 1-1"
//   EncryptHopperData1_2  (ZTR 1-2) tag "ZTR 1-2"
//       K = data[0..7] (the device's cipher key), then the tag.
//       B = data[8] (the check byte), the two bytes of dataLength as stored
//           (low byte first, the raw 16-bit value, not clamped), five zeros.
//       data[0..7] := Speck64/128(K, B), the eight security bytes.
//       data[9..] are leftovers of the caller's CRC step and are not read.
//   EncryptCC4Data                  tag "CC4"
//       K = data[8..15] (the cipher key), then the tag.
//       B = data[0..7] (the pumped random block).
//       data[0..7] := Speck64/128(K, B). dataLength is not read.
//
// A device checks a command by running the same operation on the key it
// handed out and comparing the eight bytes.

#include "fennick.h"

#include <algorithm>
#include <bit>
#include <cstring>

#define FENNICK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Tag = char[8];
constexpr Tag ztr11Tag = "ZTR 1-1";
constexpr Tag ztr12Tag = "ZTR 1-2";
constexpr Tag cc4Tag = "CC4";

constexpr int maxDataLength = static_cast<int>(sizeof(CrcRecord::data));

uint16_t crc16(const uint8_t* bytes, int count) {
    uint16_t crc = 0;
    for (int i = 0; i < count; ++i) {
        crc = static_cast<uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

uint32_t load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void store32(uint8_t* p, uint32_t word) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Speck64/128 on one block in place; the round keys are made as they are used.
void speckEncrypt(const uint8_t (&key)[16], uint8_t (&block)[8]) {
    uint32_t k = load32(key);
    uint32_t l[3] = {load32(key + 4), load32(key + 8), load32(key + 12)};
    uint32_t y = load32(block);
    uint32_t x = load32(block + 4);
    for (uint32_t i = 0; i < 27; ++i) {
        x = (std::rotr(x, 8) + y) ^ k;
        y = std::rotl(y, 3) ^ x;
        uint32_t& li = l[i % 3]; // l(i) is used for the last time here: l(i+3) takes its place
        li = (k + std::rotr(li, 8)) ^ i;
        k = std::rotl(k, 3) ^ li;
    }
    store32(block, y);
    store32(block + 4, x);
}

CrcRecord encryptHopper(const CrcRecord* input, const Tag& tag) {
    CrcRecord result = *input;
    uint8_t key[16];
    std::memcpy(key, input->data, 8);
    std::memcpy(key + 8, tag, 8);
    const auto length = static_cast<uint16_t>(input->dataLength);
    uint8_t block[8] = {input->data[8], static_cast<uint8_t>(length),
                        static_cast<uint8_t>(length >> 8)};
    speckEncrypt(key, block);
    std::memcpy(result.data, block, 8);
    return result;
}

} // namespace

FENNICK_EXPORT CrcRecord calcCRC(const CrcRecord* input) {
    CrcRecord result = *input;
    const uint16_t crc = crc16(input->data, std::clamp<int>(input->dataLength, 0, maxDataLength));
    result.result0 = static_cast<uint8_t>(crc >> 8);
    result.result1 = static_cast<uint8_t>(crc);
    return result;
}

FENNICK_EXPORT CrcRecord EncryptHopperData(const CrcRecord* input) {
    return encryptHopper(input, ztr11Tag);
}

FENNICK_EXPORT CrcRecord EncryptHopperData1_2(const CrcRecord* input) {
    return encryptHopper(input, ztr12Tag);
}

FENNICK_EXPORT CrcRecord EncryptCC4Data(const CrcRecord* input) {
    CrcRecord result = *input;
    uint8_t key[16];
    std::memcpy(key, input->data + 8, 8);
    std::memcpy(key + 8, cc4Tag, 8);
    uint8_t block[8];
    std::memcpy(block, input->data, 8);
    speckEncrypt(key, block);
    std::memcpy(result.data, block, 8);
    return result;
}
