// The 200 ms polling engine: each tick serves the requests the windows and
// decoders left, polls the coin acceptor and the current device, and moves on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cctalk/state.h"

namespace tellaro {

// What a tick needs of the main window and the system pay window.
class EngineHost {
public:
    virtual ~EngineHost() = default;
    virtual void SetTimerEnabled(bool enabled) = 0;
    // The system pay window offers quantities for the ready hoppers only.
    virtual void SetControlEnableState(ControlEnableState state) = 0;
    // The system pay window's label for an emergency stop's reply.
    virtual void SetStopLabel(std::string_view text) = 0;
    // A tick ended early: polling has stopped although the system still runs.
    virtual void PollingStopped(std::string_view why) = 0;
    // The status bar's word on a device that does not answer while the
    // system runs; empty once every one answers again.
    virtual void ShowNoResponse(std::string_view text) = 0;
};

// What a hopper's row shows of a dispense that was not sent because an
// exchange before it (its pump or key) went unanswered.
inline constexpr std::string_view kPayoutNotSentBrief = "Payout not sent: no response";

struct PollingEngine {
    int16_t PollIndex = 0; // the device the next tick serves and polls
};

// One tick. No message box holds it: an exchange that goes unanswered is told
// in the device's row and the status bar, and the tick goes on. It ends
// early, leaving the timer off and telling the host why, when a step that
// must succeed fails although the device answered; the requests not yet
// served stay set.
void tmrSystem_Timer(Cct& cct, PollingEngine& engine, EngineHost& host);

// Clears every request that a tick serves and that no tick has served yet,
// and what the engine owes a device: Halt calls it, so that nothing asked
// before a Run goes out at that Run. One line per request dropped,
// "<kind> at address <n>: <request>".
std::vector<std::string> DropUnservedRequests(Cct& cct);

// "No response" in the device's row (its status label, or its event label
// where it has none), with "No response to <label>" of its last exchange as
// the label's tooltip and, the device named, in the status bar.
void TellNoResponse(EngineHost& host, DeviceRecord& dev);
// Once the device answers a poll, its row shows its status again, and the
// status bar names the next device still silent, or nothing.
void TellAnswered(Cct& cct, EngineHost& host, DeviceRecord& dev);

} // namespace tellaro
