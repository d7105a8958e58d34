#include "pty_server.h"

#include "frame_assembler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace ccsim {

namespace {

using Clock = std::chrono::steady_clock;

// Ten bits a byte at 9600 baud.
constexpr auto kByteTime = std::chrono::microseconds(1042);

// A byte written this much after its time may follow the byte before it by
// more than the gap a frame allows: the host rightly ends the frame there.
constexpr auto kLateWrite = FrameAssembler::kMaxGap - kByteTime;

bool SetFlag(int fd, int getCmd, int setCmd, int flag) {
    const int flags = fcntl(fd, getCmd);
    return flags >= 0 && fcntl(fd, setCmd, flags | flag) == 0;
}

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A full line drops what it cannot take, as a wire with nobody listening.
void WriteLine(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

// What goes on the line, waiting for its time, in order; equal times keep
// the order in which it was scheduled.
class Schedule {
public:
    explicit Schedule(bool paced) : paced_(paced) {}

    // When a device has heard the whole of `n` bytes the host wrote `now`:
    // at once, or on a paced line when the last of them has crossed the wire.
    Clock::time_point Heard(std::size_t n, Clock::time_point now) {
        if (!paced_) {
            return now;
        }
        heardUntil_ = std::max(now, heardUntil_) + kByteTime * static_cast<int>(n);
        return heardUntil_;
    }

    void Add(Clock::time_point due, std::span<const uint8_t> bytes) {
        if (!paced_) {
            queue_.emplace(due, std::vector<uint8_t>(bytes.begin(), bytes.end()));
            return;
        }
        // One byte at a time, each arriving when its ten bits have crossed,
        // never two on the wire at once.
        for (uint8_t byte : bytes) {
            const Clock::time_point at = std::max(due, wireFree_) + kByteTime;
            queue_.emplace(at, std::vector<uint8_t>{byte});
            wireFree_ = at;
        }
    }

    // The wait for the next write, for ppoll; null when nothing waits.
    const timespec* Timeout() {
        if (queue_.empty()) {
            return nullptr;
        }
        const auto left = std::max(queue_.begin()->first - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout_ = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        return &timeout_;
    }

    // Writes what is due; returns how many of the writes went out late
    // enough to break the line's timing.
    std::size_t WriteDue(int fd) {
        std::size_t late = 0;
        while (!queue_.empty() && queue_.begin()->first <= Clock::now()) {
            if (Clock::now() - queue_.begin()->first > kLateWrite) {
                ++late;
            }
            WriteLine(fd, queue_.begin()->second);
            queue_.erase(queue_.begin());
        }
        return late;
    }

private:
    bool paced_;
    Clock::time_point wireFree_{};
    Clock::time_point heardUntil_{};
    timespec timeout_{};
    std::multimap<Clock::time_point, std::vector<uint8_t>> queue_;
};

} // namespace

PtyServer::PtyServer(Bus& bus, ServerOptions options) : bus_(bus), options_(options) {}

PtyServer::~PtyServer() { Stop(); }

bool PtyServer::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = Failed("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (!SetFlag(master_, F_GETFD, F_SETFD, FD_CLOEXEC) ||
        !SetFlag(master_, F_GETFL, F_SETFL, O_NONBLOCK) || grantpt(master_) != 0 ||
        unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error = Failed("pseudo-terminal set-up");
        CloseAll();
        return false;
    }
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        error = Failed(name);
        CloseAll();
        return false;
    }
    // Raw, so that no byte of a packet is taken for a control character.
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    int wake[2];
    if (tcsetattr(slave_, TCSANOW, &tio) != 0 || pipe(wake) != 0) {
        error = Failed(name);
        CloseAll();
        return false;
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    SetFlag(wakeRead_, F_GETFD, F_SETFD, FD_CLOEXEC);
    SetFlag(wakeWrite_, F_GETFD, F_SETFD, FD_CLOEXEC);
    return true;
}

void PtyServer::Start() {
    if (master_ >= 0 && !thread_.joinable()) {
        thread_ = std::thread([this] { Serve(); });
    }
}

void PtyServer::Stop() {
    if (thread_.joinable()) {
        const uint8_t stop = 1;
        WriteLine(wakeWrite_, std::span(&stop, 1));
        thread_.join();
    }
    CloseAll();
}

std::size_t PtyServer::PacketsReceived() const {
    std::lock_guard lock(countMutex_);
    return packets_;
}

bool PtyServer::WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(countMutex_);
    return countChanged_.wait_for(lock, timeout, [&] { return packets_ >= count; });
}

void PtyServer::Serve() {
    // The kernel lets a thread's timed waits run late by its timer slack (50
    // us by default) to batch wake-ups; each paced byte and each delayed
    // answer would leave that much after its time. The least slack there is
    // keeps them on time.
    prctl(PR_SET_TIMERSLACK, 1UL);
    FrameAssembler assembler;
    Schedule schedule(options_.paceLine);
    // The host's bytes: echoed on a single-wire bus as they cross it,
    // answered at their time once a packet is whole and heard.
    const auto take = [&](std::span<const uint8_t> bytes) {
        const auto now = Clock::now();
        const auto heard = schedule.Heard(bytes.size(), now);
        if (bus_.LocalEcho()) {
            schedule.Add(now, bytes);
        }
        for (const auto& packet : assembler.Push(bytes, now)) {
            for (const Transmission& answer : bus_.Receive(packet)) {
                schedule.Add(heard + answer.after, answer.bytes);
            }
            CountPacket(packet);
        }
        CountLateWrites(schedule.WriteDue(master_));
    };
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (ppoll(fds, 2, schedule.Timeout(), nullptr) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return; // Stop
        }
        if ((fds[0].revents & POLLIN) != 0) {
            uint8_t buffer[512];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                take(std::span<const uint8_t>(buffer, static_cast<std::size_t>(n)));
            }
        } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return; // the line is gone
        }
        CountLateWrites(schedule.WriteDue(master_));
    }
}

std::size_t PtyServer::PacketsReceived(uint8_t dest, uint8_t header) const {
    std::lock_guard lock(countMutex_);
    const auto it = byHeader_.find({dest, header});
    return it == byHeader_.end() ? 0 : it->second;
}

void PtyServer::CountPacket(std::span<const uint8_t> packet) {
    std::lock_guard lock(countMutex_);
    ++packets_;
    if (packet.size() > 3) ++byHeader_[{packet[0], packet[3]}];
    countChanged_.notify_all();
}

std::size_t PtyServer::LateWrites() const {
    std::lock_guard lock(countMutex_);
    return lateWrites_;
}

void PtyServer::CountLateWrites(std::size_t late) {
    if (late > 0) {
        std::lock_guard lock(countMutex_);
        lateWrites_ += late;
    }
}

void PtyServer::CloseAll() {
    for (int* fd : {&master_, &slave_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

} // namespace ccsim
