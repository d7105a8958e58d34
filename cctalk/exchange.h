// The one exchange routine, the packet log and the event box.
#pragma once

#include <optional>
#include <string_view>

#include "records.h"
#include "state.h"

namespace tellaro {

inline constexpr std::size_t kLogListLimit = 2000; // cleared when reached

// How one exchange is logged and told beside its call of the link library.
struct SendOptions {
    // The device name of its packet log lines; a device's request takes the
    // device's kind.
    std::optional<std::string_view> deviceName = std::nullopt;
    // Logged into the packet log while packet logging is on.
    bool logged = true;
    // Logged into this list instead, whatever the packet log switch (the raw
    // command console's own log).
    LogList* logList = nullptr;
    // A missing reply is counted and told "No response to <label>" (in a
    // message box unless boxes are held). Off for the requests that judge
    // their reply themselves.
    bool reportsMissingReply = true;
};

// The one exchange: the four copy lengths zeroed, one call of the link
// library with the info record in its text form, the log and the report the
// options ask for. A command that moves money (MovesMoney) goes out with one
// attempt whatever the record's retries, which are kept for the commands
// that follow. True when a reply (NAK included) was received.
bool SendCommand(Cct& cct, CctCommand& cmd, CctCommandInfo& info, const SendOptions& options = {});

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

// Formats one exchange as ten lines into the list and, when file logging is
// on, appends them to the log file.
void LogPacket(Cct& cct, LogList& list, const CctCommandInfo& info, const CctCommand& cmd,
               std::string_view deviceName);

// Appends one time-stamped event block to the box; an unbound box drops it.
void AddEvent(Cct& cct, EventBoxRef* box, std::string_view title, std::string_view text);

} // namespace tellaro
