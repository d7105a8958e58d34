// Waiting on a condition until a deadline, never for a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace tellaro::test {

// Asks `done` until it holds or `timeout` has passed, calling `pause`
// between asks; true when it held.
template <typename Done, typename Pause>
bool WaitUntil(Done&& done, std::chrono::milliseconds timeout, Pause&& pause) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pause();
    }
    return true;
}

// For a condition that another thread or process brings about: looks every
// 5 ms.
template <typename Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds timeout) {
    return WaitUntil(std::forward<Done>(done), timeout,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

} // namespace tellaro::test
