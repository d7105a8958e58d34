// The link trace for service work on a real line: off unless the environment
// variable TELLARO_LINK_TRACE is set (to anything but "" or "0") when the
// library first looks. Each line goes to standard error with the
// milliseconds since the trace began. Callers test On() before building a
// line, so a trace that is off costs one test of a flag.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace braxel::trace {

inline constexpr const char* kVariable = "TELLARO_LINK_TRACE";

namespace detail {
bool ReadSwitch();
}

inline bool On() {
    static const bool on = detail::ReadSwitch();
    return on;
}

// "<ms> ms link: <text>".
void Line(std::string_view text);

// "<ms> ms link: <what> <n> bytes: 02 00 01 fe ff".
void Bytes(std::string_view what, std::span<const uint8_t> bytes);

} // namespace braxel::trace
