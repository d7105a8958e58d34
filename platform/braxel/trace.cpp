/*
 * Writes the link trace to standard error. Line stamps each text with the local time of day and
 * writes it in one call. Bytes renders a span as hex, or as asterisks while masking is on. Secrets
 * switches masking on for each direction. The masking flags are process-wide, and each Secrets
 * scope restores the values it found, so nested scopes unwind in reverse order.
 */
#include "trace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <unistd.h>

namespace braxel::trace {

namespace {

// What the current exchange masks; one exchange at a time per process.
bool masksSent = false;
bool masksReceived = false;

bool Masks(Flow flow) { return flow == Flow::Sent ? masksSent : masksReceived; }

// "14:30:02.123 ", local time.
std::string TimeOfDay() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The milliseconds come from the same system_clock reading as the seconds, so one stamp never
    // mixes two instants.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[24];
    const int n = std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", local.tm_hour,
                                local.tm_min, local.tm_sec, static_cast<int>(ms));
    // snprintf returns the length it wanted to write; clamping to 23 keeps the string inside the
    // buffer should that length ever exceed it.
    return std::string(stamp, static_cast<std::size_t>(std::clamp(n, 0, 23)));
}

} // namespace

namespace detail {

bool ReadSwitch() {
    const char* value = std::getenv(kVariable);
    return value != nullptr && SaysYes(value);
}

} // namespace detail

void Line(std::string_view text) {
    std::string line = TimeOfDay() + "link: ";
    line.append(text);
    line.push_back('\n');
    // One write per line, so that lines of other writers do not cut into it.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

void Bytes(std::string_view what, std::span<const uint8_t> bytes, Flow flow) {
    static constexpr char kHex[] = "0123456789abcdef";
    const bool masked = Masks(flow);
    std::string text(what);
    text += " " + std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
    if (!bytes.empty()) text += masked ? " (masked):" : ":";
    for (const uint8_t b : bytes) {
        text += ' ';
        text += masked ? '*' : kHex[b >> 4];
        text += masked ? '*' : kHex[b & 0x0f];
    }
    Line(text);
}

Secrets::Secrets(bool sent, bool received) : savedSent_(masksSent), savedReceived_(masksReceived) {
    masksSent = sent;
    // Masking sent bytes also masks received ones, because the echo brings the sent bytes back.
    masksReceived = sent || received;
}

Secrets::~Secrets() {
    masksSent = savedSent_;
    masksReceived = savedReceived_;
}

} // namespace braxel::trace
