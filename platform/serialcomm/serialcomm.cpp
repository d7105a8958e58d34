#include "serialcomm.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace serialcomm {

std::vector<PortEntry> ReadPortTable() {
    const char* file = std::getenv(kTableVariable);
    if (file != nullptr && *file != '\0') {
        return ReadPortTableFile(file);
    }
    return ReadPortTableFromSysfs("/sys");
}

std::vector<PortEntry> ReadPortTableFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return ReadPortTableText(text.str());
}

std::vector<PortEntry> ReadPortTableText(std::string_view text) {
    std::vector<PortEntry> table;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        PortEntry entry;
        std::string extra;
        if (fields >> entry.deviceName >> entry.portName >> entry.devicePath &&
            !(fields >> extra)) {
            table.push_back(std::move(entry));
        }
    }
    return table;
}

std::optional<int> PortNumberOf(const std::string& portName) {
    constexpr std::size_t kPrefix = 3;
    if (portName.size() <= kPrefix || portName.compare(0, kPrefix, "COM") != 0 ||
        portName.size() > kPrefix + 9) {
        return std::nullopt;
    }
    int number = 0;
    for (std::size_t i = kPrefix; i < portName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(portName[i]);
        if (std::isdigit(c) == 0) {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<std::string> DevicePathOfPort(const std::vector<PortEntry>& table, int portNumber) {
    const auto it = std::find_if(table.begin(), table.end(), [portNumber](const PortEntry& e) {
        return PortNumberOf(e.portName) == portNumber;
    });
    if (it == table.end()) {
        return std::nullopt;
    }
    return it->devicePath;
}

std::optional<std::string> DevicePathOfPort(int portNumber) {
    return DevicePathOfPort(ReadPortTable(), portNumber);
}

} // namespace serialcomm
