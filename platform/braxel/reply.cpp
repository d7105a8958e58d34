#include "reply.h"

#include <string>
#include <vector>

namespace braxel {

namespace {

using Found = ReplyScan::Found;

// Why a whole frame to the host is not the reply, in words for the trace.
std::string WhyNot(const ParseStatus status, const ReplyRule& rule, const Packet& packet) {
    if (status != ParseStatus::Complete) {
        return rule.mode == ChecksumMode::Crc16 ? "bad CRC" : "bad checksum";
    }
    if (rule.mode == ChecksumMode::Simple && packet.source != rule.device) {
        return "from another device (source " + std::to_string(packet.source) + ")";
    }
    return "not a reply (header " + std::to_string(packet.header) + ")";
}

// A whole frame: for the host and from the device, its checksum or CRC right
// after decryption; then a reply, a BUSY, or none of the device's.
Found Judge(std::span<const uint8_t> frame, const ReplyRule& rule, Packet& packet) {
    std::vector<uint8_t> plain(frame.begin(), frame.end());
    if (rule.bnvKey != nullptr) {
        BnvDecrypt(plain, rule.bnvKey);
    }
    std::size_t consumed = 0;
    const ParseStatus status = ParsePacket(plain, rule.mode, packet, consumed);
    Found found = Found::None;
    if (status == ParseStatus::Complete && packet.dest == kHostAddress &&
        (rule.mode == ChecksumMode::Simple ? packet.source == rule.device : true)) {
        switch (packet.header) {
        case kHeaderReply:
        case kHeaderNak: found = Found::Reply; break;
        case kHeaderBusy: found = Found::Busy; break;
        default: break;
        }
    }
    if (found == Found::None && rule.skipped != nullptr) {
        rule.skipped(frame, WhyNot(status, rule, packet));
    }
    return found;
}

} // namespace

ReplyScan FindReply(std::span<const uint8_t> bytes, const ReplyRule& rule, bool ended,
                    std::size_t from) {
    ReplyScan scan;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        // The destination and length bytes travel plain, encrypted or not.
        if (bytes[i] != kHostAddress) {
            continue;
        }
        const std::size_t left = bytes.size() - i;
        if (left < 2 || left < bytes[i + 1] + kPacketOverhead) {
            if (ended) {
                if (rule.skipped != nullptr && left >= 2) {
                    rule.skipped(bytes.subspan(i), "cut short: the line went quiet");
                }
                continue;
            }
            scan.resume = i;
            return scan;
        }
        const auto frame = bytes.subspan(i, bytes[i + 1] + kPacketOverhead);
        Packet packet;
        const Found found = Judge(frame, rule, packet);
        if (found == Found::None) {
            scan.rejected = true;
            continue;
        }
        scan.found = found;
        scan.packet = std::move(packet);
        scan.start = i;
        scan.length = frame.size();
        scan.resume = i + frame.size();
        return scan;
    }
    scan.resume = bytes.size();
    return scan;
}

} // namespace braxel
