// The commands whose bytes the packet log and the link trace never write in
// the clear, against the list of the system's documents: a PIN entry (218),
// a new PIN (219), the DES key switch (110) and the BNV code switch (137)
// send a PIN or a key; encryption support (111), the cipher key request
// (160) and the note recycler's cipher request (header 23, known by its
// name) get keys back. Every header is tried, so a command dropped from the
// table, or one added to it, fails here.
#include <gtest/gtest.h>

#include <set>

#include "wire/masked_packets.h"

namespace tellaro {
namespace {

TEST(MaskedPackets, EveryHeaderAgainstTheDocumentsList) {
    const std::set<int> sentSecret = {218, 219, 110, 137};
    const std::set<int> replySecret = {111, 160};
    for (int h = 0; h < 256; ++h) {
        const auto header = static_cast<uint8_t>(h);
        EXPECT_EQ(masked::MasksSentData(header), sentSecret.count(h) == 1) << h;
        EXPECT_EQ(masked::MasksReply(header, "cc_SIMPLE_POLL"), replySecret.count(h) == 1) << h;
        EXPECT_TRUE(masked::MasksReply(header, "cc_CC4_REQUEST_CIPHER")) << h;
    }
    // Header 23 is the float command too: its reply carries no key.
    EXPECT_FALSE(masked::MasksReply(23, "cc_FLOAT_AMOUNT"));
    EXPECT_FALSE(masked::MasksReply(23, ""));
}

} // namespace
} // namespace tellaro
