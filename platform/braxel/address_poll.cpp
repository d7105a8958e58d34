// The broadcast address poll. Each device answers with its address alone,
// 4 ms x its address after the poll, and the bus is quiet again about 1.2 s
// after it; no answer can come after that.
#include "exchange.h"

#include "incoming.h"
#include "trace.h"

#include <algorithm>
#include <string>

namespace braxel {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Past the last address slot (4 x 255 = 1020 ms), with room for a late
// device.
constexpr milliseconds kPollWindow{1200};
// A byte that came late still gets this much quiet time after it for one
// more.
constexpr milliseconds kQuietAfterByte{100};

} // namespace

ExchangeResult AddressPoll(SerialPort& port, std::span<const uint8_t> wire, milliseconds timeout) {
    ExchangeResult result;
    if (!port.DiscardInput() || !port.Write(wire, WriteDeadline(wire.size()))) {
        return result;
    }
    const auto sent = Clock::now();
    const auto deadline = sent + timeout;
    auto lastByte = sent;
    Incoming in(wire);
    std::vector<uint8_t> chunk;
    for (;;) {
        // A line that never goes quiet still ends the poll at its time-out.
        const auto until =
            std::min(deadline, std::max(sent + kPollWindow, lastByte + kQuietAfterByte));
        if (Clock::now() >= until) {
            break;
        }
        chunk.clear();
        const auto status = port.Read(chunk, until);
        if (status == ReadStatus::Failed) {
            result.time = duration_cast<milliseconds>(Clock::now() - sent);
            return result;
        }
        if (status == ReadStatus::Timeout) {
            break;
        }
        lastByte = Clock::now();
        in.Add(chunk);
    }
    in.GiveUpEcho();
    // A damaged line may echo only the start of the poll: those bytes are no
    // answers (no device has address 0, the poll's first byte).
    auto heard = in.Reply();
    heard = heard.subspan(static_cast<std::size_t>(
        std::mismatch(heard.begin(), heard.end(), wire.begin(), wire.end()).first - heard.begin()));
    result.reply.data = PollAddresses(heard);
    result.replied = !result.reply.data.empty();
    result.reply.dest = kHostAddress;
    // The wire copy keeps every answer as heard, an address heard twice
    // included, so that the caller can tell two devices at one address.
    result.wire.assign(heard.begin(), heard.end());
    result.time = duration_cast<milliseconds>((result.replied ? lastByte : Clock::now()) - sent);
    if (trace::On()) {
        trace::Bytes("address poll over after " + std::to_string(result.time.count()) +
                         " ms, addresses",
                     result.reply.data);
    }
    return result;
}

} // namespace braxel
