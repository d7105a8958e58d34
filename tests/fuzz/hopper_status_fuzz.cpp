// The hopper's three test registers, from the first three input bytes
// (missing ones are 0).

#include "cctalk/events.h"
#include "fuzz_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tellaro;
    const fuzz::Bytes input = fuzz::ExactCopy(data, size);
    Cct cct;
    DeviceRecord dev;
    fuzz::Sinks sinks;
    sinks.Bind(cct, dev);
    for (std::size_t k = 0; k < 3 && k < input.size(); ++k) dev.statusBytes[k] = input[k];
    ProcessHopperStatus(dev);
    return 0;
}
