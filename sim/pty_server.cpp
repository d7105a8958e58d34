/*
 * Serves a simulated bus over a pseudo-terminal that a host program opens at slavePath_. Open
 * creates the master, sets the slave to raw 9600 baud and makes a wake pipe. Start runs Serve on a
 * thread, and Stop writes to the pipe, joins the thread and closes everything. Serve polls the
 * master and the pipe, passes host bytes through a FrameAssembler to bus_.Receive, and queues each
 * answer in a Schedule to be written after its delay. Each finished packet is counted under
 * countMutex_ for threads waiting in WaitForPackets.
 */
#include "pty_server.h"

#include "frame_assembler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace ccsim {

namespace {

using Clock = std::chrono::steady_clock;

// Ten bits a byte at 9600 baud.
constexpr auto kByteTime = std::chrono::microseconds(1042);

// Reads the flags with getCmd and writes them back with flag added; returns false if either fcntl
// call fails.
bool SetFlag(int fd, int getCmd, int setCmd, int flag)
{
    const int flags = fcntl(fd, getCmd);
    return flags >= 0 && fcntl(fd, setCmd, flags | flag) == 0;
}

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A full line drops what it cannot take, as a wire with nobody listening.
void WriteLine(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        // A write cut short by a signal is retried; any other failure, including a full
        // non-blocking master, gives up on the rest.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

int MsUntil(Clock::time_point due)
{
    // Rounds up so that poll never wakes before the due time: 0.2 ms left gives 1, and a time
    // already passed gives 0, so poll returns at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The answers waiting for their time, in order; equal times keep the order
// in which they were scheduled.
class Schedule {
public:
    explicit Schedule(bool paced) : paced_(paced) {}

    void Add(Clock::time_point due, const std::vector<uint8_t>& bytes)
    {
        if (!paced_) {
            queue_.emplace(due, bytes);
            return;
        }
        // One byte at a time, never two on the wire at once.
        for (uint8_t byte : bytes) {
            // Each byte waits for the later of its due time and the end of the byte before it. Two
            // answers of two bytes, both due at t, leave at t, t+1042 µs, t+2084 µs and t+3126 µs.
            const Clock::time_point at = std::max(due, wireFree_);
            queue_.emplace(at, std::vector<uint8_t>{byte});
            wireFree_ = at + kByteTime;
        }
    }

    // Milliseconds until the next answer is due, -1 when none waits.
    int Timeout() const { return queue_.empty() ? -1 : MsUntil(queue_.begin()->first); }

    void WriteDue(int fd)
    {
        // Several answers can fall due within one wake-up; the multimap's key order writes the
        // earliest first.
        while (!queue_.empty() && queue_.begin()->first <= Clock::now()) {
            WriteLine(fd, queue_.begin()->second);
            queue_.erase(queue_.begin());
        }
    }

private:
    bool paced_;
    Clock::time_point wireFree_{};
    std::multimap<Clock::time_point, std::vector<uint8_t>> queue_;
};

} // namespace

PtyServer::PtyServer(Bus& bus, ServerOptions options) : bus_(bus), options_(options) {}

PtyServer::~PtyServer() { Stop(); }

bool PtyServer::Open(std::string& error)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = Failed("posix_openpt");
        return false;
    }
    char name[128] = {};
    // The non-blocking master keeps reads and writes from stalling the loop. grantpt and unlockpt
    // must succeed before the slave named by ptsname_r can be opened.
    if (!SetFlag(master_, F_GETFD, F_SETFD, FD_CLOEXEC) ||
        !SetFlag(master_, F_GETFL, F_SETFL, O_NONBLOCK) || grantpt(master_) != 0 ||
        unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        error = Failed("pseudo-terminal set-up");
        CloseAll();
        return false;
    }
    slavePath_ = name;
    // The server holds the slave open itself, so the termios settings below are applied before any
    // host attaches.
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

void PtyServer::Start()
{
    if (master_ >= 0 && !thread_.joinable()) {
        thread_ = std::thread([this] { Serve(); });
    }
}

void PtyServer::Stop()
{
    // The wake byte ends Serve's loop; joining before CloseAll keeps the thread from polling
    // closed descriptors.
    if (thread_.joinable()) {
        const uint8_t stop = 1;
        WriteLine(wakeWrite_, std::span(&stop, 1));
        thread_.join();
    }
    CloseAll();
}

std::size_t PtyServer::PacketsReceived() const
{
    std::lock_guard lock(countMutex_);
    return packets_;
}

bool PtyServer::WaitForPackets(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(countMutex_);
    // The predicate form covers spurious wakeups: true at once if enough packets have already
    // arrived, false if the timeout passes first.
    return countChanged_.wait_for(lock, timeout, [&] { return packets_ >= count; });
}

void PtyServer::Serve()
{
    FrameAssembler assembler;
    Schedule schedule(options_.paceReplies);
    // The host's bytes: echoed at once on a single-wire bus, answered at
    // their time once a packet is whole.
    const auto take = [&](std::span<const uint8_t> bytes) {
        const auto now = Clock::now();
        if (bus_.LocalEcho()) {
            WriteLine(master_, bytes);
        }
        // Answers are timed from the arrival of the bytes that completed the packet. The packet is
        // counted only after bus_.Receive returns, so a waiter wakes once the bus has handled it.
        for (const auto& packet : assembler.Push(bytes, now)) {
            for (const Transmission& answer : bus_.Receive(packet)) {
                schedule.Add(now + answer.after, answer.bytes);
            }
            CountPacket();
        }
    };
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // A timeout of -1 blocks until input when no answer waits; an EINTR just goes round again.
        if (poll(fds, 2, schedule.Timeout()) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;  // Stop
        }
        if ((fds[0].revents & POLLIN) != 0) {
            uint8_t buffer[512];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                take(std::span<const uint8_t>(buffer, static_cast<std::size_t>(n)));
            }
        } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return;  // the line is gone
        }
        schedule.WriteDue(master_);
    }
}

void PtyServer::CountPacket()
{
    std::lock_guard lock(countMutex_);
    ++packets_;
    countChanged_.notify_all();
}

void PtyServer::CloseAll()
{
    // Each descriptor is set to -1 once closed, so a second call, such as the destructor's after
    // Stop, closes nothing twice.
    for (int* fd : {&master_, &slave_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

} // namespace ccsim
