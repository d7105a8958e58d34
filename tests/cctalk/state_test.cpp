/*
 * Checks that DeviceAt, through both its mutable and its const overload, gives the address of the
 * matching Devices entry for an index inside the table, and nullptr for a negative or too-large
 * index, empty table included.
 */
#include <gtest/gtest.h>

#include "cctalk/state.h"

namespace tellaro::test {
namespace {

TEST(DeviceAtTest, OnlyIndexesInsideTheTableGiveARecord) {
    Cct cct;
    EXPECT_EQ(DeviceAt(cct, 0), nullptr) << "empty table";
    EXPECT_EQ(DeviceAt(cct, -1), nullptr) << "empty table";

    cct.Devices.resize(3);
    const Cct& readOnly = cct;
    struct Row {
        int index;
        const DeviceRecord* expected;
    } rows[] = {
        {-1, nullptr}, {0, &cct.Devices[0]}, {2, &cct.Devices[2]},
        {3, nullptr},  {-32768, nullptr},    {255, nullptr},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(DeviceAt(cct, r.index), r.expected) << r.index;
        EXPECT_EQ(DeviceAt(readOnly, r.index), r.expected) << r.index << " (read only)";
    }
}

} // namespace
} // namespace tellaro::test
