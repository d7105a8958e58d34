/*
 * Reads the local wall time and a steady millisecond count.
 */
#include "system_clock.h"

#include <chrono>
#include <ctime>

namespace tellaro {

LocalDateTime SystemClock::now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts years from 1900 and months from 0, so both are shifted.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int64_t SystemClock::steadyMs() {
    using namespace std::chrono;
    // The steady clock only moves forward, so it suits intervals but not the time of day.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace tellaro
