// The one exchange routine, the packet log and the event box.
#pragma once

#include <string_view>

#include "records.h"
#include "state.h"

namespace tellaro {

inline constexpr std::size_t kLogListLimit = 2000; // cleared when reached

// Sends the prepared command through the link library, logs it when packet
// logging is on, and tells the operator "No response to <label>" when no
// reply came (in a message box unless boxes are held). True when a reply
// (NAK included) was received.
bool SendCommand(Cct& cct, CctCommand& cmd, CctCommandInfo& info, std::string_view deviceName);

// For its lifetime, SendCommand shows no box for a missing reply and only
// counts it (Cct::NoResponseCount); the holder tells the operator itself.
class NoResponseBoxesHeld {
public:
    explicit NoResponseBoxesHeld(Cct& cct) : cct_(cct) { ++cct_.NoResponseBoxHolds; }
    ~NoResponseBoxesHeld() { --cct_.NoResponseBoxHolds; }
    NoResponseBoxesHeld(const NoResponseBoxesHeld&) = delete;
    NoResponseBoxesHeld& operator=(const NoResponseBoxesHeld&) = delete;

private:
    Cct& cct_;
};

// The four copy lengths zeroed, one call of the link library with the info
// record in its text form, and
// the exchange logged when packet logging is on; no message. For the
// requests that judge their reply themselves.
void SendDirect(Cct& cct, CctCommand& cmd, CctCommandInfo& info, std::string_view deviceName);

// SendDirect without the log: for the request whose exchanges are never shown.
void SendUnlogged(Cct& cct, CctCommand& cmd, CctCommandInfo& info);

// Only the call of the link library, the info record converted both ways.
void CallLinkLibrary(Cct& cct, CctCommand& cmd, CctCommandInfo& info);

// Formats one exchange as ten lines into the list and, when file logging is
// on, appends them to the log file.
void LogPacket(Cct& cct, LogList& list, const CctCommandInfo& info, const CctCommand& cmd,
               std::string_view deviceName);

// Appends one time-stamped event block to the box; an unbound box drops it.
void AddEvent(Cct& cct, EventBoxRef* box, std::string_view title, std::string_view text);

} // namespace tellaro
