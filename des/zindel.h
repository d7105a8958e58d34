// Zindel: single-block DES (FIPS 46-3) over a record that the caller owns.
// The library keeps no state of its own; calls on different records may run
// at the same time, calls on one record must not overlap.
#pragma once

#include <cstdint>

#include "wire/des_record.h"

extern "C" {
// Builds the key schedule from keyBytes: *direction 0 enciphers, any other
// value deciphers. Touches nothing but keySchedule. Returns 1.
uint8_t desKeyGen(DesCipherRecord* record, const int32_t* direction);
// Transforms dataBlock in place with the schedule of the last desKeyGen. Returns 1.
uint8_t desEnc(DesCipherRecord* record);

using DesKeyGenFn = uint8_t (*)(DesCipherRecord*, const int32_t*);
using DesEncFn = uint8_t (*)(DesCipherRecord*);
}
