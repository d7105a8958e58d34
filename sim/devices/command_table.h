// The commands a simulated device answers: a table from header, and for
// extension headers from header and sub-command, to a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ccsim {

class Device;

struct Reply {
    uint8_t header = 0; // 0 reply or ACK, 5 NAK, 6 BUSY
    std::vector<uint8_t> data;
};

inline constexpr uint8_t kNakHeader = 5;
inline constexpr uint8_t kBusyHeader = 6;

inline Reply Ack() { return Reply{}; }
inline Reply Nak() { return Reply{kNakHeader, {}}; }
inline Reply DataReply(std::vector<uint8_t> data) { return Reply{0, std::move(data)}; }
inline Reply TextReply(std::string_view text) {
    return DataReply(std::vector<uint8_t>(text.begin(), text.end()));
}

// Returns the reply, or nothing for a device that stays quiet.
using Handler = std::function<std::optional<Reply>(Device& device, std::span<const uint8_t> data)>;

// A handler for requests of exactly `size` data bytes (an extension
// header's sub-command counts): to the device, any other size is a request
// it does not understand.
Handler Sized(std::size_t size, Handler handler);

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
