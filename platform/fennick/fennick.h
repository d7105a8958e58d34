// Fennick: the ccTalk cipher operations. Each takes the address of one
// CrcRecord and returns a whole record by value.
#pragma once

#include <cstdint>

#include "wire/crc_record.h"

extern "C" {
CrcRecord calcCRC(const CrcRecord* input);
CrcRecord EncryptHopperData(const CrcRecord* input);
CrcRecord EncryptHopperData1_2(const CrcRecord* input);
CrcRecord EncryptCC4Data(const CrcRecord* input);

using CrcRecordFn = CrcRecord (*)(const CrcRecord*);
}
