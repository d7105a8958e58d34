// The other processes that hold a device node open, found as fuser finds
// them: a link in /proc/<pid>/fd to the same device (st_rdev). A modem
// manager probing a new USB serial port is the usual one; it opens the port
// without a lock and takes bytes from the line.
#pragma once

#include <string>
#include <vector>

namespace braxel {

struct Holder {
    int processId = 0;
    std::string name; // /proc/<pid>/comm
};

// Every process but this one that has the character device at `path` open;
// empty when `path` is no character device. Processes of other users are
// found only where /proc lets this one look.
std::vector<Holder> OtherHolders(const std::string& path);

// "process 1234 (ModemManager), process 5678 (cat)".
std::string Named(const std::vector<Holder>& holders);

} // namespace braxel
