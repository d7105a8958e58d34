// One poll of a CC4 bill validator with DES-protected status: the input is
// the reply to both requests (the bill events and the status), through the
// fake link. A status reply shorter than one enciphered block pair never
// passes, and a status that does not pass leaves the note payout window alone.

#include "cctalk/polling.h"
#include "fuzz_rig.h"
#include "tests/cctalk/real_ciphers.h"

namespace {

class CountingWindow : public tellaro::NotePayoutDisplay {
public:
    int updates = 0;
    bool Serves(const tellaro::DeviceRecord&) const override { return true; }
    void SetEventStatus(int, std::string_view) override { ++updates; }
    void CC4UpdateBillCounters() override { ++updates; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace tellaro;
    const fuzz::Bytes input = fuzz::ExactCopy(data, size);
    const fuzz::Bytes reply = fuzz::ReplySized(input);
    test::Bench b;
    test::ZindelDesLibrary des;
    test::FennickCipherLibrary ciphers;
    b.cct.env.des = &des;
    b.cct.env.ciphers = &ciphers;
    auto window = std::make_shared<CountingWindow>();
    b.cct.NotePayoutWindow = window;
    b.link.responder = [&](const test::SentPacket&) { return test::DataReply(reply); };

    DeviceRecord dev;
    dev.kind = "Bill Validator";
    dev.interfaceCode = "CC4";
    dev.cmd.desEnabled = 1;
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    std::copy(std::begin(key), std::end(key), dev.cmd.desKey);
    fuzz::Sinks sinks;
    sinks.Bind(b.cct, dev);

    const bool passed = PollDevice(b.cct, dev);
    if (passed && reply.size() < 16) __builtin_trap();
    if (!passed && window->updates != 0) __builtin_trap();
    return 0;
}
