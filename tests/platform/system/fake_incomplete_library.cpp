// A library that lacks two of the link library's exports.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int16_t OpenCCTComPort(int32_t) { return 1; }
