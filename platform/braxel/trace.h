// The link trace for service work on a real line: off unless the environment
// variable TELLARO_LINK_TRACE says yes ("1", "yes", "true" or "on", in any
// case) when the library first looks; any other value, "0" among them,
// leaves it off. Each line goes to standard error stamped with the time of
// day to the millisecond, so that it can be laid beside the windows' event
// times and the packet log. Callers test On() before building a line, so a
// trace that is off costs one test of a flag.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <span>
#include <string_view>

namespace braxel::trace {

inline constexpr const char* kVariable = "TELLARO_LINK_TRACE";

// Whether a value of the variable switches the trace on.
inline bool SaysYes(std::string_view value) {
    for (const std::string_view yes : {"1", "yes", "true", "on"}) {
        const bool same =
            std::equal(value.begin(), value.end(), yes.begin(), yes.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            });
        if (same) return true;
    }
    return false;
}

namespace detail {
bool ReadSwitch();
}

inline bool On() {
    static const bool on = detail::ReadSwitch();
    return on;
}

// "HH:MM:SS.mmm link: <text>", local time.
void Line(std::string_view text);

// Which way bytes went, for the masking of secrets.
enum class Flow { Sent, Received };

// "HH:MM:SS.mmm link: <what> <n> bytes: 02 00 01 fe ff"; while a Secrets
// scope masks bytes of this flow, each byte is written as "**".
void Bytes(std::string_view what, std::span<const uint8_t> bytes, Flow flow = Flow::Received);

// For its lifetime, bytes of an exchange that carries a PIN or a key are
// masked: with `sent`, every byte both ways (the line echoes what was sent);
// with only `received`, the bytes that came back.
class Secrets {
public:
    Secrets(bool sent, bool received);
    ~Secrets();
    Secrets(const Secrets&) = delete;
    Secrets& operator=(const Secrets&) = delete;

private:
    bool savedSent_;
    bool savedReceived_;
};

} // namespace braxel::trace
