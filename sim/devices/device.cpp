/*
 * Takes a simulated device from wire bytes to reply bytes: Read decrypts and parses, Hears starts
 * the clock and drives scheduled events and silent spells, Answer looks up the command table, and
 * Frame builds and encrypts the reply. A BNV code switch asked for while answering waits until the
 * reply is framed, and a reconfiguration waits until the bus takes it.
 */
#include "device.h"
#include "headers.h"

namespace ccsim {

namespace {

braxel::ChecksumMode ModeOf(Framing framing) {
    return framing == Framing::Simple ? braxel::ChecksumMode::Simple : braxel::ChecksumMode::Crc16;
}

std::optional<braxel::Packet> Parse(std::span<const uint8_t> bytes, braxel::ChecksumMode mode) {
    braxel::Packet packet;
    std::size_t consumed = 0;
    // The packet must use up every byte: trailing bytes after a complete packet turn the whole
    // read into noise.
    if (braxel::ParsePacket(bytes, mode, packet, consumed) != braxel::ParseStatus::Complete ||
        consumed != bytes.size()) {
        return std::nullopt;
    }
    return packet;
}

constexpr uint8_t kHopperEnableCode = 165;

bool Enables(const braxel::Packet& p) {
    if (p.data.size() != 1) {
        return false;
    }
    return (p.header == hdr::kMasterInhibit && (p.data[0] & 1) != 0) ||
           (p.header == hdr::kEnableHopper && p.data[0] == kHopperEnableCode);
}

} // namespace

Device::Device(DeviceConfig config)
    : config_(std::move(config)), bnvCode_(config_.bnvCode), model_(MakeKindModel(config_)) {
    AddIdentityCommands(commands_);
    model_->AddCommands(commands_);
}

std::optional<Received> Device::Read(std::span<const uint8_t> wire) const {
    std::vector<uint8_t> bytes(wire.begin(), wire.end());
    if (config_.framing == Framing::CrcBnv) {
        braxel::BnvDecrypt(bytes, bnvCode_.data());
    }
    if (auto packet = Parse(bytes, ModeOf(config_.framing))) {
        return Received{std::move(*packet), config_.framing};
    }
    if (config_.framing != Framing::Simple) {
        // The encryption support request is asked in plain 8-bit form,
        // whatever the device speaks: the reply tells the host how to speak
        // to it.
        auto plain = Parse(wire, braxel::ChecksumMode::Simple);
        if (plain && plain->header == hdr::kEncryptionSupport) {
            return Received{std::move(*plain), Framing::Simple};
        }
    }
    return std::nullopt;
}

bool Device::Hears(const braxel::Packet& packet, Clock::time_point now) {
    // Only the first enabling packet sets the clock; later enables leave it, so every time stays
    // counted from the first.
    if (!enabledAt_ && Enables(packet)) {
        enabledAt_ = now;
    }
    if (!enabledAt_) {
        return true;
    }
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *enabledAt_);
    // The model catches up before the silence check, so scheduled events still land while the
    // device is deaf.
    model_->Elapse(since);
    for (const SilentSpell& spell : config_.silences) {
        // A spell covers the half-open span from from to from + length. With from 1000 and length
        // 500, arrivals from 1000 to 1499 ms are unheard but 1500 is heard.
        if (since >= spell.from && since < spell.from + spell.length) {
            return false;
        }
    }
    return true;
}

std::optional<Reply> Device::Answer(const braxel::Packet& packet) {
    const Handler* handler = commands_.Find(packet.header, packet.data);
    if (handler == nullptr) {
        return std::nullopt;
    }
    return (*handler)(*this, packet.data);
}

std::vector<uint8_t> Device::Frame(const Reply& reply, uint8_t dest, uint8_t source,
                                   Framing framing) {
    std::vector<uint8_t> headerAndData{reply.header};
    headerAndData.insert(headerAndData.end(), reply.data.begin(), reply.data.end());
    std::vector<uint8_t> packet = braxel::BuildPacket(dest, source, headerAndData, ModeOf(framing));
    if (framing == Framing::CrcBnv) {
        braxel::BnvEncrypt(packet, bnvCode_.data());
    }
    // The switch comes after encryption, so this reply still goes out under the old code and the
    // next packet uses the new one.
    if (nextBnvCode_) {
        bnvCode_ = *nextBnvCode_;
        nextBnvCode_.reset();
    }
    return packet;
}

std::optional<Reconfiguration> Device::TakeReconfiguration() {
    auto next = nextSetup_;
    nextSetup_.reset();
    return next;
}

void Device::Reconfigure(const Reconfiguration& setup) {
    config_.address = setup.address;
    config_.framing = setup.framing;
}

} // namespace ccsim
