// A ccTalk bus of simulated devices: hands each packet from the host to the
// device it is meant for and says what goes back on the line, and when.
// Every member is safe to call from any thread: tests change faults while a
// server thread feeds the bus.
#pragma once

#include "sim/devices/device.h"
#include "sim/devices/fault.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ccsim {

// Bytes a device puts on the line, `after` the end of the host's packet.
struct Transmission {
    std::chrono::milliseconds after{0};
    std::vector<uint8_t> bytes;
};

// One byte of a forced address-poll answer and its delay.
struct PollAnswer {
    uint8_t byte = 0;
    int delayMs = 0;
};

struct DeviceFault {
    uint8_t address = 0;
    std::optional<uint8_t> header; // none: every command of the device
    Fault fault;
};

struct BusConfig {
    bool localEcho = false;
    std::vector<PollAnswer> addressPollPlan; // empty: each device after 4 x its address ms
    std::vector<DeviceConfig> devices;
    std::vector<DeviceFault> faults;
};

class Bus {
public:
    Bus() = default;
    // The configuration must have distinct addresses (the bus file checks).
    explicit Bus(const BusConfig& config);
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // False when the address is taken already.
    bool AddDevice(DeviceConfig config);

    // Offers an event to the event buffer of the device at `address` (a
    // coin inserted, a bill fed, a fault seen): false when there is no such
    // device, or it takes no such event (Device::QueueEvent).
    bool QueueEvent(uint8_t address, const Event& event);

    // Runs `act` on the kind model of the device at `address` under the
    // bus's lock, so that a device's state may change while a server thread
    // feeds the bus; false when there is no such device.
    bool WithModel(uint8_t address, const std::function<void(KindModel&)>& act);

    // What goes back on the line for one whole packet from the host.
    std::vector<Transmission> Receive(std::span<const uint8_t> packet);

    // A fault for every command of the device, or for one header (which wins
    // over the device-wide one). Setting a fault again replaces it.
    void SetFault(uint8_t address, Fault fault);
    void SetFault(uint8_t address, uint8_t header, Fault fault);
    void ClearFaults();

    // A single-wire bus reads the host's own bytes back before any reply.
    void SetLocalEcho(bool on);
    bool LocalEcho() const;

    // Replaces the address-poll answers with these bytes and delays; an
    // empty plan restores the answers by address.
    void SetAddressPollPlan(std::vector<PollAnswer> plan);

    // The time a packet arrives at, for the devices' silent spells and
    // scheduled events (the steady clock unless a test gives its own).
    using Clock = Device::Clock;
    void SetClock(std::function<Clock::time_point()> now);

private:
    using FaultKey = std::pair<uint8_t, std::optional<uint8_t>>;

    Device* Find(uint8_t address);
    // The fault for this command, counted down; with `applies`, only a
    // fault that it accepts is taken (and counted), any other stays.
    std::optional<Fault> TakeFault(uint8_t address, uint8_t header,
                                   bool (*applies)(const Fault&) = nullptr);
    std::vector<Transmission> AddressPoll(std::span<const uint8_t> packet);
    std::vector<Transmission> Answer(Device& device, std::span<const uint8_t> packet);
    void Reconfigure(Device& device, Reconfiguration next);

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::map<FaultKey, Fault> faults_;
    bool localEcho_ = false;
    std::vector<PollAnswer> pollPlan_;
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
};

} // namespace ccsim
