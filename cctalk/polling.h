// One poll of one device with the status request of its kind, the CC4
// counters and the DES-protected status it reads, and the rows of the rates
// chart, which discovery and the main window lay out.
#pragma once

#include <array>
#include <vector>

#include "state.h"

namespace tellaro {

// The three fixed echo bytes of the DES-protected CC4 status request; the
// device returns them inside the enciphered reply.
inline constexpr std::array<uint8_t, 3> kCC4EchoBytes{0x5A, 0xC3, 0x96};

// True when the poll was answered (and a DES-protected CC4 status passed its
// checks); true for a kind that is not polled.
bool PollDevice(Cct& cct, DeviceRecord& dev);

// The six CC4 counters into the record and the note payout window.
bool CC4UpdateStatus(Cct& cct, DeviceRecord& dev);

// Gives each hopper that reports a detection rate its row of the rates chart,
// from 1 in table order, and returns their table indices in row order. The
// rows stay until the next start-up, whatever the hoppers answer later.
std::vector<std::size_t> LayOutRatesChart(Cct& cct);
// Reads each charted hopper's detection rate into its own row; a hopper that
// no longer reports one shows none (0) there and is not asked again.
bool UpdateRatesChart(Cct& cct);

// The challenged, DES-protected status request; its verdict goes to the
// event box. False only when the request got no reply.
bool RequestEncryptedStatus(Cct& cct, DeviceRecord& dev);

// Deciphers the first 16 reply bytes with the device's DES key and checks the
// CRC of bytes 1..14 against bytes 15 and 0. False when the reply is shorter.
bool DecipherAndCheckReply(Cct& cct, DeviceRecord& dev);

} // namespace tellaro
