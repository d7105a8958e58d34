// The link library's reading of a reply: the line's bytes, split into reads
// as the input says, through the echo, the search for the reply among stray
// bytes, the framing, BNV and the reply rule. However the bytes are split, the
// same frame and the same verdict come out, and a reply found, framed again,
// gives back the very bytes heard.
//
// Input: flags (bit 0 CRC, bit 1 BNV, bit 2 the line echoes), the device's
// address, six BNV digits, the number of reads and their sizes, then the
// bytes on the line.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "framing.h"
#include "incoming.h"
#include "reply.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Require(bool condition) {
    if (!condition) std::abort();
}

struct Input {
    const Bytes& bytes;
    std::size_t at = 0;
    uint8_t Next() { return at < bytes.size() ? bytes[at++] : 0; }
    Bytes Rest() const {
        return at < bytes.size()
                   ? Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end())
                   : Bytes{};
    }
};

struct Verdict {
    braxel::ReplyScan::Found found = braxel::ReplyScan::Found::None;
    Bytes frame;
    braxel::Packet packet;
    bool operator==(const Verdict& o) const {
        return found == o.found && frame == o.frame && packet.header == o.packet.header &&
               packet.data == o.packet.data;
    }
};

// What the reader finds in the line's bytes, fed in reads and scanned after
// each read from where the scan before stopped; at the end the line goes
// quiet.
Verdict ReadInChunks(std::span<const uint8_t> sent, const Bytes& line,
                     const std::vector<std::size_t>& reads, const braxel::ReplyRule& rule) {
    braxel::Incoming in(sent);
    std::size_t at = 0;
    std::size_t from = 0;
    bool ended = false;
    for (std::size_t k = 0;; ++k) {
        const auto reply = in.Reply();
        const auto scan = braxel::FindReply(reply, rule, ended, from);
        Require(scan.resume <= reply.size() && scan.resume >= from);
        if (scan.found != braxel::ReplyScan::Found::None) {
            Require(scan.start >= from && scan.start + scan.length <= reply.size());
            const auto frame = reply.subspan(scan.start, scan.length);
            return {scan.found, Bytes(frame.begin(), frame.end()), scan.packet};
        }
        if (ended) return {};
        from = scan.resume;
        if (at == line.size()) {
            in.GiveUpEcho(); // the silence ends the wait for an echo, too
            ended = true;
            continue;
        }
        const std::size_t n = k < reads.size() ? reads[k] : line.size() - at;
        const std::size_t take = std::min(n, line.size() - at);
        in.Add(std::span(line).subspan(at, take));
        at += take;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size); // exact size: a read past it is caught
    Input input{bytes};
    const uint8_t flags = input.Next();
    const auto mode = (flags & 1) ? braxel::ChecksumMode::Crc16 : braxel::ChecksumMode::Simple;
    const uint8_t device = input.Next();
    uint8_t key[6];
    for (uint8_t& digit : key) digit = input.Next() & 0x0F;
    std::vector<std::size_t> reads(input.Next() % 16);
    for (std::size_t& n : reads) n = 1 + input.Next() % 32;
    const Bytes heard = input.Rest();

    // What the host sent, heard first when the line echoes.
    const uint8_t poll[] = {254};
    Bytes sent = braxel::BuildPacket(device, braxel::kHostAddress, poll, mode);
    if (flags & 2) braxel::BnvEncrypt(sent, key);
    Bytes line = (flags & 4) ? sent : Bytes{};
    line.insert(line.end(), heard.begin(), heard.end());

    braxel::ReplyRule rule;
    rule.mode = mode;
    rule.device = device;
    rule.bnvKey = (flags & 2) ? key : nullptr;
    const Verdict whole = ReadInChunks(sent, line, {}, rule);
    const Verdict split = ReadInChunks(sent, line, reads, rule);
    const Verdict bytewise =
        ReadInChunks(sent, line, std::vector<std::size_t>(line.size(), 1), rule);
    Require(whole == split && whole == bytewise);

    if (whole.found != braxel::ReplyScan::Found::None) {
        const auto& reply = whole.packet;
        Require(reply.dest == braxel::kHostAddress);
        Require(whole.found == braxel::ReplyScan::Found::Busy
                    ? reply.header == braxel::kHeaderBusy
                    : reply.header == braxel::kHeaderReply || reply.header == braxel::kHeaderNak);
        Bytes headerAndData{reply.header};
        headerAndData.insert(headerAndData.end(), reply.data.begin(), reply.data.end());
        Bytes again = braxel::BuildPacket(reply.dest, reply.source, headerAndData, mode);
        if (rule.bnvKey) braxel::BnvEncrypt(again, key);
        Require(again == whole.frame);
    }

    // BNV undoes itself on any bytes.
    Bytes scrambled = heard;
    braxel::BnvEncrypt(scrambled, key);
    braxel::BnvDecrypt(scrambled, key);
    Require(scrambled == heard);

    // Framing at any offset keeps within the bytes it was given.
    braxel::Packet packet;
    std::size_t consumed = 0;
    const auto status = braxel::ParsePacket(heard, mode, packet, consumed);
    Require(consumed <= heard.size());
    if (status == braxel::ParseStatus::Complete) Require(packet.data.size() == heard[1]);
    return 0;
}
