#include "trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace braxel::trace {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point Start() {
    static const Clock::time_point start = Clock::now();
    return start;
}

} // namespace

namespace detail {

bool ReadSwitch() {
    const char* value = std::getenv(kVariable);
    const bool on = value != nullptr && *value != '\0' && std::string_view(value) != "0";
    if (on) Start();
    return on;
}

} // namespace detail

void Line(std::string_view text) {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start()).count();
    char stamp[40];
    const int n =
        std::snprintf(stamp, sizeof stamp, "%10.3f ms link: ", static_cast<double>(us) / 1000.0);
    std::string line(stamp, static_cast<std::size_t>(n > 0 ? n : 0));
    line.append(text);
    line.push_back('\n');
    // One write per line, so that lines of other writers do not cut into it.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

void Bytes(std::string_view what, std::span<const uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(what);
    text += " " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
    if (!bytes.empty()) text += ":";
    for (const uint8_t b : bytes) {
        text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 0x0f];
    }
    Line(text);
}

} // namespace braxel::trace
