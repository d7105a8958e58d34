/*
 * Turns wire bytes into packets and replies back into wire bytes, by the device's framing: simple
 * checksum, CRC16, or CRC16 with BNV encryption under the device's code. The constructor fills one
 * command table with identity commands and then the kind model's, so a model's handler for the
 * same key replaces the identity one.
 */
#include "device.h"

namespace ccsim {

namespace {

braxel::ChecksumMode ModeOf(Framing framing)
{
    // CrcBnv uses the CRC16 checksum too; only the encryption differs.
    return framing == Framing::Simple ? braxel::ChecksumMode::Simple
                                      : braxel::ChecksumMode::Crc16;
}

} // namespace

Device::Device(DeviceConfig config)
    : config_(std::move(config)), model_(MakeKindModel(config_))
{
    AddIdentityCommands(commands_);
    model_->AddCommands(commands_);
}

std::optional<braxel::Packet> Device::Read(std::span<const uint8_t> wire) const
{
    // A copy, since decryption rewrites the bytes and the span is read-only.
    std::vector<uint8_t> bytes(wire.begin(), wire.end());
    if (config_.framing == Framing::CrcBnv) {
        braxel::BnvDecrypt(bytes, config_.bnvCode.data());
    }
    braxel::Packet packet;
    std::size_t consumed = 0;
    // Bytes left over after one complete packet make the whole read fail.
    if (braxel::ParsePacket(bytes, ModeOf(config_.framing), packet, consumed) !=
            braxel::ParseStatus::Complete ||
        consumed != bytes.size()) {
        return std::nullopt;
    }
    return packet;
}

std::optional<Reply> Device::Answer(const braxel::Packet& packet)
{
    const Handler* handler = commands_.Find(packet.header, packet.data);
    if (handler == nullptr) {
        return std::nullopt;
    }
    return (*handler)(*this, packet.data);
}

std::vector<uint8_t> Device::Frame(const Reply& reply, uint8_t dest, uint8_t source) const
{
    std::vector<uint8_t> headerAndData{reply.header};
    headerAndData.insert(headerAndData.end(), reply.data.begin(), reply.data.end());
    std::vector<uint8_t> packet =
        braxel::BuildPacket(dest, source, headerAndData, ModeOf(config_.framing));
    // Encrypting after the packet is built means the checksum covers the plain bytes.
    if (config_.framing == Framing::CrcBnv) {
        braxel::BnvEncrypt(packet, config_.bnvCode.data());
    }
    return packet;
}

} // namespace ccsim
