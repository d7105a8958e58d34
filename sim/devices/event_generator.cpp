/*
 * Draws random customer events for coin acceptors and bill validators and offers one per device to
 * the bus every period, on a background thread, until stopped. The thread holds mutex_ while it
 * waits and while it generates. Stop sets stop_ under that lock and wakes the thread, so a stop
 * cuts the current wait short.
 */
#include "event_generator.h"

#include <iterator>

namespace ccsim {

namespace {

constexpr uint8_t kRejectCoin = 1;       // coin error
constexpr uint8_t kValidationFailed = 2; // bill status: invalid bill
constexpr uint8_t kSorterPath = 1;

// The positions with a coin or bill programmed; a validator that reports
// its bills as monetary ids has them there.
std::vector<uint8_t> Positions(const DeviceConfig& device) {
    std::vector<uint8_t> out;
    const auto add = [&out](const auto& map) {
        for (const auto& entry : map) {
            out.push_back(entry.first);
        }
    };
    if (device.kind == kinds::CoinAcceptor) {
        add(device.coinAcceptor.coins);
    } else if (!device.billValidator.bills.empty()) {
        add(device.billValidator.bills);
    } else {
        add(device.billValidator.monetaryIds);
    }
    return out;
}

} // namespace

std::optional<Event> RandomEvent(const DeviceConfig& device, std::mt19937& random) {
    const bool coins = device.kind == kinds::CoinAcceptor;
    if (!coins && device.kind != kinds::BillValidator) {
        return std::nullopt;
    }
    const std::vector<uint8_t> positions = Positions(device);
    if (positions.empty()) {
        return std::nullopt;
    }
    std::uniform_int_distribution<std::size_t> pick(0, positions.size() - 1);
    const uint8_t position = positions[pick(random)];
    // The roll of 0 to 99 works as a percentage. A coin is credited on 0 to 84 and rejected on 85
    // to 99. A bill goes to escrow on 0 to 59, is credited on 60 to 84 and fails validation on 85
    // to 99.
    const int roll = std::uniform_int_distribution<int>(0, 99)(random);
    if (coins) {
        return roll < 85 ? Event{Event::Kind::Credit, position, kSorterPath}
                         : Event{Event::Kind::Status, kRejectCoin, 0};
    }
    if (roll < 60) {
        return Event{Event::Kind::Escrow, position, 0};
    }
    return roll < 85 ? Event{Event::Kind::Credit, position, 0}
                     : Event{Event::Kind::Status, kValidationFailed, 0};
}

EventGenerator::EventGenerator(Bus& bus, std::vector<DeviceConfig> devices,
                               std::chrono::milliseconds period)
    : bus_(bus), devices_(std::move(devices)), period_(period), random_(std::random_device{}()) {}

EventGenerator::~EventGenerator() { Stop(); }

void EventGenerator::Start() {
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void EventGenerator::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void EventGenerator::Run() {
    std::unique_lock lock(mutex_);
    // wait_for returns false when the period times out with stop_ still false, so each period runs
    // one round; it returns true as soon as stop_ is set.
    while (!wake_.wait_for(lock, period_, [this] { return stop_; })) {
        for (const DeviceConfig& device : devices_) {
            if (const auto event = RandomEvent(device, random_)) {
                bus_.QueueEvent(device.address, *event);
            }
        }
    }
}

} // namespace ccsim
