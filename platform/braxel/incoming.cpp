#include "incoming.h"

#include "trace.h"

#include <algorithm>

namespace braxel {

void Incoming::Add(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (echoDecided_) {
        return;
    }
    // A reply never starts like the sent packet: it goes to the host, the
    // packet to a device (or to all, address 0).
    const std::size_t n = std::min(bytes_.size(), sent_.size());
    if (!std::equal(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n),
                    sent_.begin())) {
        echoDecided_ = true;
    } else if (bytes_.size() >= sent_.size()) {
        echoDecided_ = true;
        echoLength_ = sent_.size();
        if (trace::On()) trace::Line("the local echo of the packet sent, stripped");
    }
}

void Incoming::GiveUpEcho() { echoDecided_ = true; }

std::span<const uint8_t> Incoming::Reply() const {
    if (!echoDecided_) {
        return {};
    }
    return std::span<const uint8_t>(bytes_).subspan(echoLength_);
}

} // namespace braxel
