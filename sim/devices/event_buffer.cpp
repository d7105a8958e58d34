/*
 * Keeps the event counter and the five newest pairs the host reads, plus a queue of offered events
 * that the model takes one at a time.
 */
#include "event_buffer.h"

#include <algorithm>

namespace ccsim {

EventBuffer::EventBuffer(const BufferSetup& setup)
    : counter_(setup.counter), offered_(setup.offered.begin(), setup.offered.end()) {}

void EventBuffer::Record(uint8_t a, uint8_t b) {
    // The counter wraps from 255 to 1 and never to 0, e.g. 254, 255, then 1.
    counter_ = counter_ == 255 ? uint8_t{1} : static_cast<uint8_t>(counter_ + 1);
    // Moves every pair back one place and drops the oldest, which frees index 0 for the new pair.
    std::move_backward(pairs_.begin(), pairs_.end() - 1, pairs_.end());
    pairs_[0] = {a, b};
}

std::vector<uint8_t> EventBuffer::Contents() const {
    std::vector<uint8_t> out{counter_};
    for (const auto& [a, b] : pairs_) {
        out.push_back(a);
        out.push_back(b);
    }
    return out;
}

void EventBuffer::Reset() {
    counter_ = 0;
    pairs_ = {};
}

bool EventBuffer::Offer(const Event& event) {
    if (offered_.size() >= kMaxOffered) {
        return false;
    }
    offered_.push_back(event);
    return true;
}

const Event* EventBuffer::Next() const { return offered_.empty() ? nullptr : &offered_.front(); }

void EventBuffer::TakeNext() {
    if (!offered_.empty()) {
        offered_.pop_front();
    }
}

} // namespace ccsim
