#include "payout.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "command_bytes.h"
#include "conversions.h"
#include "polling.h"

namespace tellaro {
namespace {

// The name of a level bit; the later a bit stands here, the more it counts.
constexpr std::array<uint8_t, 6> kNamePrecedence{level::Level1, level::Ztr11, level::Ztr12,
                                                 level::Ztr13,  level::Ztr21, level::Des};

constexpr std::array<std::string_view, 9> kNakTexts{
    "UNKNOWN NAK", "LEVEL_NOT_SUFFICIENT", "NOT_EXACT_AMOUNT",
    "HOPPER_BUSY", "HOPPER_DISABLED",      "LID_OPEN",
    "JAMMED",      "CALIBRATION_ERROR",    "FRAUD_ATTEMPT",
};

struct SecuredCommand {
    CommandCode code;
    std::vector<uint8_t> payload;
    bool coins = false; // DispenseHopperCoins: the check byte is the count
};

std::string LevelText(uint8_t code) {
    for (const SecurityLevel& l : kSecurityLevels)
        if (l.code == code) return std::string(l.name);
    return "code " + std::to_string(code);
}

// A level without a cipher: nothing is sent, and the operator is told.
bool RefuseLevel(Cct& cct, DeviceRecord& dev, std::string_view label) {
    TellDevice(cct, dev, "PAYOUT NOT SENT",
               "Payout security level " + LevelText(dev.securityLevel) +
                   " is not supported: " + std::string(label) + " was not sent");
    return false;
}

// The bytes a level puts between the header and the payload; none for a
// level without a cipher.
std::optional<std::size_t> PrefixLength(uint8_t lv) {
    if (lv == level::None) return 0;
    if (lv == level::Level1) return 3;
    if (lv == level::Ztr11 || lv == level::Ztr12 || lv == level::Des) return 8;
    return std::nullopt;
}

// A payload that does not fit one packet beside its header and prefix: it
// would go out cut, so nothing is sent, and the operator is told.
bool RefuseLength(Cct& cct, DeviceRecord& dev, std::string_view label, std::size_t length,
                  std::size_t room) {
    TellDevice(cct, dev, "PAYOUT NOT SENT",
               std::string(label) + " was not sent: its " + std::to_string(length) +
                   " payload bytes exceed the " + std::to_string(room) +
                   " that one packet holds at payout security level " +
                   LevelText(dev.securityLevel));
    return false;
}

} // namespace

bool SecuredCiphersBound(Cct& cct, DeviceRecord& dev, bool ciphers, bool des,
                         std::string_view label) {
    if ((!ciphers || cct.env.ciphers->isBound()) && (!des || cct.env.des->isBound())) return true;
    TellDevice(cct, dev, "PAYOUT NOT SENT",
               "The cipher library could not be loaded: " + std::string(label) + " was not sent");
    return false;
}

namespace {

// Pump the device's random generator, then fetch a fresh cipher key.
bool PumpAndCipherKey(Cct& cct, DeviceRecord& dev) {
    std::array<uint8_t, 8> pump{};
    for (uint8_t& b : pump) b = static_cast<uint8_t>(RandomInRange(cct, 0, 256));
    if (!Request(cct, dev, cc::PumpRng, pump)) return false;
    return RequestCipherKey(cct, dev);
}

uint8_t CheckByte(Cct& cct, const SecuredCommand& c) {
    if (c.coins) return c.payload[0];
    CrcRecord in{};
    std::copy(c.payload.begin(), c.payload.end(), in.data);
    in.dataLength = static_cast<int16_t>(c.payload.size());
    return cct.env.ciphers->calcCRC(in).result1;
}

std::array<uint8_t, 8> ZtrBytes(Cct& cct, DeviceRecord& dev, const SecuredCommand& c,
                                uint8_t check) {
    CrcRecord in{};
    if (!c.coins) {
        // The record as the CRC step left it: the payload, then the key over it.
        std::copy(c.payload.begin(), c.payload.end(), in.data);
        in.dataLength = static_cast<int16_t>(c.payload.size());
    }
    std::copy(dev.cipherKey.begin(), dev.cipherKey.end(), in.data);
    in.data[8] = check;
    const CrcRecord out = dev.securityLevel == level::Ztr11
                              ? cct.env.ciphers->EncryptHopperData(in)
                              : cct.env.ciphers->EncryptHopperData1_2(in);
    std::array<uint8_t, 8> b{};
    std::copy_n(out.data, 8, b.begin());
    return b;
}

} // namespace

// The cipher key deciphered with the device's DES key, mixed with the check
// byte and enciphered again.
std::array<uint8_t, 8> DesSecuredBytes(Cct& cct, DeviceRecord& dev, uint8_t check) {
    std::array<uint8_t, 8> out = dev.cipherKey;
    DesBlocks(cct, dev, out, kDesDecipher);
    for (uint8_t& b : out) b ^= check;
    DesBlocks(cct, dev, out, kDesEncipher);
    return out;
}

namespace {

bool SendSecured(Cct& cct, DeviceRecord& dev, const SecuredCommand& c) {
    const uint8_t lv = dev.securityLevel;
    const std::optional<std::size_t> prefixLength = PrefixLength(lv);
    if (!prefixLength) return RefuseLevel(cct, dev, c.code.label);
    const std::size_t room = sizeof dev.cmd.txData - 1 - *prefixLength;
    if (c.payload.size() > room)
        return RefuseLength(cct, dev, c.code.label, c.payload.size(), room);
    std::vector<uint8_t> prefix;
    if (lv == level::Level1) {
        prefix.assign(dev.serialBytes.begin(), dev.serialBytes.end());
    } else if (lv != level::None) {
        if (!SecuredCiphersBound(cct, dev, true, lv == level::Des, c.code.label)) return false;
        if (!PumpAndCipherKey(cct, dev)) return false;
        const uint8_t check = CheckByte(cct, c);
        const auto b =
            lv == level::Des ? DesSecuredBytes(cct, dev, check) : ZtrBytes(cct, dev, c, check);
        prefix.assign(b.begin(), b.end());
    }
    std::vector<uint8_t> tx = prefix;
    tx.insert(tx.end(), c.payload.begin(), c.payload.end());
    return Request(cct, dev, c.code, tx);
}

} // namespace

bool PayoutAmount(Cct& cct, DeviceRecord& dev) {
    const bool mc = dev.multiCurrency;
    SecuredCommand c{mc ? cc::McPayoutAmount : cc::PayoutAmount, {}};
    AppendNumber(c.payload, dev.payoutValue, 4);
    if (mc) AppendCurrency(c.payload, dev.valueCurrency);
    return SendSecured(cct, dev, c);
}

bool FloatAmount(Cct& cct, DeviceRecord& dev) {
    const bool mc = dev.multiCurrency;
    SecuredCommand c{mc ? cc::McFloatAmount : cc::FloatAmount, {}};
    // A minimum the device refused to report is kept as -1: the float then
    // asks for no minimum.
    AppendNumber(c.payload, std::max<int32_t>(dev.floatMinPayout, 0), 4);
    AppendNumber(c.payload, dev.floatValue, 4);
    if (mc) AppendCurrency(c.payload, dev.valueCurrency);
    return SendSecured(cct, dev, c);
}

bool PayByDenomination(Cct& cct, DeviceRecord& dev, int16_t mode) {
    const bool mc = dev.multiCurrency;
    const bool pay = mode == 0;
    if (pay && dev.payCountTotal == 0) return false;
    SecuredCommand c{pay ? (mc ? cc::McPayoutByDenom : cc::PayoutByDenom)
                         : (mc ? cc::McFloatByDenom : cc::FloatByDenom),
                     {0}};
    const std::vector<int32_t>& counts = pay ? dev.payCounts : dev.floatCounts;
    const std::size_t n =
        std::min({static_cast<std::size_t>(std::max<int16_t>(dev.denomCount, 0)), counts.size(),
                  dev.denomValues.size(), mc ? dev.denomCodes.size() : counts.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (counts[i] <= 0) continue;
        ++c.payload[0];
        AppendNumber(c.payload, counts[i], 2);
        AppendNumber(c.payload, dev.denomValues[i], 4);
        if (mc) AppendCurrency(c.payload, dev.denomCodes[i]);
    }
    return SendSecured(cct, dev, c);
}

bool DispenseHopperCoins(Cct& cct, DeviceRecord& dev, uint8_t header) {
    // One byte on the wire: a larger count has no form and is refused.
    if (dev.coinsToPay < 0 || dev.coinsToPay > 255) return false;
    // The command's label under the header the caller gives.
    const CommandCode code{header, cc::DispenseHopperCoins.label};
    SecuredCommand c{code, {static_cast<uint8_t>(dev.coinsToPay)}, true};
    if (!SendSecured(cct, dev, c)) return false;
    // A refused dispense is not polled: the poll would overwrite the NAK
    // and its reason before the caller reads them.
    const uint8_t lv = dev.securityLevel;
    if ((lv == level::Ztr11 || lv == level::Ztr12) && !NakReceived(dev.cmd)) PollDevice(cct, dev);
    return true;
}

bool RequestCipherKey(Cct& cct, DeviceRecord& dev) {
    if (!Request(cct, dev, cc::RequestCipherKey)) return false;
    for (std::size_t i = 0; i < 8; ++i)
        dev.cipherKey[i] = i < dev.cmd.rxLength ? dev.cmd.rxData[i] : uint8_t{0};
    return true;
}

uint8_t SecurityLevelCode(std::string_view name) {
    for (const SecurityLevel& l : kSecurityLevels)
        if (l.name == name) return l.code;
    return 0;
}

std::string NextSecurityLevelName(std::string_view name) {
    for (std::size_t i = 0; i < kSecurityLevels.size(); ++i)
        if (kSecurityLevels[i].name == name)
            return std::string(kSecurityLevels[(i + 1) % kSecurityLevels.size()].name);
    return std::string(name);
}

std::string SecurityLevelName(uint8_t lv) {
    std::uint8_t named = level::None;
    for (uint8_t bit : kNamePrecedence)
        if (lv & bit) named = bit;
    return LevelText(named);
}

std::string PayoutNakText(uint8_t code) {
    if (code == 255) return "REQ_STATUS_OK";
    return std::string(code < kNakTexts.size() ? kNakTexts[code] : kNakTexts[0]);
}

} // namespace tellaro
