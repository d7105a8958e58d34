// The record that every operation of the cipher library takes and returns.
// Its byte layout is the library's interface: every offset is checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct CrcRecord {
    uint8_t result0;     // calcCRC: the CRC's high byte
    uint8_t result1;     // calcCRC: the CRC's low byte
    uint8_t reserved[4]; // sent as zero
    int16_t dataLength;
    uint8_t data[262];
};
#pragma pack(pop)

static_assert(sizeof(CrcRecord) == 270);
static_assert(offsetof(CrcRecord, result0) == 0);
static_assert(offsetof(CrcRecord, result1) == 1);
static_assert(offsetof(CrcRecord, reserved) == 2);
static_assert(offsetof(CrcRecord, dataLength) == 6);
static_assert(offsetof(CrcRecord, data) == 8);
