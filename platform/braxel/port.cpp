#include "port.h"

#include "trace.h"
#include "wire/port_open_reason.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace braxel {

namespace {

constexpr std::array<std::pair<int32_t, speed_t>, 9> kBaudRates = {{
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
}};

bool Configure(int fd, int32_t baudRate) {
    const auto rate = std::find_if(kBaudRates.begin(), kBaudRates.end(),
                                   [baudRate](const auto& r) { return r.first == baudRate; });
    termios tio{};
    if (rate == kBaudRates.end() || tcgetattr(fd, &tio) != 0) {
        return false;
    }
    // Raw: a cooked line would eat bytes such as 0x03 and 0x13.
    cfmakeraw(&tio);
    tio.c_cflag &= static_cast<tcflag_t>(~(CSTOPB | PARENB | CRTSCTS));
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF | IXANY));
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, rate->second) == 0 && cfsetospeed(&tio, rate->second) == 0 &&
           tcsetattr(fd, TCSANOW, &tio) == 0;
}

// An FTDI adapter holds received bytes for its latency timer (16 ms by
// default, longer than a whole poll at 9600 baud). Lowering it needs write
// access to sysfs; without it the port still works, only slower.
void LowerLatencyTimer(const std::string& path) {
    std::error_code ec;
    const auto tty = std::filesystem::canonical(path, ec).filename();
    if (ec) {
        return;
    }
    const auto timer = std::filesystem::path("/sys/class/tty") / tty / "device" / "latency_timer";
    int current = 0;
    if (std::ifstream in(timer); !(in >> current) || current <= 1) {
        return;
    }
    std::ofstream(timer) << 1;
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

} // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& path) {
    Close();
    refusal_ = {};
    const auto refuse = [this, &path](int fd, int osError) {
        if (fd >= 0) {
            ::close(fd);
        }
        refusal_ = {tellaro::ReasonOfOpenError(osError), osError};
        if (trace::On()) trace::Line("open " + path + " refused: " + std::strerror(osError));
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return refuse(-1, errno);
    }
    // TIOCEXCL keeps other openers out; the lock also keeps out processes
    // that could override it but honour locks.
    if (!isatty(fd)) {
        return refuse(fd, ENOTTY);
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        return refuse(fd, errno);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int osError = errno;
        ioctl(fd, TIOCNXCL);
        return refuse(fd, osError);
    }
    if (!Configure(fd, kDefaultBaudRate)) {
        // A terminal that takes no line settings is no serial port.
        const int osError = errno == EINVAL ? ENOTTY : errno;
        ioctl(fd, TIOCNXCL);
        return refuse(fd, osError);
    }
    fd_ = fd;
    path_ = path;
    baudRate_ = kDefaultBaudRate;
    LowerLatencyTimer(path);
    if (trace::On())
        trace::Line("open " + path + " at " + std::to_string(kDefaultBaudRate) + " baud");
    return true;
}

void SerialPort::Close() {
    if (fd_ >= 0) {
        // The exclusive mode outlives the descriptor while the line stays
        // open elsewhere (a pseudo-terminal's other side): clear it, or only
        // a privileged process could open the port again.
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
}

bool SerialPort::SetBaudRate(int32_t baudRate) {
    if (fd_ >= 0 && baudRate == baudRate_) {
        return true;
    }
    if (fd_ < 0 || !Configure(fd_, baudRate)) {
        return false;
    }
    baudRate_ = baudRate;
    if (trace::On()) trace::Line("baud rate " + std::to_string(baudRate));
    return true;
}

bool SerialPort::DiscardInput() {
    received_.clear();
    return fd_ >= 0 && tcflush(fd_, TCIFLUSH) == 0;
}

bool SerialPort::Write(std::span<const uint8_t> bytes, Clock::time_point deadline) {
    const bool written = WriteAll(bytes, deadline);
    if (trace::On()) {
        if (written) {
            trace::Bytes("write", bytes, trace::Flow::Sent);
        } else {
            trace::Bytes("write failed", bytes, trace::Flow::Sent);
        }
    }
    return written;
}

bool SerialPort::WriteAll(std::span<const uint8_t> bytes, Clock::time_point deadline) {
    while (fd_ >= 0 && !bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, MillisecondsUntil(deadline)) <= 0 && Clock::now() >= deadline) {
            return false;
        }
    }
    if (fd_ < 0) {
        return false;
    }
    while (tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

ReadStatus SerialPort::Read(std::vector<uint8_t>& into, Clock::time_point deadline) {
    const std::size_t before = into.size();
    const ReadStatus status = ReadSome(into, deadline);
    if (trace::On()) {
        received_.insert(received_.end(), into.begin() + static_cast<std::ptrdiff_t>(before),
                         into.end());
        if (status == ReadStatus::Data) {
            trace::Bytes("read", std::span<const uint8_t>(into).subspan(before));
        } else if (status == ReadStatus::Failed) {
            trace::Line("read failed: the line is gone");
        }
    }
    return status;
}

ReadStatus SerialPort::ReadAt(std::vector<uint8_t>& into, Clock::time_point at) {
    if (at > Clock::now()) {
        // steady_clock is CLOCK_MONOTONIC; an absolute wake-up time is not
        // stretched by a signal that interrupts the sleep.
        const auto since =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
        const timespec wake{static_cast<time_t>(since.count() / 1'000'000'000),
                            static_cast<long>(since.count() % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
    return Read(into, at);
}

Clock::duration SerialPort::ByteTime() const {
    constexpr long long kBitsPerByte = 10;
    return baudRate_ > 0 ? std::chrono::duration_cast<Clock::duration>(
                               std::chrono::nanoseconds(kBitsPerByte * 1'000'000'000 / baudRate_))
                         : Clock::duration::zero();
}

ReadStatus SerialPort::ReadSome(std::vector<uint8_t>& into, Clock::time_point deadline) {
    if (fd_ < 0) {
        return ReadStatus::Failed;
    }
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno != EINTR) {
            return ReadStatus::Failed;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            return ReadStatus::Timeout;
        }
        if (ready <= 0) {
            continue;
        }
        const bool hungUp = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if ((p.revents & POLLIN) == 0) {
            return ReadStatus::Failed; // POLLHUP, POLLERR or POLLNVAL only
        }
        uint8_t buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            return ReadStatus::Data;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The line itself tells a hang-up: POLLHUP, or EIO from the read.
        if (hungUp || (n < 0 && errno != EAGAIN)) {
            return ReadStatus::Failed;
        }
        NoteBytesTaken();
    }
}

// A raw line (VMIN 0) reads 0 bytes when it has none: woken for bytes that
// were gone by the read, another reader of the line took them.
void SerialPort::NoteBytesTaken() {
    ++takenReads_;
    if (trace::On()) {
        trace::Line("read: the bytes the line had were gone, taken by another process that "
                    "has this line open");
    }
}

} // namespace braxel
