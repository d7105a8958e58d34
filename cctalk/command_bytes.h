// The pieces every command procedure shares: filling the request, the reply
// read as text or numbers, and the key texts turned into key bytes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_codes.h"
#include "exchange.h"

namespace tellaro {

// Puts the command's header, then `data`, into the device's packet record and
// names the exchange with its label.
void SetRequest(DeviceRecord& dev, const CommandCode& code, std::span<const uint8_t> data);

// One command of the table to the device, through SendCommand: logged under
// the device's kind unless the options name another. A command that moves
// money goes out once; when its reply is lost, the device is also told that
// it is not sent again (the next status poll shows what was paid).
bool Request(Cct& cct, DeviceRecord& dev, const CommandCode& code, std::span<const uint8_t> data,
             SendOptions options = {});
inline bool Request(Cct& cct, DeviceRecord& dev, const CommandCode& code,
                    std::initializer_list<uint8_t> data = {}, SendOptions options = {}) {
    return Request(cct, dev, code, std::span<const uint8_t>(data.begin(), data.size()), options);
}

// An entry in the device's event box, or its text on the event label of a
// device without one (a row of the system pay window).
void TellDevice(Cct& cct, DeviceRecord& dev, std::string_view title, std::string_view text);

// A notice of what befell the device: its event box takes the whole
// sentence; a row without one shows `brief`, short enough for the row's
// label, with the sentence as its tooltip. The status bar tells the
// sentence with the device named.
void TellNotice(Cct& cct, DeviceRecord& dev, std::string_view title, std::string_view brief,
                std::string_view sentence);
// The notice of a command that moves money whose reply was lost: it went
// out once and is not sent again.
inline constexpr std::string_view kReplyLostBrief = "Reply lost: not sent again";
void TellReplyLost(Cct& cct, DeviceRecord& dev, std::string_view label);
// The device as the operator is told of it: its kind and address.
std::string DeviceName(const DeviceRecord& dev);

inline bool Replied(const CctCommand& cmd) { return cmd.responseStatus == kReplyReceived; }
inline bool NakReceived(const CctCommand& cmd) { return cmd.nakReceived != 0; }

// The reply bytes from `start`, at most `count` of them, as characters.
std::string ReplyText(const CctCommand& cmd, std::size_t start = 0, std::size_t count = 255);
// `count` reply bytes from `start`, least significant first; bytes past the
// reply count as 0. Four bytes keep their bit pattern as a signed number.
int32_t ReplyNumber(const CctCommand& cmd, std::size_t start, std::size_t count);
// A value in hundredths as four bytes, least significant first.
std::array<uint8_t, 4> ValueBytes(int32_t value);

// Appends the low `bytes` bytes of a number, least significant first.
void AppendNumber(std::vector<uint8_t>& tx, int32_t value, int bytes);
// Appends the three letters of a currency code (zeros where it is shorter).
void AppendCurrency(std::vector<uint8_t>& tx, const std::string& code);

// DES over `blocks` in place, eight bytes at a time, under the device's key:
// direction 1 deciphers, 0 enciphers. A short last block is left as it is.
inline constexpr int32_t kDesDecipher = 1, kDesEncipher = 0;
void DesBlocks(Cct& cct, const DeviceRecord& dev, std::span<uint8_t> blocks, int32_t direction);

// One hexadecimal digit; 0 for any other character.
uint8_t HexDigit(char c);
// The upper-case hexadecimal digit of the low four bits of `value`.
char HexChar(uint8_t value);
// Two characters of a key text from `at`, read as one hexadecimal number:
// reading stops at the first character that is no hex digit, and a pair
// without one (or past the end) gives 0. "1G" is 0x01, "G1" is 0.
uint8_t HexPair(std::string_view text, std::size_t at);
// Key bytes from a DES key text: the last pair of the text is byte 0.
void DesKeyFromText(std::string_view text, uint8_t (&key)[8]);
// One digit value per character of a BNV code text.
void BnvKeyFromText(std::string_view text, uint8_t (&key)[6]);
// A level setting as a byte: its leading number, 0 when it is none or does
// not fit.
uint8_t ByteFromText(std::string_view text);
// A value as decimal text without blanks; whole values have no decimals.
std::string DecimalText(double value);

} // namespace tellaro
