/*
 * Stacked adds notes of the stored position while the recycler is switched on. Dispense arms a
 * payout only after checking its bytes against a handshake it spends, and each PayOne takes one
 * held note. Counters of the last dispense sit beside lifetime totals; Reset clears the former and
 * keeps the totals and the held notes.
 */
#include "note_recycler.h"

#include "kind_data.h"

#include <algorithm>

namespace ccsim {

namespace {

constexpr std::size_t kDispenseBytes = 10; // 0, eight security bytes, count

// Wraps from 255 to 1, so after a dispense the counter is never 0 again until Reset sets it.
uint8_t NextCounter(uint8_t counter) {
    return counter == 255 ? uint8_t{1} : static_cast<uint8_t>(counter + 1);
}

void AppendCount(std::vector<uint8_t>& out, uint32_t count) {
    for (int k = 0; k < 3; ++k) {
        out.push_back(static_cast<uint8_t>(count >> (8 * k) & 0xFF));
    }
}

} // namespace

NoteRecycler::NoteRecycler(uint16_t notes, uint8_t storedChannel)
    : held_(notes), storedChannel_(storedChannel) {}

Reply NoteRecycler::Dispense(std::span<const uint8_t> data, const std::optional<Block>& desKey) {
    // Spent before any check, so a dispense refused for any reason still uses up the pump and key.
    const auto keys = handshake_.Spend();
    if (data.size() != kDispenseBytes || data[0] != 0 || !on_ || !keys || remaining_ > 0) {
        return Nak();
    }
    const uint8_t count = data[9];
    // With a DES key the count enters the expected bytes. The other form is built from the pumped
    // block and cipher key alone.
    const Block expected = desKey ? DesSecurityBytes(*desKey, keys->cipherKey, count)
                                  : CC4SecurityBytes(keys->pumped, keys->cipherKey);
    if (!std::equal(expected.begin(), expected.end(), data.begin() + 1)) {
        return Nak();
    }
    eventCounter_ = NextCounter(eventCounter_);
    remaining_ = count;
    paid_ = 0;
    unpaid_ = 0;
    return Ack();
}

// Held notes are capped at 255 to fit one byte, so 300 held report 255.
std::vector<uint8_t> NoteRecycler::Status() const {
    return {static_cast<uint8_t>(remaining_ > 0 ? 1 : 0),
            eventCounter_,
            remaining_,
            paid_,
            unpaid_,
            static_cast<uint8_t>(std::min<uint16_t>(held_, 255)),
            storedSinceReset_};
}

void NoteRecycler::PayOne() {
    if (remaining_ == 0) {
        return;
    }
    // An empty store moves every remaining note to unpaid at once. With 3 remaining and none held,
    // unpaid rises by 3 and the payout ends.
    if (held_ == 0) {
        unpaid_ = static_cast<uint8_t>(unpaid_ + remaining_);
        remaining_ = 0;
        return;
    }
    --held_;
    --remaining_;
    ++paid_;
    ++totalDispensed_;
}

Reply NoteRecycler::StoreToCashbox() {
    if (held_ == 0 || remaining_ > 0) {
        return Nak();
    }
    --held_;
    ++totalToCashbox_;
    return Ack();
}

std::vector<uint8_t> NoteRecycler::TotalCounts() const {
    std::vector<uint8_t> out;
    AppendCount(out, totalStored_);
    AppendCount(out, totalDispensed_);
    AppendCount(out, totalToCashbox_);
    return out;
}

bool NoteRecycler::SetStoredChannel(uint8_t channel) {
    if (held_ > 0 || channel > kPositions) {
        return false;
    }
    storedChannel_ = channel;
    return true;
}

void NoteRecycler::Stacked(uint8_t position) {
    // Ignored while off, with no stored position, for any other position, or when held_ is at
    // 65535, so the count never wraps.
    if (!on_ || storedChannel_ == 0 || position != storedChannel_ || held_ == UINT16_MAX) {
        return;
    }
    ++held_;
    ++totalStored_;
    // This one-byte count wraps to 0 after 255, while totalStored_ keeps counting.
    storedSinceReset_ = static_cast<uint8_t>(storedSinceReset_ + 1);
}

void NoteRecycler::Reset() {
    on_ = false;
    handshake_.Reset();
    eventCounter_ = 0;
    remaining_ = paid_ = unpaid_ = 0;
    storedSinceReset_ = 0;
}

} // namespace ccsim
