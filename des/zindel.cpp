// The two exports of libzindel.so. Everything else in the library is hidden;
// the pragma gives the declarations of zindel.h default visibility.
#pragma GCC visibility push(default)
#include "zindel.h"
#pragma GCC visibility pop

#include "des_core.h"

uint8_t desKeyGen(DesCipherRecord* record, const int32_t* direction) {
    zindel::desBuildSchedule(record->keyBytes, *direction != 0, record->keySchedule);
    return 1;
}

uint8_t desEnc(DesCipherRecord* record) {
    zindel::desCryptBlock(record->keySchedule, record->dataBlock);
    return 1;
}
