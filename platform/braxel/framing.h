// ccTalk packet framing: checksums, building, parsing and BNV encryption.
// Pure functions on byte spans, shared by the link library and the bus
// simulator. Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace braxel {

enum class ChecksumMode : uint8_t { Simple = 0, Crc16 = 1 };

inline constexpr uint8_t kHostAddress = 1;

// Fixed bytes around the data: dest, length, source (or CRC low), header and
// the trailing checksum (or CRC high).
inline constexpr std::size_t kPacketOverhead = 5;
inline constexpr std::size_t kMaxDataLength = 255;

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
uint16_t Crc16(std::span<const uint8_t> bytes);

// The byte that makes the sum of `bytes` plus itself 0 modulo 256.
uint8_t SimpleChecksum(std::span<const uint8_t> bytes);

// Frames `headerAndData` (header first) for `dest`. In CRC mode the source
// place carries the CRC low byte and `source` is ignored. Returns an empty
// vector when headerAndData is empty or holds more than 255 data bytes.
std::vector<uint8_t> BuildPacket(uint8_t dest, uint8_t source,
                                 std::span<const uint8_t> headerAndData, ChecksumMode mode);

struct Packet {
    uint8_t dest = 0;
    uint8_t source = 0; // 8-bit mode only
    uint8_t header = 0;
    std::vector<uint8_t> data;
};

enum class ParseStatus { Complete, NeedMore, Invalid };

// Looks at the packet starting at bytes[0]. NeedMore: fewer bytes than the
// length byte announces (consumed = 0). Invalid: checksum or CRC fails
// (consumed = the announced packet size, so a caller may skip it).
// Complete: `out` filled, consumed = the packet size; bytes after it are
// left alone.
ParseStatus ParsePacket(std::span<const uint8_t> bytes, ChecksumMode mode, Packet& out,
                        std::size_t& consumed);

// The devices an address poll heard, from the bytes after the echo: each
// address from 2 to 255 once, in order of first arrival. A device heard twice
// (a reflection, a noisy line) is one device; 0 and the host's own address
// are none.
std::vector<uint8_t> PollAddresses(std::span<const uint8_t> heard);

// BNV encryption of a whole framed packet in place: every byte from index 2
// on; destination and length stay plain. `key` holds six digit values 0..15.
// Packets shorter than three bytes are left unchanged.
void BnvEncrypt(std::span<uint8_t> packet, const uint8_t key[6]);
void BnvDecrypt(std::span<uint8_t> packet, const uint8_t key[6]);

} // namespace braxel
