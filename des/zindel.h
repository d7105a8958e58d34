// Zindel: single-block DES (FIPS 46-3) over a record that the caller owns.
// The library keeps no state of its own; calls on different records may run
// at the same time, calls on one record must not overlap.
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

extern "C" {
// Builds the key schedule from keyBytes: *direction 0 enciphers, any other
// value deciphers. Touches nothing but keySchedule. Returns 1.
uint8_t desKeyGen(DesCipherRecord* record, const int32_t* direction);
// Transforms dataBlock in place with the schedule of the last desKeyGen. Returns 1.
uint8_t desEnc(DesCipherRecord* record);

using DesKeyGenFn = uint8_t (*)(DesCipherRecord*, const int32_t*);
using DesEncFn = uint8_t (*)(DesCipherRecord*);
}
