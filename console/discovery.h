// Finding the ccTalk bus and every device on it.
#pragma once

#include "cctalk/state.h"

namespace tellaro {

// What discovery needs of the main window.
class DiscoveryHost {
public:
    virtual ~DiscoveryHost() = default;
    // Places the status window at the top left, shows it and gives its label.
    virtual LabelRef& ShowStatusWindow() = 0;
    virtual void SetArrowPointer() = 0;
    virtual void EnableHopperOptions(bool enabled) = 0;
    // A status line the operator must be able to read once discovery is over.
    virtual void KeepStatusWindow() {}
};

// Lists the serial ports, takes the first on which devices answer the address
// poll as the system port, builds the device table, probes and identifies
// every device and reopens the system port. True when the system port is open
// with an identified table (the previous one when no port answered now).
bool SystemStart(Cct& cct, DiscoveryHost& host);

} // namespace tellaro
