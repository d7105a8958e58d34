// The note store of a bill validator on a recycling interface: the notes
// it holds for payout, the bill position it stores, its counters, and the
// secured dispense. Notes of the stored position go into the store while
// the recycler is switched on; others go to the cashbox.
//
// A dispense needs the recycler switched on and a cipher key handed out
// after a pump; it uses up that pump and key, and its eight security bytes
// must be the host's built on them. An
// accepted dispense pays one note at each status request after answering
// it; a store that runs empty leaves the rest unpaid.
#pragma once

#include "command_table.h"
#include "secured_commands.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ccsim {

class NoteRecycler {
public:
    NoteRecycler(uint16_t notes, uint8_t storedChannel);

    void Pump(std::span<const uint8_t> block) { handshake_.Pump(block); }
    // None without a pump since the last key handed out.
    std::optional<Block> NewCipherKey() { return handshake_.HandOutKey(); }
    void SwitchOn(bool on) { on_ = on; }

    // Data: 0, the eight security bytes, the note count. With a DES key the
    // bytes are the DES form, else the cipher library's over the pumped block
    // of the handshake.
    Reply Dispense(std::span<const uint8_t> data, const std::optional<Block>& desKey);

    // A status byte (1 while paying), then the event counter, notes
    // remaining, paid and unpaid of the last dispense, the notes held and
    // the notes stored since reset, one byte each.
    std::vector<uint8_t> Status() const;
    void PayOne();

    // One held note to the cashbox; refused when none is held or a dispense
    // runs.
    Reply StoreToCashbox();

    // Notes stored, dispensed and sent to the cashbox, three bytes each,
    // least significant first.
    std::vector<uint8_t> TotalCounts() const;
    uint16_t Held() const { return held_; }
    uint8_t Remaining() const { return remaining_; }

    uint8_t StoredChannel() const { return storedChannel_; }
    // Refused (false) while notes are held, or for a position above 16.
    bool SetStoredChannel(uint8_t channel);

    // A bill of this position went past the escrow.
    void Stacked(uint8_t position);

    // Switched off, the dispense counters cleared; the notes stay.
    void Reset();

private:
    uint16_t held_;
    uint8_t storedChannel_;
    bool on_ = false;
    Handshake handshake_;
    uint8_t eventCounter_ = 0;
    uint8_t remaining_ = 0;
    uint8_t paid_ = 0;
    uint8_t unpaid_ = 0;
    uint8_t storedSinceReset_ = 0;
    uint32_t totalStored_ = 0;
    uint32_t totalDispensed_ = 0;
    uint32_t totalToCashbox_ = 0;
};

} // namespace ccsim
