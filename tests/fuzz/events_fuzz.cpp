// The buffered event decoders on any reply: byte 0 of the input is the last
// event counter seen, the rest is the reply. Built once per decoder
// (EVENTS_DECODER). Each reply is decoded twice, with different stale bytes
// after it in the receive buffer: what is shown must not depend on them.

#include "cctalk/events.h"
#include "fuzz_rig.h"

namespace tellaro::fuzz {
namespace {

std::string Decode(const Bytes& input, uint8_t stale) {
    test::Bench b;
    DeviceRecord dev;
    Sinks sinks;
    sinks.Bind(b.cct, dev);
    for (std::size_t k = 0; k < dev.channelValues.size(); ++k)
        dev.channelValues[k] = 25.0 * static_cast<double>(k + 1);
    dev.lastEventCounter = input.empty() ? 0 : input[0];
    const Bytes reply = ReplySized(input, 1);
    std::fill(std::begin(dev.cmd.rxData), std::end(dev.cmd.rxData), stale);
    std::copy(reply.begin(), reply.end(), dev.cmd.rxData);
    dev.cmd.rxLength = static_cast<uint8_t>(reply.size());

    EVENTS_DECODER(b.cct, dev);

    return sinks.Shown() + "|" + std::to_string(b.cct.CreditTotal) + "|" +
           std::to_string(dev.lastEventCounter) + std::to_string(dev.stackRequest) +
           std::to_string(dev.reenableRequest);
}

} // namespace
} // namespace tellaro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tellaro::fuzz;
    const Bytes input = ExactCopy(data, size);
    if (Decode(input, 0x00) != Decode(input, 0xA5)) __builtin_trap(); // a stale byte was read
    return 0;
}
