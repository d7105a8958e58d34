// How a bill validator takes bills: its master inhibit and inhibit mask, the
// bill held in escrow, and the buffer of bill events. Like a real one it
// starts inhibited. Bills offered wait while it is inhibited or holds a bill
// in escrow; a bill of an inhibited position is refused with a status event.
#pragma once

#include "command_table.h"
#include "event_buffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ccsim {

class BillIntake {
public:
    // Told of every bill stacked, with its position.
    using StackedHook = std::function<void(uint8_t position)>;

    BillIntake(const BufferSetup& setup, StackedHook onStacked);

    void SetAccepting(bool on) { accepting_ = on; }
    void SetMask(uint16_t mask) { mask_ = mask; }

    // The reply to a buffer read, after the oldest offered event that can
    // happen now has happened.
    std::vector<uint8_t> Read();

    // Routes the bill in escrow: 0 returns it, `stackCode` stacks it, 255
    // keeps it longer. The reply is an ACK, or 254 with the escrow empty,
    // or 255 for a code the validator does not know.
    Reply Route(uint8_t code, uint8_t stackCode);

    // Power-up state: inhibited, the buffer cleared, a bill in escrow
    // handed back. Offered events still wait.
    void Reset();

    bool Offer(const Event& event);

private:
    void TakeOffered();
    void Stack(uint8_t position);

    EventBuffer buffer_;
    StackedHook onStacked_;
    bool accepting_ = false; // master inhibit off
    uint16_t mask_ = 0;      // bit k: position k + 1 enabled
    std::optional<uint8_t> escrow_;
};

// The commands by which a host drives an intake: master inhibit (228),
// inhibit mask (231) and the buffered bill events (159).
void AddIntakeCommands(CommandTable& table, BillIntake& intake);

} // namespace ccsim
