// The Orvex status list walk on any list, in the currency mode chosen at
// build time (ORVEX_MULTI_CURRENCY). The device is at security level 3, so a
// FLOATED code sends the encrypted status request; every request is answered
// with the input itself. Each input is walked twice, with different stale
// bytes after the list: what the walk shows must not depend on them.

#include "cctalk/orvex_status.h"
#include "fuzz_rig.h"
#include "tests/cctalk/real_ciphers.h"

namespace tellaro::fuzz {
namespace {

std::string Walk(const Bytes& input, uint8_t stale) {
    test::Bench b;
    test::ZindelDesLibrary des;
    test::FennickCipherLibrary ciphers;
    b.cct.env.des = &des;
    b.cct.env.ciphers = &ciphers;
    const Bytes list = ReplySized(input);
    b.link.responder = [&](const test::SentPacket&) { return test::DataReply(list); };

    DeviceRecord dev;
    dev.kind = "ORVEX_PAYOUT";
    dev.multiCurrency = ORVEX_MULTI_CURRENCY != 0;
    dev.securityLevel = 3;
    Sinks sinks;
    sinks.Bind(b.cct, dev);
    dev.statusBytes.fill(stale);
    std::copy(list.begin(), list.end(), dev.statusBytes.begin());
    dev.statusLength = static_cast<uint8_t>(list.size());

    ProcessOrvexStatus(b.cct, dev);

    std::string seen = sinks.Shown();
    for (const test::SentPacket& s : b.link.sent)
        seen += "|" + std::string(s.tx.begin(), s.tx.end());
    for (const test::Message& m : b.op.messages) seen += "|" + m.text;
    seen += std::to_string(dev.refreshLevelsRequest) + std::to_string(dev.reenableRequest) +
            std::to_string(dev.stackRequest) + std::to_string(dev.barcodeState);
    return seen;
}

} // namespace
} // namespace tellaro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tellaro::fuzz;
    const Bytes input = ExactCopy(data, size);
    if (Walk(input, 0x00) != Walk(input, 0xA5)) __builtin_trap(); // a stale byte was read
    return 0;
}
