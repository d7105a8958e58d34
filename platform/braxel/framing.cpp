/*
 * Builds and checks frames laid out as destination, data length, source, header, data and a final
 * check byte. In the 8-bit mode the check byte makes the frame's bytes sum to zero. In the CRC
 * mode the CRC's low byte replaces the source and its high byte is the final byte. PollAddresses
 * turns the bytes heard after an address poll into a list of device addresses.
 */
#include "framing.h"

#include <array>
#include <numeric>

namespace braxel {

namespace {

// CRC over dest, length, header and data: the two CRC places are skipped.
uint16_t PacketCrc(std::span<const uint8_t> packet) {
    // Holds destination, length, header and data, with room for the header plus the longest data.
    uint8_t covered[2 + 1 + kMaxDataLength];
    std::size_t n = 0;
    covered[n++] = packet[0];
    covered[n++] = packet[1];
    for (std::size_t i = 3; i + 1 < packet.size(); ++i) {
        covered[n++] = packet[i];
    }
    return Crc16(std::span<const uint8_t>(covered, n));
}

} // namespace

uint16_t Crc16(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit) {
            // Polynomial 0x1021 with a start value of 0, processed most significant bit first,
            // with no final XOR.
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

uint8_t SimpleChecksum(std::span<const uint8_t> bytes) {
    const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
    // Example: bytes summing to 0x1F give 0xE1. A sum of 0 mod 256 gives 0, since 0x100 truncates
    // to 0.
    return static_cast<uint8_t>(0x100u - (sum & 0xFFu));
}

std::vector<uint8_t> BuildPacket(uint8_t dest, uint8_t source,
                                 std::span<const uint8_t> headerAndData, ChecksumMode mode) {
    // Returns an empty vector when there is no header or the data is too long.
    if (headerAndData.empty() || headerAndData.size() > kMaxDataLength + 1) {
        return {};
    }
    std::vector<uint8_t> packet;
    packet.reserve(headerAndData.size() + kPacketOverhead - 1);
    packet.push_back(dest);
    // The length counts the data only, not the header.
    packet.push_back(static_cast<uint8_t>(headerAndData.size() - 1));
    packet.push_back(source);
    packet.insert(packet.end(), headerAndData.begin(), headerAndData.end());
    packet.push_back(0);
    if (mode == ChecksumMode::Simple) {
        packet.back() = SimpleChecksum(std::span(packet).first(packet.size() - 1));
    } else {
        const uint16_t crc = PacketCrc(packet);
        // PacketCrc skips index 2 and the last byte, so the placeholder values written there
        // earlier do not affect the CRC.
        packet[2] = static_cast<uint8_t>(crc & 0xFF);
        packet.back() = static_cast<uint8_t>(crc >> 8);
    }
    return packet;
}

ParseStatus ParsePacket(std::span<const uint8_t> bytes, ChecksumMode mode, Packet& out,
                        std::size_t& consumed) {
    consumed = 0;
    if (bytes.size() < 2 || bytes.size() < bytes[1] + kPacketOverhead) {
        return ParseStatus::NeedMore;
    }
    const auto packet = bytes.first(bytes[1] + kPacketOverhead);
    // Set even for an Invalid frame, so the caller can step past it.
    consumed = packet.size();

    bool valid = false;
    if (mode == ChecksumMode::Simple) {
        const unsigned sum = std::accumulate(packet.begin(), packet.end(), 0u);
        valid = (sum & 0xFFu) == 0;
    } else {
        const uint16_t crc = PacketCrc(packet);
        valid = packet[2] == (crc & 0xFF) && packet.back() == (crc >> 8);
    }
    if (!valid) {
        return ParseStatus::Invalid;
    }
    out.dest = packet[0];
    // In CRC mode this slot holds the CRC, so no source is reported.
    out.source = mode == ChecksumMode::Simple ? packet[2] : 0;
    out.header = packet[3];
    out.data.assign(packet.begin() + 4, packet.end() - 1);
    return ParseStatus::Complete;
}

std::vector<uint8_t> PollAddresses(std::span<const uint8_t> heard) {
    std::array<bool, 256> seen{};
    // Address 0 and the host's own address are never reported. Repeated addresses are kept once,
    // in the order they first arrived.
    seen[0] = seen[kHostAddress] = true;
    std::vector<uint8_t> addresses;
    for (uint8_t b : heard) {
        if (!seen[b]) {
            seen[b] = true;
            addresses.push_back(b);
        }
    }
    return addresses;
}

} // namespace braxel
