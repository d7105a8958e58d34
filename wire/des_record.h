// The record that the DES library transforms in place. Its byte layout is the
// library's interface: every offset is checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DesCipherRecord {
    uint8_t keySchedule[128]; // sixteen round keys, round 1 first; opaque to callers
    uint8_t keyBytes[8];      // byte 0 = key bits 1..8, most significant bit first
    uint8_t dataBlock[8];     // the block, transformed in place by desEnc
};
#pragma pack(pop)

static_assert(sizeof(DesCipherRecord) == 144);
static_assert(offsetof(DesCipherRecord, keySchedule) == 0);
static_assert(offsetof(DesCipherRecord, keyBytes) == 128);
static_assert(offsetof(DesCipherRecord, dataBlock) == 136);
