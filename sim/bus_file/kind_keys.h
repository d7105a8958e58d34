// The keys of a [device] section that give the data of one kind of device:
// a hopper's coin, a coin acceptor's coins, a bill validator's bills, an
// Orvex device's denominations...
#pragma once

#include "device_keys.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ccsim {

// One kind key: its name, the kinds it applies to, and what reads it into
// the draft's data. A name may have entries for several kinds; each writes
// its own kind's data.
struct KindKey {
    std::string_view key;
    std::span<const std::string_view> kinds;
    bool (*set)(DeviceConfig& config, std::string_view value, std::string& error);
};

// Applies one kind key to the draft's data. Unknown: not a kind key.
KeyResult SetKindKey(DeviceConfig& config, std::string_view key, std::string_view value,
                     std::string& error);

// A key of the finished section that its device's kind has no use for:
// the key's line and what is wrong; nothing when every key fits.
std::optional<std::pair<int, std::string>> MisplacedKindKey(const DeviceDraft& draft);

} // namespace ccsim
