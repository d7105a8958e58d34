/*
 * Appends each byte to pending_ and cuts a packet once the buffer holds its second byte's value
 * plus kPacketOverhead; a pause longer than kMaxGap before new bytes drops the partial packet.
 */
#include "frame_assembler.h"

#include "framing.h"

namespace ccsim {

std::vector<std::vector<uint8_t>> FrameAssembler::Push(std::span<const uint8_t> bytes,
                                                       Clock::time_point now) {
    if (!pending_.empty() && now - lastByte_ > kMaxGap) {
        pending_.clear();
    }
    if (!bytes.empty()) {
        lastByte_ = now;
    }
    std::vector<std::vector<uint8_t>> packets;
    for (uint8_t byte : bytes) {
        pending_.push_back(byte);
        if (pending_.size() >= 2 && pending_.size() == pending_[1] + braxel::kPacketOverhead) {
            packets.push_back(std::move(pending_));
            pending_.clear();
        }
    }
    return packets;
}

} // namespace ccsim
