/*
 * Builds and decodes the configuration exchanges of a device record: interface selection and
 * listing, the options block in its Kavel, Orvex hopper table and raw 64-byte forms, the recycler
 * counters and the variable MC channel. Options reads send a first byte of 130 and options writes
 * send 131. Every exchange goes through Request, which leaves the reply in dev.cmd for the
 * decoders here or for the caller. Retries, reply timeout and destination are set on dev.cmd just
 * before the Request they are meant for.
 */
#include "config_commands.h"

#include <algorithm>
#include <climits>

#include "command_bytes.h"
#include "conversions.h"
#include "payout.h"
#include "text_format.h"

namespace tellaro {
namespace {

// When reply byte 0 holds this value, GetKavelOptions reads the hopper settings from the reply;
// any other value gives it the built-in defaults.
constexpr uint8_t kStoredKavelBlock = 252;
// Per channel: id 2 bytes, value 4, then state, address and options 1 each, giving 9.
constexpr std::size_t kHopperChannelSize = 9;
// The device name the hopper options exchanges are logged under.
constexpr std::string_view kHopperOptionsLog = "Orvex Hopper Options";
// The interface exchanges and the hopper channel write go to the link library
// alone: no log and no report; the callers judge the reply themselves.
constexpr SendOptions kUnloggedUnreported{.logged = false, .reportsMissingReply = false};

// Bytes past rxLength read as 0, so decoding a short reply never reads beyond what arrived.
uint8_t At(const CctCommand& cmd, std::size_t i) { return i < cmd.rxLength ? cmd.rxData[i] : 0; }

// All reply bytes as one count, least significant first; a count beyond the
// 16-bit field is taken as its largest value.
int16_t ReplyCount(const CctCommand& cmd) {
    uint64_t v = 0;
    for (std::size_t k = 0; k < cmd.rxLength; ++k) {
        if (k >= 2 && cmd.rxData[k] != 0) return INT16_MAX;
        if (k < 2) v |= uint64_t{cmd.rxData[k]} << (8 * k);
    }
    return v > INT16_MAX ? int16_t{INT16_MAX} : static_cast<int16_t>(v);
}

// Sends a single 0 byte. A failed Request returns false with no message of its own; a NAK also
// returns false but first shows a message naming the command.
bool RequestCount(Cct& cct, DeviceRecord& dev, const CommandCode& code) {
    if (!Request(cct, dev, code, {0})) return false;
    if (NakReceived(dev.cmd)) {
        cct.env.op->showMessage("NAK response to " + std::string(code.label),
                                MessageIcon::Exclamation);
        return false;
    }
    return true;
}

} // namespace

std::string EnabledText(bool on) { return on ? "Enabled" : "Disabled"; }
std::string ChecksumText(uint8_t options) {
    return options & kOptionCrcChecksum ? "16 bit" : "8 bit";
}

std::vector<std::string> InterfaceListCodes(const CctCommand& cmd) {
    // Code k sits at 112 - 16k, so k = 7 lands at byte 0; that is why room stops at eight. Bytes
    // are read straight from rxData whatever rxLength is.
    constexpr std::size_t kCountAt = 125, kFirstAt = 112, kSpacing = 16, kRoom = 8;
    const std::size_t n = std::min<std::size_t>(cmd.rxData[kCountAt], kRoom);
    std::vector<std::string> codes;
    for (std::size_t k = 0; k < n; ++k) {
        const auto* at = reinterpret_cast<const char*>(cmd.rxData + kFirstAt - kSpacing * k);
        std::string code(at, 3);
        // A code that repeats is kept only at its first place, so the list may be shorter than the
        // count byte.
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
    return codes;
}

std::string InterfaceName(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"QLP", "eQLP interface"},
        {"CCT", "ccTalk interface"},
        {"CC1", "ccTalk Quorvane hopper emulation"},
        {"CC2", "ccTalk Quorvane Orvex Payout interface"},
        {"CC4", "ccTalk Quorvane Note payout interface"},
        {"CC5", "ccTalk Quorvane Hopper Hi-jack"},
    };
    for (const auto& [c, name] : kNames)
        if (c == code) return std::string(name);
    return "Unknown interface";
}

bool SetInterface(Cct& cct, DeviceRecord& dev, std::string_view code) {
    // Bytes 129 and 13, then up to three characters of the code at bytes 2 to 4. A shorter code
    // leaves the rest 0. A character without a single-byte code goes in as '?'.
    std::array<uint8_t, 5> tx{129, 13, 0, 0, 0};
    CopyStringToBytes(code.substr(0, 3), tx, 2);
    dev.cmd.retries = 1;
    // The result of Request is ignored. The caller judges the reply left in dev.cmd.
    Request(cct, dev, cc::SetInterface, tx, kUnloggedUnreported);
    return true;
}

bool GetInterfaceList(Cct& cct, DeviceRecord& dev) {
    // The reply stays in dev.cmd for InterfaceListCodes to read.
    Request(cct, dev, cc::GetInterface, {129, 14}, kUnloggedUnreported);
    return true;
}

bool GetKavelOptions(Cct& cct, DeviceRecord& dev, KavelOptions& options) {
    if (!Request(cct, dev, cc::GetConfigOptions, {130}, {.deviceName = cc::GetConfigOptions.label}))
        return false;
    // Only the first of the three hoppers is read or changed.
    KavelHopperOptions& h = options.hoppers[0];
    // noteStored comes from byte 1 whether or not the block is a stored one.
    options.noteStored = At(dev.cmd, 1);
    if (At(dev.cmd, 0) == kStoredKavelBlock) {
        // The value is little-endian: bytes 0x10, 0x27 give 10000.
        h.value = At(dev.cmd, 2) | At(dev.cmd, 3) << 8;
        h.address = At(dev.cmd, 4);
        h.options = At(dev.cmd, 5);
    } else {
        h.address = 3;
        h.options = level::Level1;
        h.value = 100;
    }
    // The texts are derived from whichever options byte was chosen, stored or default.
    h.bnvEncryptionText = EnabledText(h.options & kOptionBnvEncryption);
    h.checksumText = ChecksumText(h.options);
    h.desText = EnabledText(h.options & level::Des);
    return true;
}

bool SetKavelOptions(Cct& cct, DeviceRecord& dev, const KavelOptions& options) {
    const KavelHopperOptions& h = options.hoppers[0];
    // Address 0 is the broadcast address: a hopper given it is lost.
    if (h.address == 0) return false;
    // Fields are in the order GetKavelOptions decodes them, offset by the leading 131 and a 0. The
    // remaining bytes of the 33 stay 0.
    std::array<uint8_t, 33> tx{131,
                               0,
                               options.noteStored,
                               static_cast<uint8_t>(h.value & 0xFF),
                               static_cast<uint8_t>((h.value >> 8) & 0xFF),
                               h.address,
                               h.options};
    return Request(cct, dev, cc::SetConfigOptions, tx, {.deviceName = kHopperOptionsLog});
}

bool GetOrvexHopperOptions(Cct& cct, DeviceRecord& dev, HopperConfig& config) {
    // These settings are placed on dev.cmd before the request they govern.
    dev.cmd.retries = 3;
    dev.cmd.replyTimeoutMs = 500;
    if (!Request(cct, dev, cc::GetConfigOptions, {130}, {.deviceName = kHopperOptionsLog}))
        return false;
    // Only the whole channel records the reply holds.
    const std::size_t whole =
        dev.cmd.rxLength > 0 ? (dev.cmd.rxLength - 1u) / kHopperChannelSize : 0;
    // The count byte is capped by the whole records present. With rxLength 20, (20 - 1) / 9 = 2,
    // so a count of 5 still yields 2 channels.
    const std::size_t n = std::min<std::size_t>(At(dev.cmd, 0), whole);
    config.channelCount = static_cast<uint8_t>(n);
    // assign replaces any channels already held, so a shorter reply leaves no old entries behind.
    config.channels.assign(n, HopperChannel{});
    for (std::size_t c = 0; c < n; ++c) {
        // Channel 1 starts at byte 10: id 10-11, value 12-15, state 16, address 17, options 18.
        const std::size_t at = 1 + kHopperChannelSize * c;
        HopperChannel& ch = config.channels[c];
        ch.id = ReplyText(dev.cmd, at, 2);
        ch.value = ReplyNumber(dev.cmd, at + 2, 4);
        ch.state = At(dev.cmd, at + 6);
        ch.address = At(dev.cmd, at + 7);
        ch.options = At(dev.cmd, at + 8);
        ch.bnvEncryptionText = EnabledText(ch.options & kOptionBnvEncryption);
        ch.checksumText = ChecksumText(ch.options);
    }
    return true;
}

bool SetOrvexHopperOptions(Cct& cct, DeviceRecord& dev, const HopperConfig& config) {
    // Three bytes per channel after the count must fit the transmit bytes.
    const std::size_t n = std::min<std::size_t>({config.channelCount, config.channels.size(), 84});
    // A virtual hopper at the broadcast address would be lost; a channel
    // routed to the cashbox answers at no address of its own.
    for (std::size_t c = 0; c < n; ++c)
        if (config.channels[c].state == 0 && config.channels[c].address == 0) return false;
    // The 84 cap keeps the message at 2 + 3 × 84 = 254 bytes. The bytes are grouped by field: all
    // states, then all addresses, then all option bytes, not one record per channel.
    std::vector<uint8_t> tx{131, static_cast<uint8_t>(n)};
    for (std::size_t c = 0; c < n; ++c) tx.push_back(config.channels[c].state);
    for (std::size_t c = 0; c < n; ++c) tx.push_back(config.channels[c].address);
    for (std::size_t c = 0; c < n; ++c) tx.push_back(config.channels[c].options);
    // The destination must be set before Request, which reads it from dev.cmd.
    dev.cmd.destAddress = cct.ConfigAddress;
    dev.cmd.retries = 3;
    dev.cmd.replyTimeoutMs = 500;
    Request(cct, dev, cc::SetConfigOptions, tx, kUnloggedUnreported);
    return true;
}

bool GetConfigOptionsBlock(Cct& cct, DeviceRecord& dev) {
    return Request(cct, dev, cc::GetConfigOptions, {130});
}

bool SetConfigOptionsBlock(Cct& cct, DeviceRecord& dev, const OptionsBlock& block) {
    // Address 0 is the broadcast address: a device given it is lost.
    if (block[kBlockAddress] == 0) return false;
    // 131 followed by the 64-byte block copied unchanged; the checked address is therefore tx byte
    // 17.
    std::array<uint8_t, 65> tx{131};
    std::copy(block.begin(), block.end(), tx.begin() + 1);
    return Request(cct, dev, cc::SetConfigOptions, tx);
}

bool RequestRecyclerCounts(Cct& cct, DeviceRecord& dev) {
    // Each request replaces dev.cmd, so each reply is decoded before the next is sent. A failure
    // returns at once, leaving the fields already read updated.
    if (!RequestCount(cct, dev, cc::RequestTotalCount)) return false;
    // The total-count reply holds three 3-byte numbers at bytes 0, 3 and 6.
    dev.billsStored = ReplyNumber(dev.cmd, 0, 3);
    dev.billsDispensed = ReplyNumber(dev.cmd, 3, 3);
    dev.billsToCashbox = ReplyNumber(dev.cmd, 6, 3);
    if (!RequestCount(cct, dev, cc::RequestRecyclerCount)) return false;
    dev.recyclerStored = ReplyCount(dev.cmd);
    if (!RequestCount(cct, dev, cc::RequestCurrentCount)) return false;
    dev.recyclerCurrent = ReplyCount(dev.cmd);
    return true;
}

int16_t RequestVariableMC(Cct& cct, DeviceRecord& dev) {
    // Returns 0 when Request fails, and also when the reply has no byte 1, so 0 alone does not
    // show which happened.
    if (!Request(cct, dev, cc::CC4RequestVariableMc, {0})) return 0;
    return At(dev.cmd, 1);
}

bool ModifyVariableMC(Cct& cct, DeviceRecord& dev, uint8_t channel) {
    return Request(cct, dev, cc::ModifyVariableMc, {0, channel});
}

} // namespace tellaro
