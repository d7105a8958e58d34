// The commands a simulated device answers: a table from header, and for
// extension headers from header and sub-command, to a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ccsim {

class Device;

struct Reply {
    uint8_t header = 0;  // 0 reply or ACK, 5 NAK, 6 BUSY
    std::vector<uint8_t> data;
};

// Returns the reply, or nothing for a device that stays quiet.
using Handler = std::function<std::optional<Reply>(Device& device,
                                                   std::span<const uint8_t> data)>;

class CommandTable {
public:
    // A later Add for the same key replaces the earlier handler.
    void Add(uint8_t header, Handler handler);
    // Matches only packets whose first data byte is `subCommand`; the
    // handler still receives every data byte, the sub-command included.
    void Add(uint8_t header, uint8_t subCommand, Handler handler);

    // The sub-command handler when one matches, else the header's handler,
    // else null.
    const Handler* Find(uint8_t header, std::span<const uint8_t> data) const;

private:
    using Key = std::pair<uint8_t, std::optional<uint8_t>>;
    std::map<Key, Handler> handlers_;
};

} // namespace ccsim
