/*
 * Runs a scripted peer on the master side of a pseudo-terminal. Serve stores the script and starts
 * a thread that polls the master, gathers bytes into whole request frames and plays one step for
 * each frame. Request i plays step i, and requests beyond the script get an empty step, which is
 * silence. One mutex guards the script, the recorded requests and times, the counters and the stop
 * flag. One condition variable wakes both the test's deadline waits and the peer's own pauses.
 */
#include "pty_peer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Step Answer(Bytes bytes) { return Step{{Chunk{{}, std::move(bytes)}}, false}; }
Step Silence() { return Step{}; }
Step HangUp() { return Step{{}, true}; }

// grantpt and unlockpt must both succeed before ptsname can name a slave the link may open. On
// failure the constructor throws, so no peer exists without a slave path.
PtyPeer::PtyPeer() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    slavePath_ = ptsname(master_);
}

PtyPeer::~PtyPeer() {
    {
        // stop_ is set under the lock, and notify_all cuts short any Pause in progress. Join then
        // need not wait out a chunk's delay; otherwise Run sees stop_ within one 10 ms poll.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (master_ >= 0) {
        close(master_);
    }
}

void PtyPeer::Serve(std::vector<Step> script, bool echo) {
    // script_ is written without the lock, before the thread exists. Serve may run only once,
    // because assigning to a joinable thread_ terminates the program.
    script_ = std::move(script);
    thread_ = std::thread([this, echo] { Run(echo); });
}

void PtyPeer::Append(Step step) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(step));
}

Bytes PtyPeer::Request(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return i < requests_.size() ? requests_[i] : Bytes{};
}

std::size_t PtyPeer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::chrono::steady_clock::time_point PtyPeer::RequestTime(std::size_t i) const {
    std::lock_guard lock(mutex_);
    return i < requestTimes_.size() ? requestTimes_[i] : std::chrono::steady_clock::time_point{};
}

std::chrono::milliseconds PtyPeer::LongestPause() const {
    std::lock_guard lock(mutex_);
    return longestPause_;
}

bool PtyPeer::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

bool PtyPeer::WaitForStepsDone(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stepsDone_ >= n; });
}

void PtyPeer::Run(bool echo) {
    Bytes pending;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stop_ || master_ < 0) {
                return;
            }
        }
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) {
            continue;
        }
        uint8_t buffer[512];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            continue; // EIO while the slave side is closed
        }
        pending.insert(pending.end(), buffer, buffer + n);
        // Requests are framed by their length byte, which stays plain.
        while (pending.size() >= 2 && pending.size() >= pending[1] + 5u) {
            const Bytes request(pending.begin(), pending.begin() + pending[1] + 5);
            pending.erase(pending.begin(), pending.begin() + pending[1] + 5);
            Play(request, echo);
        }
    }
}

void PtyPeer::Play(const Bytes& request, bool echo) {
    Step step;
    {
        std::lock_guard lock(mutex_);
        // The step index is the count of earlier requests, so the first request plays script_[0].
        if (requests_.size() < script_.size()) {
            step = script_[requests_.size()];
        }
        requests_.push_back(request);
        requestTimes_.push_back(std::chrono::steady_clock::now());
    }
    changed_.notify_all();
    if (step.hangUp) {
        std::lock_guard lock(mutex_);
        // Setting master_ to -1 under the lock makes Run return at its next check.
        close(master_);
        master_ = -1;
    } else {
        if (echo) {
            Write(request);
        }
        // The clock starts after the echo, so the first chunk's gap is measured from the request's
        // echo. longestPause_ reflects only the last answered step.
        auto written = std::chrono::steady_clock::now();
        std::chrono::milliseconds longest{0};
        for (const auto& chunk : step.chunks) {
            if (!Pause(chunk.delay)) {
                // When teardown ends the pause, the step is never counted in stepsDone_.
                return;
            }
            Write(chunk.bytes);
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(
                longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - written));
            written = now;
        }
        std::lock_guard lock(mutex_);
        longestPause_ = longest;
    }
    {
        std::lock_guard lock(mutex_);
        ++stepsDone_;
    }
    changed_.notify_all();
}

// The peer's own timing; ends early when the peer is being torn down.
bool PtyPeer::Pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, [&] { return stop_; });
}

void PtyPeer::Write(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        // EINTR and EAGAIN retry the write; any other failure drops the remaining bytes.
        if (n <= 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}
