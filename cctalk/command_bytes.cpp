/*
 * Holds the helpers every command procedure uses: filling and sending the request in the device's
 * packet record, routing notices to the event box, label or status bar, reading reply bytes as
 * text or little-endian numbers, packing numbers and currency codes, running DES over blocks, and
 * parsing key and level texts. Request fills the record with SetRequest, sends it with SendCommand
 * and, when a money command gets no reply, calls TellReplyLost. DesBlocks uses cct.DesWork as
 * scratch shared by all devices, so it copies the key and builds the key schedule on every call.
 */
#include "command_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "conversions.h"
#include "text_format.h"

namespace tellaro {

void SetRequest(DeviceRecord& dev, const CommandCode& code, std::span<const uint8_t> data) {
    // The header takes byte 0, so at most one less than the buffer's size of data fits; any excess
    // is dropped.
    const std::size_t n = std::min(data.size(), sizeof dev.cmd.txData - 1);
    dev.cmd.txData[0] = code.header;
    std::copy_n(data.begin(), n, dev.cmd.txData + 1);
    dev.cmd.txLength = static_cast<uint8_t>(n + 1);
    dev.cmdInfo.commandName = code.label;
}

bool Request(Cct& cct, DeviceRecord& dev, const CommandCode& code, std::span<const uint8_t> data,
             SendOptions options) {
    SetRequest(dev, code, data);
    if (!options.deviceName) options.deviceName = dev.kind;
    const bool replied = SendCommand(cct, dev.cmd, dev.cmdInfo, options);
    // Money commands are known by label, since several of them share headers with other commands.
    if (!replied && MovesMoney(code.label)) TellReplyLost(cct, dev, code.label);
    return replied;
}

void TellDevice(Cct& cct, DeviceRecord& dev, std::string_view title, std::string_view text) {
    // The event box comes first; a device with neither box nor label is told nothing.
    if (dev.eventBox)
        AddEvent(cct, dev.eventBox.get(), title, text);
    else if (dev.eventLabel)
        dev.eventLabel->setText(text);
}

void TellNotice(Cct& cct, DeviceRecord& dev, std::string_view title, std::string_view brief,
                std::string_view sentence) {
    if (dev.eventBox) {
        AddEvent(cct, dev.eventBox.get(), title, sentence);
    } else if (dev.eventLabel) {
        dev.eventLabel->setText(brief);
        dev.eventLabel->setToolTip(sentence);
    }
    // The status bar is told only when the environment has one.
    if (cct.env.statusBar)
        cct.env.statusBar->ShowDeviceNotice(DeviceName(dev) + ": " + std::string(sentence));
}

void TellReplyLost(Cct& cct, DeviceRecord& dev, std::string_view label) {
    TellNotice(cct, dev, "REPLY LOST", kReplyLostBrief,
               std::string(label) +
                   " was sent once; its reply was lost and it is not sent again. The next "
                   "status poll shows what was paid");
}

std::string DeviceName(const DeviceRecord& dev) {
    return dev.kind + " at address " + std::to_string(dev.address);
}

std::string ReplyText(const CctCommand& cmd, std::size_t start, std::size_t count) {
    // A start past the reply gives empty text, and the count is clipped to the bytes that remain.
    if (start >= cmd.rxLength) return {};
    const std::size_t n = std::min<std::size_t>(count, cmd.rxLength - start);
    return BytesToText(std::span<const uint8_t>(cmd.rxData + start, n));
}

int32_t ReplyNumber(const CctCommand& cmd, std::size_t start, std::size_t count) {
    uint32_t v = 0;
    // At most four bytes are read: e.g. 34 12 from start 0 with count 2 gives 0x1234 = 4660, and
    // four FF bytes give -1.
    for (std::size_t k = 0; k < count && k < 4; ++k) {
        const std::size_t i = start + k;
        const uint32_t b = i < cmd.rxLength ? cmd.rxData[i] : 0u;
        v |= b << (8 * k);
    }
    return static_cast<int32_t>(v);
}

std::array<uint8_t, 4> ValueBytes(int32_t value) {
    // The bit pattern: a shift that divides towards zero would change the
    // bytes of a value with the top bit set.
    const auto bits = static_cast<uint32_t>(value);
    std::array<uint8_t, 4> b{};
    // E.g. -1 gives FF FF FF FF and 300 gives 2C 01 00 00.
    for (std::size_t k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(bits >> (8 * k) & 0xFF);
    return b;
}

void AppendNumber(std::vector<uint8_t>& tx, int32_t value, int bytes) {
    const auto v = ValueBytes(value);
    // `bytes` must be 0 to 4, the size of the array read from.
    tx.insert(tx.end(), v.begin(), v.begin() + bytes);
}

void AppendCurrency(std::vector<uint8_t>& tx, const std::string& code) {
    const std::size_t at = tx.size();
    // Pre-filled with zeros, so a code shorter than three letters leaves zeros in the rest.
    tx.resize(at + 3, 0);
    CopyStringToBytes(code, tx, static_cast<int16_t>(at));
}

void DesBlocks(Cct& cct, const DeviceRecord& dev, std::span<uint8_t> blocks, int32_t direction) {
    DesCipherRecord& w = cct.DesWork;
    std::copy_n(dev.cmd.desKey, 8, w.keyBytes);
    cct.env.des->desKeyGen(w, direction);
    // Only whole blocks are processed: with 20 bytes, the blocks at 0 and 8 change and bytes 16 to
    // 19 stay as they are.
    for (std::size_t at = 0; at + 8 <= blocks.size(); at += 8) {
        std::copy_n(blocks.begin() + at, 8, w.dataBlock);
        cct.env.des->desEnc(w);
        std::copy_n(w.dataBlock, 8, blocks.begin() + at);
    }
}

uint8_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

char HexChar(uint8_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint8_t HexPair(std::string_view text, std::size_t at) {
    uint8_t value = 0;
    // E.g. "1G" stops after '1' and gives 0x01.
    for (std::size_t i = at; i < at + 2 && i < text.size() && IsHexDigit(text[i]); ++i)
        value = static_cast<uint8_t>(value << 4 | HexDigit(text[i]));
    return value;
}

void DesKeyFromText(std::string_view text, uint8_t (&key)[8]) {
    // E.g. "0123456789ABCDEF" gives key[0] = 0xEF and key[7] = 0x01; pairs past the end of a short
    // text give 0.
    for (std::size_t i = 0; i < 8; ++i) key[i] = HexPair(text, 14 - 2 * i);
}

void BnvKeyFromText(std::string_view text, uint8_t (&key)[6]) {
    // Characters that are not hex digits, and positions past the text, give 0.
    for (std::size_t i = 0; i < 6; ++i) key[i] = i < text.size() ? HexDigit(text[i]) : uint8_t{0};
}

uint8_t ByteFromText(std::string_view text) {
    const double v = WholeNumber(LeadingNumber(text));
    // E.g. "300" is out of range and gives 0.
    return v >= 0 && v <= 255 ? static_cast<uint8_t>(v) : uint8_t{0};
}

std::string DecimalText(double value) {
    char buf[40];
    // E.g. 5 gives "5" and 0.5 gives "0.5"; non-finite values and whole values from 1e15 up use up
    // to 15 significant digits.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", value);
    else
        std::snprintf(buf, sizeof buf, "%.15g", value);
    return buf;
}

} // namespace tellaro
