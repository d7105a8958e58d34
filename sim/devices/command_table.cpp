/*
 * Maps a request's header, and optionally its first data byte, to a handler. Sized wraps a handler
 * so that a request with any other data length gets no reply.
 */
#include "command_table.h"

namespace ccsim {

Handler Sized(std::size_t size, Handler handler) {
    return [size, handler = std::move(handler)](
               Device& device, std::span<const uint8_t> data) -> std::optional<Reply> {
        if (data.size() != size) {
            return std::nullopt;
        }
        return handler(device, data);
    };
}

void CommandTable::Add(uint8_t header, Handler handler) {
    handlers_[Key(header, std::nullopt)] = std::move(handler);
}

void CommandTable::Add(uint8_t header, uint8_t subCommand, Handler handler) {
    handlers_[Key(header, subCommand)] = std::move(handler);
}

const Handler* CommandTable::Find(uint8_t header, std::span<const uint8_t> data) const {
    if (!data.empty()) {
        // A sub-command entry wins over the plain header entry. For header 255 with data {129,
        // 15}, the key (255, 129) is tried before (255, none).
        const auto sub = handlers_.find(Key(header, data[0]));
        if (sub != handlers_.end()) {
            return &sub->second;
        }
    }
    const auto plain = handlers_.find(Key(header, std::nullopt));
    return plain == handlers_.end() ? nullptr : &plain->second;
}

} // namespace ccsim
