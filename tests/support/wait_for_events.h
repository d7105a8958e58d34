// Waiting on a condition that the event loop brings about (a timer's tick, a
// window's reply), letting events run meanwhile.
#pragma once

#include <QTest>
#include <functional>

#include "tests/support/wait_for.h"

namespace tellaro::test {

// Lets events run until `done` holds or `timeoutMs` has passed; true when it
// held.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    return WaitUntil(done, std::chrono::milliseconds(timeoutMs), [] { QTest::qWait(10); });
}

} // namespace tellaro::test
