// The keys of a [device] section of the bus file: the identity every device
// has, its faults, and (kind_keys.h) the data of its kind. Every key but kind
// and address is optional, so that older files stay valid.
#pragma once

#include "sim/devices/device.h"
#include "sim/devices/fault.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ccsim {

// One [device] section while it is read: the checks that need the whole
// section wait for its end, since keys may come in any order.
struct DeviceDraft {
    int line = 0; // of the [device] line
    DeviceConfig config;
    std::map<std::string, int, std::less<>> keys; // key -> its line
    std::vector<std::pair<std::optional<uint8_t>, Fault>> faults;
};

enum class KeyResult { Set, BadValue, Unknown };

// Applies one key. BadValue: `error` says what the value needs.
KeyResult SetDeviceKey(DeviceDraft& draft, std::string_view key, std::string_view value,
                       std::string& error);

} // namespace ccsim
