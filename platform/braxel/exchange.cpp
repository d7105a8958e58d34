#include "exchange.h"

#include "incoming.h"
#include "trace.h"

#include <algorithm>
#include <string>

namespace braxel {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

enum class Outcome { Reply, NoReply, PortFailed };

void TraceSkipped(std::span<const uint8_t> frame, std::string_view why) {
    trace::Bytes("frame skipped, " + std::string(why) + ",", frame);
}

std::string Ms(milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

// Lets the rest of whatever the line sends pass, so that it does not meet
// the next attempt: until a silence of the inter-byte gap, or `until`.
Outcome Drain(SerialPort& port, Clock::time_point until) {
    std::vector<uint8_t> chunk;
    for (;;) {
        chunk.clear();
        const auto status = port.Read(chunk, std::min(until, Clock::now() + kInterByteGap));
        if (status != ReadStatus::Data) {
            return status == ReadStatus::Failed ? Outcome::PortFailed : Outcome::NoReply;
        }
    }
}

// One attempt's reading: the bytes that came, how far they were scanned,
// and how many of them came before the time-out.
struct Reading {
    Incoming in;
    Clock::time_point deadline;
    Clock::time_point lastByte;
    // When the last byte most likely came: the time it was read, or, for
    // bytes a sleep took as they came at the line's pace, the time the last
    // of them was due. The next sleep counts from here, so that the wake-up
    // delays of one sleep do not add to the next.
    Clock::time_point paced;
    std::size_t from = 0;    // where the scan of the reply bytes goes on
    std::size_t inTime = 0;  // bytes, the echo's too, that came in time
    bool rejected = false;   // a whole frame to the host was not the reply
    bool lineSlowed = false; // a sleep found fewer bytes than due: wait for each

    // Whether the frame at `at` of the reply bytes began before the time-out.
    bool InTime(std::size_t at) const { return in.Received() - in.Reply().size() + at < inTime; }
};

// A sleep for bytes due never lasts longer than this, so that a silence that
// began during a sleep is seen at most this late: the gap that ends a frame
// runs from the last byte seen, and bytes that came during a sleep are seen
// when it ends.
constexpr auto kLongestSleep = kInterByteGap / 4;

// How many bytes the frame that is arriving still needs at least: the rest
// of the echo; of a reply the rest of its announced length once its length
// byte is in, before that the rest of the shortest frame.
std::size_t BytesDue(const Reading& r, std::span<const uint8_t> reply) {
    if (r.in.EchoArriving()) {
        return r.in.EchoBytesDue();
    }
    if (r.from >= reply.size()) {
        return 0;
    }
    const std::size_t have = reply.size() - r.from;
    const std::size_t length =
        have >= 2 ? reply[r.from + 1] + kPacketOverhead : std::size_t{kPacketOverhead};
    return length > have ? length - have : 0;
}

// Waits for more of the line. Bytes known to be due come at the line's pace:
// sleep for their wire time (or the longest sleep) and take them together,
// one wake-up instead of one a byte. The sleep ends a quarter of a byte
// early, so that the wake-up's own delay does not hold up the exchange; when
// it finds fewer bytes than the line carries in that time (the last one
// still on its way, or the line slowed or stopped), the next wait is for the
// next byte, until `until`. `waited` is set to the end of the wait.
ReadStatus WaitForBytes(SerialPort& port, Reading& r, std::size_t due, Clock::time_point until,
                        std::vector<uint8_t>& chunk, Clock::time_point& waited) {
    const auto byteTime = port.ByteTime();
    if (due > 0 && !r.lineSlowed && byteTime > Clock::duration::zero()) {
        const auto early = byteTime / 4;
        waited = std::min({r.paced + byteTime * static_cast<Clock::rep>(due) - early,
                           Clock::now() + duration_cast<Clock::duration>(kLongestSleep), until});
        // The bytes the line carries at its pace until then.
        const Clock::rep expected =
            std::min(static_cast<Clock::rep>(due), (waited + early - r.paced) / byteTime);
        const ReadStatus status = port.ReadAt(chunk, waited);
        const Clock::rep extra = static_cast<Clock::rep>(chunk.size()) - expected;
        r.lineSlowed = status != ReadStatus::Data || extra < 0;
        if (status == ReadStatus::Data) {
            r.paced = r.lineSlowed
                          ? Clock::now()
                          : std::min(r.paced + byteTime * (expected + extra), Clock::now());
        }
        if (status != ReadStatus::Timeout || Clock::now() >= until) {
            return status;
        }
    }
    waited = until;
    const ReadStatus status = port.Read(chunk, until);
    r.paced = Clock::now();
    r.lineSlowed = r.lineSlowed && status != ReadStatus::Data;
    return status;
}

// The time-out runs until a reply's first byte; from then on its bytes are
// read while they come within the inter-byte gap, so a long reply that began
// in time is never cut at the time-out. Stray bytes before the reply are
// skipped. A silence inside a frame ends it, and the wait for the reply goes
// on while the time-out lasts; a silence after a whole frame that was not
// the reply (the device's reply, damaged) ends the attempt.
Outcome ReadReply(SerialPort& port, Reading& r, const ReplyRule& rule, ExchangeResult& result) {
    std::vector<uint8_t> chunk;
    bool ended = false;
    for (;;) {
        const auto reply = r.in.Reply();
        const ReplyScan scan = FindReply(reply, rule, ended, r.from);
        r.rejected = r.rejected || scan.rejected;
        if (scan.found != ReplyScan::Found::None) {
            if (!r.InTime(scan.start)) {
                if (trace::On()) TraceSkipped(reply.subspan(scan.start, scan.length), "late");
                return Drain(port, Clock::now() + kInterByteGap); // a late reply
            }
            if (scan.found == ReplyScan::Found::Busy) {
                if (trace::On()) TraceSkipped(reply.subspan(scan.start, scan.length), "BUSY");
                return Drain(port, r.deadline);
            }
            result.replied = true;
            result.reply = scan.packet;
            const auto frame = reply.subspan(scan.start, scan.length);
            result.wire.assign(frame.begin(), frame.end());
            return Outcome::Reply;
        }
        if (ended && r.rejected) {
            if (trace::On()) trace::Line("no reply: only frames that were skipped");
            return Outcome::NoReply;
        }
        r.from = ended ? reply.size() : scan.resume;
        ended = false;
        // A frame to the host (or the echo) has begun and is not complete.
        const bool arriving = r.from < reply.size() || r.in.EchoArriving();
        if (Clock::now() >= r.deadline && !(arriving && r.InTime(r.from))) {
            if (trace::On()) trace::Line("time-out: no reply");
            return Outcome::NoReply;
        }
        const bool watchGap = arriving || r.rejected;
        const auto until = watchGap ? r.lastByte + kInterByteGap : r.deadline;
        const std::size_t due = arriving ? BytesDue(r, reply) : 0;
        chunk.clear();
        Clock::time_point waited;
        switch (WaitForBytes(port, r, due, until, chunk, waited)) {
        case ReadStatus::Failed: return Outcome::PortFailed;
        case ReadStatus::Timeout:
            if (!watchGap) {
                if (trace::On()) trace::Line("time-out: no reply");
                return Outcome::NoReply; // the time-out
            }
            r.in.GiveUpEcho();
            ended = true;
            break;
        case ReadStatus::Data:
            r.lastByte = Clock::now();
            r.in.Add(chunk);
            // Bytes a wait that ended before the time-out brought are in
            // time, even when this thread woke to them late.
            if (waited <= r.deadline || r.lastByte < r.deadline) {
                r.inTime = r.in.Received();
            }
            break;
        }
    }
}

Outcome Attempt(SerialPort& port, std::span<const uint8_t> wire, const ReplyRule& rule,
                milliseconds timeout, ExchangeResult& result) {
    if (!port.DiscardInput() || !port.Write(wire, WriteDeadline(wire.size()))) {
        return Outcome::PortFailed;
    }
    const auto sent = Clock::now();
    Reading reading{Incoming(wire), sent + timeout, sent, sent};
    const Outcome outcome = ReadReply(port, reading, rule, result);
    result.time = duration_cast<milliseconds>(
        (outcome == Outcome::Reply ? reading.lastByte : Clock::now()) - sent);
    return outcome;
}

} // namespace

ExchangeResult Exchange(SerialPort& port, std::span<const uint8_t> wire, const ReplyRule& given,
                        int attempts, milliseconds timeout) {
    ExchangeResult result;
    ReplyRule rule = given;
    if (trace::On()) rule.skipped = TraceSkipped;
    const int tries = std::max(attempts, 1);
    for (int i = 0; i < tries; ++i) {
        if (trace::On()) {
            trace::Line(
                (i == 0 ? "attempt 1 of " : "retry: attempt " + std::to_string(i + 1) + " of ") +
                std::to_string(tries) + ", time-out " + Ms(timeout));
        }
        const Outcome outcome = Attempt(port, wire, rule, timeout, result);
        if (outcome != Outcome::NoReply) {
            if (trace::On()) {
                trace::Line(outcome == Outcome::Reply ? "reply after " + Ms(result.time)
                                                      : std::string("the port failed"));
            }
            break;
        }
    }
    return result;
}

} // namespace braxel
