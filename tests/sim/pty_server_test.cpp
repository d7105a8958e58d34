// The server's line as a raw client sees it: exact bytes and their timing.
#include "sim/line/pty_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Reads until `count` bytes came or the deadline passed.
Bytes ReadBytes(int fd, std::size_t count, milliseconds within) {
    const auto deadline = Clock::now() + within;
    Bytes got;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        // No more than asked for: what follows is the next read's.
        uint8_t buffer[64];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

class PtyServerLine : public testing::Test {
protected:
    void Serve(ccsim::ServerOptions options) {
        ccsim::DeviceConfig device;
        device.kind = "Coin Acceptor";
        device.address = 2;
        bus_.AddDevice(device);
        server_ = std::make_unique<ccsim::PtyServer>(bus_, options);
        std::string error;
        ASSERT_TRUE(server_->Open(error)) << error;
        server_->Start();
        // The server has made the line raw already.
        fd_ = open(server_->SlavePath().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd_, 0);
    }

    void TearDown() override {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    void Write(const Bytes& bytes) {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    ccsim::Bus bus_;
    std::unique_ptr<ccsim::PtyServer> server_;
    int fd_ = -1;
};

TEST_F(PtyServerLine, EchoComesBeforeTheReply) {
    ASSERT_NO_FATAL_FAILURE(Serve({}));
    const Bytes poll{2, 0, 1, 254, 255};
    const Bytes ack{1, 0, 2, 0, 253};
    Write(poll);
    EXPECT_EQ(ReadBytes(fd_, 5, milliseconds(500)), ack);

    bus_.SetLocalEcho(true);
    Write(poll);
    Bytes both = poll;
    both.insert(both.end(), ack.begin(), ack.end());
    EXPECT_EQ(ReadBytes(fd_, 10, milliseconds(500)), both);
    // A packet split over two writes is still one packet, and 0x03 and 0x13
    // pass untouched, as on a raw line.
    Write({3, 0});
    Write({1, 19, 233});
    EXPECT_EQ(ReadBytes(fd_, 5, milliseconds(500)), Bytes({3, 0, 1, 19, 233}));
    EXPECT_TRUE(server_->WaitForPackets(3, milliseconds(500)));
}

TEST_F(PtyServerLine, APacedLineCarriesEveryByteAtItsWireTime) {
    ASSERT_NO_FATAL_FAILURE(Serve({true}));
    constexpr auto kByte = std::chrono::microseconds(1042);
    // A loaded machine may wake either side late: the reads wait long, the
    // lower bounds below are the test.
    constexpr milliseconds kPatience{5000};
    // The device hears the 5-byte request only when it has crossed, then
    // sends its 18-byte category reply: 23 byte times in all.
    const Bytes request{2, 0, 1, 245, 8};
    auto start = Clock::now();
    Write(request);
    EXPECT_EQ(ReadBytes(fd_, 18, kPatience).size(), 18u);
    EXPECT_GE(Clock::now() - start, 23 * kByte);

    // On a single wire the echo comes back as the request crosses, the
    // reply after it.
    bus_.SetLocalEcho(true);
    start = Clock::now();
    Write(request);
    EXPECT_EQ(ReadBytes(fd_, 5, kPatience), request);
    EXPECT_GE(Clock::now() - start, 5 * kByte);
    EXPECT_EQ(ReadBytes(fd_, 18, kPatience).size(), 18u);
    EXPECT_GE(Clock::now() - start, 23 * kByte);
}

// A server thread held up past a frame's gap (here by a test that holds the
// bus while the next packet waits for it) writes the rest of a paced reply
// late, all at once: the host rightly ends the frame at the gap, and the
// server says that it broke the line's timing. A reply on time says nothing.
TEST_F(PtyServerLine, APacedReplyHeldUpPastTheGapIsCountedLate) {
    ASSERT_NO_FATAL_FAILURE(Serve({true}));
    constexpr milliseconds kPatience{5000};
    const Bytes category{2, 0, 1, 245, 8};
    Write(category);
    EXPECT_EQ(ReadBytes(fd_, 18, kPatience).size(), 18u);
    EXPECT_EQ(server_->LateWrites(), 0u);

    Write(category);
    ASSERT_EQ(ReadBytes(fd_, 2, kPatience).size(), 2u);
    std::promise<void> held;
    std::thread holder([&] {
        bus_.WithModel(2, [&](ccsim::KindModel&) {
            held.set_value();
            std::this_thread::sleep_for(milliseconds(150));
        });
    });
    held.get_future().wait();
    Write({2, 0, 1, 254, 255}); // the server waits for the bus to take it
    holder.join();
    EXPECT_EQ(ReadBytes(fd_, 16 + 5, kPatience).size(), 21u);
    EXPECT_GE(server_->LateWrites(), 1u);
}

} // namespace
