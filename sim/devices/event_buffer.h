// The buffered events of a coin acceptor or bill validator: the event
// counter and the five newest result pairs the host reads, and the events
// offered to the device that it has not taken yet.
//
// Offered events wait in order, as coins in a customer's hand do: the device
// takes at most one at each read of its buffer, so that a host polling it
// never loses one, and a coin or bill only while the device accepts.
#pragma once

#include "kind_data.h"

#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace ccsim {

class EventBuffer {
public:
    // More offered and waiting events than this are refused.
    static constexpr std::size_t kMaxOffered = 64;

    explicit EventBuffer(const BufferSetup& setup);

    // One result pair in; the counter steps 1..255, then 1 again (0 only
    // after power-up or reset).
    void Record(uint8_t a, uint8_t b);

    // The reply to a read: the counter, then the five pairs, newest first.
    std::vector<uint8_t> Contents() const;

    // The counter to 0 and the pairs cleared; offered events still wait.
    void Reset();

    // False when too many wait already.
    bool Offer(const Event& event);
    // The oldest offered event, or null.
    const Event* Next() const;
    void TakeNext();

private:
    uint8_t counter_;
    std::array<std::pair<uint8_t, uint8_t>, 5> pairs_{}; // newest first
    std::deque<Event> offered_;
};

} // namespace ccsim
