// A packet record turned into an exchange, and the exchange's outcome
// written back into the record.
#pragma once

#include "port.h"
#include "wire/packet_records.h"

namespace braxel {

// Frames txData for destAddress (8-bit checksum with the host as source, or
// the CRC), BNV-encrypts it when asked, runs the exchange or the address
// poll, and fills the reply fields: status 3 with the reply's data, or
// status 5 with rxLength 0, rxData zeroed and no NAK. The packet copies are
// the framed packets on the wire and the plain header and data sent and
// data received. The received copy's time is the reply time: from the end
// of sending to the end of the reply (without a reply: how long the last
// attempt waited).
void SendCommandRecord(SerialPort& port, tellaro::CctCommand& command,
                       tellaro::CctCommandInfoText* info);

// Status 5 and nothing received.
void ClearReply(tellaro::CctCommand& command);

} // namespace braxel
