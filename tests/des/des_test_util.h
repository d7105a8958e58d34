// Moving 64-bit values in and out of a DesCipherRecord.
#pragma once

#include "zindel.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace des_test {

inline void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
    }
}

inline uint64_t get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

inline std::string hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
    return text;
}

// One desKeyGen and one desEnc on a fresh record, through the given exports.
inline uint64_t runDes(DesKeyGenFn keyGen, DesEncFn enc, uint64_t key, uint64_t block,
                       int32_t direction) {
    DesCipherRecord record{};
    put64(record.keyBytes, key);
    put64(record.dataBlock, block);
    keyGen(&record, &direction);
    enc(&record);
    return get64(record.dataBlock);
}

inline uint64_t encipher(uint64_t key, uint64_t block) {
    return runDes(desKeyGen, desEnc, key, block, 0);
}
inline uint64_t decipher(uint64_t key, uint64_t block) {
    return runDes(desKeyGen, desEnc, key, block, 1);
}

} // namespace des_test
