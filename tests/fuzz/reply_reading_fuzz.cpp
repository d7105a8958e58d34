// The link library's reading of a reply: the line's bytes, split into reads
// as the input says, through the echo, the framing, BNV and the reply rule.
// However the bytes are split, the same frame and the same verdict come out,
// and an accepted reply framed again gives back the very bytes heard.
//
// Input: flags (bit 0 CRC, bit 1 BNV, bit 2 the line echoes), the device's
// address, six BNV digits, the number of reads and their sizes, then the
// bytes on the line.

#include <cstdlib>
#include <span>
#include <vector>

#include "exchange.h"
#include "framing.h"
#include "incoming.h"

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

// The frame that reading stops at (empty when none completes), fed in reads.
Bytes ReadInChunks(std::span<const uint8_t> sent, const Bytes& line,
                   const std::vector<std::size_t>& reads) {
    braxel::Incoming in(sent);
    std::size_t at = 0;
    for (std::size_t k = 0; at < line.size() && in.Frame().empty(); ++k) {
        const std::size_t n = k < reads.size() ? reads[k] : line.size() - at;
        const std::size_t take = std::min(n, line.size() - at);
        in.Add(std::span(line).subspan(at, take));
        at += take;
    }
    if (in.Frame().empty()) in.GiveUpEcho(); // the time-out ends the wait for an echo
    const auto frame = in.Frame();
    return Bytes(frame.begin(), frame.end());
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

    const Bytes whole = ReadInChunks(sent, line, {});
    const Bytes split = ReadInChunks(sent, line, reads);
    const Bytes bytewise = ReadInChunks(sent, line, std::vector<std::size_t>(line.size(), 1));
    Require(whole == split && whole == bytewise);

    braxel::ReplyRule rule;
    rule.mode = mode;
    rule.device = device;
    rule.bnvKey = (flags & 2) ? key : nullptr;
    const auto reply = braxel::AcceptReply(whole, rule);
    if (reply) {
        Require(reply->dest == braxel::kHostAddress);
        Require(reply->header == braxel::kHeaderReply || reply->header == braxel::kHeaderNak);
        Bytes headerAndData{reply->header};
        headerAndData.insert(headerAndData.end(), reply->data.begin(), reply->data.end());
        Bytes again = braxel::BuildPacket(reply->dest, reply->source, headerAndData, mode);
        if (rule.bnvKey) braxel::BnvEncrypt(again, key);
        Require(again == whole);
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
