#include "bus.h"

#include <algorithm>

namespace ccsim {

namespace {

constexpr uint8_t kBroadcast = 0;
constexpr uint8_t kAddressPoll = 253;
constexpr int kPollMsPerAddress = 4;
constexpr std::size_t kShortestPacket = 5;

// The host sends the address poll in plain 8-bit form, and every device
// understands it so, whatever mode it speaks otherwise: else the host could
// not find a device before it knows the device's mode.
bool IsPlainAddressPoll(std::span<const uint8_t> packet) {
    braxel::Packet plain;
    std::size_t consumed = 0;
    return braxel::ParsePacket(packet, braxel::ChecksumMode::Simple, plain, consumed) ==
               braxel::ParseStatus::Complete &&
           consumed == packet.size() && plain.header == kAddressPoll && plain.data.empty();
}

// What the device sends under `fault`: a NAK or BUSY in place of the reply,
// nothing at all, or its own reply.
std::optional<Reply> ReplyUnder(const std::optional<Fault>& fault, Device& device,
                                const braxel::Packet& request) {
    if (!fault) {
        return device.Answer(request);
    }
    switch (fault->kind) {
    case FaultKind::Silence: return std::nullopt;
    case FaultKind::Nak: return Nak();
    case FaultKind::Busy: return Reply{kBusyHeader, {}};
    case FaultKind::CorruptData: {
        auto reply = device.Answer(request);
        if (reply && !reply->data.empty()) {
            reply->data[0] = static_cast<uint8_t>(reply->data[0] ^ 0xFF);
        }
        return reply;
    }
    default: return device.Answer(request);
    }
}

// The faults that change a framed reply on its way to the line.
void Spoil(const Fault& fault, Transmission& out) {
    switch (fault.kind) {
    case FaultKind::Delay: out.after = std::chrono::milliseconds(fault.delayMs); break;
    case FaultKind::CorruptChecksum:
        out.bytes.back() = static_cast<uint8_t>(out.bytes.back() ^ 0xFF);
        break;
    case FaultKind::Partial: {
        const std::size_t allButLast = out.bytes.size() - 1;
        out.bytes.resize(fault.keepBytes == 0 ? allButLast : std::min(fault.keepBytes, allButLast));
        break;
    }
    case FaultKind::Garbage:
        out.bytes.insert(out.bytes.begin(), fault.garbage.begin(), fault.garbage.end());
        break;
    default: break;
    }
}

// A paced reply: its bytes one at a time, `ms` apart, the first at its time.
std::vector<Transmission> Paced(const Transmission& out, int ms) {
    std::vector<Transmission> bytes;
    for (std::size_t i = 0; i < out.bytes.size(); ++i) {
        bytes.push_back(
            {out.after + std::chrono::milliseconds(ms) * static_cast<int>(i), {out.bytes[i]}});
    }
    return bytes;
}

} // namespace

Bus::Bus(const BusConfig& config)
    : localEcho_(config.localEcho), pollPlan_(config.addressPollPlan) {
    for (const DeviceConfig& device : config.devices) {
        AddDevice(device);
    }
    for (const DeviceFault& entry : config.faults) {
        faults_[FaultKey(entry.address, entry.header)] = entry.fault;
    }
}

bool Bus::AddDevice(DeviceConfig config) {
    std::lock_guard lock(mutex_);
    if (Find(config.address) != nullptr) {
        return false;
    }
    devices_.push_back(std::make_unique<Device>(std::move(config)));
    return true;
}

bool Bus::QueueEvent(uint8_t address, const Event& event) {
    std::lock_guard lock(mutex_);
    Device* device = Find(address);
    return device != nullptr && device->QueueEvent(event);
}

bool Bus::WithModel(uint8_t address, const std::function<void(KindModel&)>& act) {
    std::lock_guard lock(mutex_);
    Device* device = Find(address);
    if (device == nullptr) {
        return false;
    }
    act(device->Model());
    return true;
}

std::vector<Transmission> Bus::Receive(std::span<const uint8_t> packet) {
    std::lock_guard lock(mutex_);
    if (packet.size() < kShortestPacket) {
        return {};
    }
    if (packet[0] == kBroadcast) {
        return AddressPoll(packet);
    }
    Device* device = Find(packet[0]);
    return device == nullptr ? std::vector<Transmission>{} : Answer(*device, packet);
}

void Bus::SetFault(uint8_t address, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[FaultKey(address, std::nullopt)] = std::move(fault);
}

void Bus::SetFault(uint8_t address, uint8_t header, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[FaultKey(address, header)] = std::move(fault);
}

void Bus::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void Bus::SetLocalEcho(bool on) {
    std::lock_guard lock(mutex_);
    localEcho_ = on;
}

bool Bus::LocalEcho() const {
    std::lock_guard lock(mutex_);
    return localEcho_;
}

void Bus::SetAddressPollPlan(std::vector<PollAnswer> plan) {
    std::lock_guard lock(mutex_);
    pollPlan_ = std::move(plan);
}

void Bus::SetClock(std::function<Clock::time_point()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

Device* Bus::Find(uint8_t address) {
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [address](const auto& d) { return d->address() == address; });
    return found == devices_.end() ? nullptr : found->get();
}

// The fault that applies to this packet, counted down when it is limited.
std::optional<Fault> Bus::TakeFault(uint8_t address, uint8_t header,
                                    bool (*applies)(const Fault&)) {
    auto entry = faults_.find(FaultKey(address, header));
    if (entry == faults_.end()) {
        entry = faults_.find(FaultKey(address, std::nullopt));
    }
    if (entry == faults_.end() || (applies != nullptr && !applies(entry->second))) {
        return std::nullopt;
    }
    Fault fault = entry->second;
    if (entry->second.times > 0 && --entry->second.times == 0) {
        faults_.erase(entry);
    }
    return fault;
}

std::vector<Transmission> Bus::AddressPoll(std::span<const uint8_t> packet) {
    if (!IsPlainAddressPoll(packet)) {
        return {};
    }
    std::vector<PollAnswer> answers = pollPlan_;
    if (answers.empty()) {
        for (const auto& device : devices_) {
            // Only silence and delay mean something for a one-byte answer;
            // any other fault is left for the device's next command.
            const auto fault = TakeFault(device->address(), kAddressPoll, [](const Fault& f) {
                return f.kind == FaultKind::Silence || f.kind == FaultKind::Delay;
            });
            if (fault && fault->kind == FaultKind::Silence) {
                continue;
            }
            const int extra = fault && fault->kind == FaultKind::Delay ? fault->delayMs : 0;
            answers.push_back({device->address(), kPollMsPerAddress * device->address() + extra});
        }
    }
    std::vector<Transmission> out;
    for (const PollAnswer& answer : answers) {
        out.push_back({std::chrono::milliseconds(answer.delayMs), {answer.byte}});
    }
    std::stable_sort(out.begin(), out.end(), [](const Transmission& a, const Transmission& b) {
        return a.after < b.after;
    });
    return out;
}

std::vector<Transmission> Bus::Answer(Device& device, std::span<const uint8_t> packet) {
    const auto received = device.Read(packet);
    if (!received || !device.Hears(received->packet, now_())) {
        return {};
    }
    const braxel::Packet& request = received->packet;
    const auto fault = TakeFault(device.address(), request.header);
    const auto reply = ReplyUnder(fault, device, request);
    if (!reply) {
        return {};
    }
    // In 8-bit mode the reply goes back to the request's source.
    const bool simple = received->framing == Framing::Simple;
    const uint8_t dest = simple ? request.source : braxel::kHostAddress;
    uint8_t source = device.address();
    if (fault && fault->kind == FaultKind::WrongSource) {
        source = static_cast<uint8_t>(source ^ 0x80);
    }
    Transmission out{std::chrono::milliseconds(0),
                     device.Frame(*reply, dest, source, received->framing)};
    if (fault) {
        Spoil(*fault, out);
    }
    if (auto next = device.TakeReconfiguration()) {
        Reconfigure(device, *next);
    }
    if (fault && fault->kind == FaultKind::Paced) {
        return Paced(out, fault->delayMs);
    }
    return {out};
}

// The broadcast address, or one another device answers, is not taken: the
// device stays where it was, in its new framing.
void Bus::Reconfigure(Device& device, Reconfiguration next) {
    const Device* holder = Find(next.address);
    if (next.address == kBroadcast || (holder != nullptr && holder != &device)) {
        next.address = device.address();
    }
    device.Reconfigure(next);
}

} // namespace ccsim
