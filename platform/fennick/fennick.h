// Fennick: the ccTalk cipher operations. Each takes the address of one
// CrcRecord and returns a whole record by value.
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

extern "C" {
CrcRecord calcCRC(const CrcRecord* input);
CrcRecord EncryptHopperData(const CrcRecord* input);
CrcRecord EncryptHopperData1_2(const CrcRecord* input);
CrcRecord EncryptCC4Data(const CrcRecord* input);

using CrcRecordFn = CrcRecord (*)(const CrcRecord*);
}
