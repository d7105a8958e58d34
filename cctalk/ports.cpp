/*
 * Builds the list of ccTalk-capable ports from the serial-comm registry values. A value whose
 * device name starts with one of the four known prefixes keeps its data, trimmed of a final NUL
 * and outer spaces, followed by that kind's label. The COM number of each kept name is then stored
 * in portNumbers at the same index.
 */
#include "ports.h"

#include <cmath>

#include "conversions.h"
#include "state.h"

namespace tellaro {
namespace {

struct PortKind {
    std::string_view prefix;
    std::string_view label;
};

// Tested in this order on the start of the device name.
constexpr PortKind kPortKinds[] = {
    {"\\Device\\VCP", " (PX5)"},
    {"\\Device\\USBSER", " (BV)"},
    {"\\Device\\slabser", " (Hopper)"},
    {"\\Device\\Serial0", " (System)"},
};

// The first prefix in table order that matches wins; no match leaves the port out.
const PortKind* KindOf(std::string_view deviceName) {
    for (const PortKind& k : kPortKinds)
        if (deviceName.starts_with(k.prefix)) return &k;
    return nullptr;
}

// Example: "  COM3\0" becomes "COM3"; data made only of spaces gives an empty name.
std::string PortName(std::string_view data) {
    if (!data.empty() && data.back() == '\0') data.remove_suffix(1);
    const auto first = data.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = data.find_last_not_of(' ');
    return std::string(data.substr(first, last - first + 1));
}

} // namespace

void EnumerateComPorts(Cct& cct, PortList& list) {
    list.count = 0;
    std::vector<RegistryValue> values;
    if (!cct.env.serialPorts || !cct.env.serialPorts->ReadSerialComm(values)) return;
    for (const RegistryValue& v : values) {
        const PortKind* kind = KindOf(v.name);
        // Ports beyond kPortListSize are skipped while the loop runs on.
        if (!kind || list.count >= kPortListSize) continue;
        list.names[static_cast<std::size_t>(list.count++)] =
            PortName(v.data) + std::string(kind->label);
    }
    if (list.count < 1) return;
    list.portNumbers.assign(static_cast<std::size_t>(list.count), 0);
    for (std::size_t i = 0; i < list.portNumbers.size(); ++i)
        list.portNumbers[i] = ComPortNumber(list.names[i]);
}

uint8_t ComPortNumber(std::string_view name) {
    // Plain "COM", or any name not starting with "COM", gives 0; otherwise the text after "COM"
    // goes through LeadingNumber and WholeNumber, and a result outside 0..255 gives 0.
    if (name.size() < 4 || !name.starts_with("COM")) return 0;
    const double n = WholeNumber(LeadingNumber(name.substr(3)));
    return n >= 0 && n <= 255 ? static_cast<uint8_t>(n) : uint8_t{0};
}

} // namespace tellaro
