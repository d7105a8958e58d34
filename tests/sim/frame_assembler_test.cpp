/*
 * Checks that the frame assembler cuts a byte stream into packets using the length byte at index
 * 1, where a packet is that value plus five bytes long. It also checks that a packet begun in one
 * push is carried into later timestamped pushes, and that a partial packet is dropped when the gap
 * before the next push exceeds kMaxGap.
 */
#include "sim/line/frame_assembler.h"

#include <gtest/gtest.h>

namespace {

using ccsim::FrameAssembler;
using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

TEST(FrameAssembler, CutsPacketsByTheirLengthByte) {
    FrameAssembler assembler;
    const auto t = FrameAssembler::Clock::now();
    // Two packets in one read, then one split over three reads.
    EXPECT_EQ(assembler.Push(Bytes{2, 0, 1, 254, 255, 2, 2, 1, 231, 255, 255, 22}, t),
              (std::vector<Bytes>{{2, 0, 1, 254, 255}, {2, 2, 1, 231, 255, 255, 22}}));
    EXPECT_TRUE(assembler.Push(Bytes{2}, t).empty());
    EXPECT_TRUE(assembler.Push(Bytes{0, 1, 245}, t + milliseconds(10)).empty());
    // Byte 8 completes {2, 0, 1, 245, 8}, and the 40 after it is kept as the first byte of the
    // next packet; the 10 ms steps stay within kMaxGap, so the pieces join.
    EXPECT_EQ(assembler.Push(Bytes{8, 40}, t + milliseconds(20)),
              (std::vector<Bytes>{{2, 0, 1, 245, 8}}));
    EXPECT_EQ(assembler.Push(Bytes{0, 1, 254, 217}, t + milliseconds(30)),
              (std::vector<Bytes>{{40, 0, 1, 254, 217}}));
}

TEST(FrameAssembler, LongPauseAbandonsThePacketBegun) {
    FrameAssembler assembler;
    const auto t = FrameAssembler::Clock::now();
    EXPECT_TRUE(assembler.Push(Bytes{2, 5, 1}, t).empty());
    // One millisecond past kMaxGap: the three bytes held are dropped, and the new read parses
    // alone.
    const auto late = t + FrameAssembler::kMaxGap + milliseconds(1);
    EXPECT_EQ(assembler.Push(Bytes{2, 0, 1, 254, 255}, late),
              (std::vector<Bytes>{{2, 0, 1, 254, 255}}));
}

} // namespace
