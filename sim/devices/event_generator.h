// Spontaneous events for a demonstration: now and then a coin or a bill at
// every coin acceptor and bill validator of the bus, so that a person
// watching the console sees credits arrive.
#pragma once

#include "sim/bus.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace ccsim {

// What a customer might do next at this device: mostly a credit of one of
// its programmed positions (a bill mostly through escrow), now and then a
// rejected coin or bill. Nothing for a kind without an event buffer or a
// device without programmed positions.
std::optional<Event> RandomEvent(const DeviceConfig& device, std::mt19937& random);

class EventGenerator {
public:
    EventGenerator(Bus& bus, std::vector<DeviceConfig> devices, std::chrono::milliseconds period);
    ~EventGenerator();
    EventGenerator(const EventGenerator&) = delete;
    EventGenerator& operator=(const EventGenerator&) = delete;

    // Offers one event to each device every period, on a thread of its own.
    void Start();
    void Stop();

private:
    void Run();

    Bus& bus_;
    std::vector<DeviceConfig> devices_;
    std::chrono::milliseconds period_;
    std::mt19937 random_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

} // namespace ccsim
