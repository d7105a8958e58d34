// One simulated ccTalk device: its identity, the checksum mode and BNV code
// it speaks, and the table of commands it answers.
#pragma once

#include "command_table.h"
#include "framing.h"
#include "kind_data.h"
#include "kind_model.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ccsim {

// How the device frames its packets: the 8-bit checksum, the CRC, or the CRC
// with BNV encryption.
enum class Framing : uint8_t { Simple, Crc, CrcBnv };

// A time during which the device hears and answers nothing, counted from
// its first enable: a cable pulled, then put back.
struct SilentSpell {
    std::chrono::milliseconds from{0};
    std::chrono::milliseconds length{0};
};

struct DeviceConfig {
    std::string kind; // equipment category text
    uint8_t address = 0;
    Framing framing = Framing::Simple;
    std::array<uint8_t, 6> bnvCode{}; // one hexadecimal digit value per byte
    std::string manufacturer;
    std::string productCode;
    std::string buildCode;
    std::array<uint8_t, 3> commsRevision{};
    std::string softwareRevision;
    uint32_t serialNumber = 0; // sent as three bytes, lowest first
    std::string interfaceCode; // empty: the device ignores the interface query
    uint8_t addressMode = 0;
    // The data of the device's own kind; the other kinds' stay empty.
    HopperData hopper;
    CoinAcceptorData coinAcceptor;
    BillValidatorData billValidator;
    OrvexData orvex;
    KavelModule kavel; // a hopper on CC1, a bill validator on CC5
    std::vector<SilentSpell> silences;
};

// The address and framing a device takes on at its reset from a
// configuration block written before.
struct Reconfiguration {
    uint8_t address = 0;
    Framing framing = Framing::Simple;
};

// A packet as a device read it, and the framing it came in.
struct Received {
    braxel::Packet packet;
    Framing framing = Framing::Simple;
};

class Device {
public:
    explicit Device(DeviceConfig config);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceConfig& config() const { return config_; }
    uint8_t address() const { return config_.address; }

    // The packet as this device reads it off the wire: decrypted with its
    // code and checked in its own mode. The encryption support request is
    // also read in plain 8-bit form, in which the host asks it of every
    // device. Nothing when the packet is in no mode the device reads: to
    // the device it is noise.
    std::optional<Received> Read(std::span<const uint8_t> wire) const;

    using Clock = std::chrono::steady_clock;
    // Whether the device hears a packet it has read, arriving at `now`: not
    // during a silent spell. Its time counts from the first packet that
    // enables it (a master inhibit off, 228 with bit 0 set, or a hopper's
    // enable, 164 165); what was due by now happens first.
    bool Hears(const braxel::Packet& packet, Clock::time_point now);

    // The reply to a packet the device has read; nothing for a command it
    // does not know (it stays quiet).
    std::optional<Reply> Answer(const braxel::Packet& packet);

    // `reply` framed (and encrypted, for CrcBnv with the device's code) as
    // `framing` says: a reply goes back in the framing of its request.
    // `source` fills the source place in 8-bit mode; CRC mode puts the CRC
    // there. A code switched while answering takes effect after this reply.
    std::vector<uint8_t> Frame(const Reply& reply, uint8_t dest, uint8_t source, Framing framing);

    // The BNV code the device speaks now (at first the configured one).
    const std::array<uint8_t, 6>& BnvCode() const { return bnvCode_; }
    // Speaks `code` from the packet after the reply being answered.
    void SwitchBnvCode(const std::array<uint8_t, 6>& code) { nextBnvCode_ = code; }

    // Takes on `next` after the reply being answered; the bus moves it
    // (Bus::Receive), since only the bus knows which addresses are free.
    void ReconfigureAfterReply(const Reconfiguration& next) { nextSetup_ = next; }
    std::optional<Reconfiguration> TakeReconfiguration();
    void Reconfigure(const Reconfiguration& setup);

    // Offers an event to the device's event buffer (KindModel::QueueEvent).
    bool QueueEvent(const Event& event) { return model_->QueueEvent(event); }

    // The model of the device's kind, for run-time control of its state.
    KindModel& Model() { return *model_; }

private:
    DeviceConfig config_;
    std::array<uint8_t, 6> bnvCode_;
    std::optional<std::array<uint8_t, 6>> nextBnvCode_;
    std::optional<Reconfiguration> nextSetup_;
    std::optional<Clock::time_point> enabledAt_;
    std::unique_ptr<KindModel> model_;
    CommandTable commands_;
};

// The identity requests every kind answers: simple poll, category,
// manufacturer, comms revision, product code, address mode, software
// revision, build code, serial number and the current interface.
void AddIdentityCommands(CommandTable& table);

} // namespace ccsim
