/*
 * Reads a device's security level, BNV code and DES key from the settings store and turns the key
 * texts into the key bytes of its command record. Settings are looked up under the decimal text of
 * the first programmed channel's value, except for product "KV1", which uses its own fixed names.
 * The value of a coin or bill id is read from its third character on: a multiplier letter sets a
 * power of ten, and every other character joins the digits.
 */
#include "bill_security.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "command_bytes.h"
#include "constants.h"
#include "conversions.h"

namespace tellaro {
namespace {

// The power of ten that a multiplier letter at position p (from 1) sets.
struct Multiplier {
    char letter;
    // E.g. coin "EU.50A": '.' is at position 1, giving 10^(1-3) = 0.01, and the digits "50" give
    // 0.5.
    int offset; // exponent = p + offset
};
constexpr Multiplier kMultipliers[] = {{'m', -6}, {'.', -3}, {'K', 0}, {'M', 3}, {'G', 6}};

double ValueFromCode(std::string_view id, std::size_t codeLength) {
    // Positions count characters: a byte of 128 or more is one character.
    const std::size_t length = std::min(CharCount(id), codeLength + 2);
    std::string digits;
    double multiplier = 1;
    for (std::size_t i = 2; i < length; ++i) {
        const std::string c = CharSlice(id, i, 1);
        const int p = static_cast<int>(i) - 1;
        bool letter = false;
        for (const Multiplier& m : kMultipliers) {
            // A multi-byte character never matches a letter, so it goes into the digits; when
            // several letters appear, the last one wins.
            if (c.size() == 1 && c[0] == m.letter) {
                multiplier = std::pow(10.0, p + m.offset);
                letter = true;
            }
        }
        if (!letter) digits += c;
    }
    return LeadingNumber(digits) * multiplier;
}

// The settings are kept under the value of the first programmed position:
// position 1 may be empty.
double FirstProgrammedValue(const DeviceRecord& dev) {
    for (std::size_t i = 0; i < dev.channelIds.size(); ++i)
        if (!dev.channelIds[i].empty()) return dev.channelValues[i];
    // With every id empty, the value of position 1 is used.
    return dev.channelValues[0];
}

} // namespace

double CoinValueFromCode(std::string_view id) { return ValueFromCode(id, 3); }
double BillValueFromCode(std::string_view id) { return ValueFromCode(id, 4); }

void LoadDeviceSecurity(Cct& cct, DeviceRecord& dev) {
    SettingsStore& s = *cct.env.settings;
    const std::string app(kProductName);
    if (dev.productCode == "KV1") {
        dev.securityLevel = ByteFromText(s.GetSetting(app, "Startup", "SECKV1", "2"));
        dev.desKeyText = s.GetSetting(app, "Startup", "DESKV1", cct.Defaults.desKey);
    } else {
        // Whole values have no decimals, so a value of 5 gives the names "SEC5", "BNV5" and
        // "DES5".
        const std::string v = DecimalText(FirstProgrammedValue(dev));
        // Masking with 11 keeps bits 1, 2 and 8; any level with bit 8 set becomes 3, e.g. "10"
        // gives 3 and "6" gives 2.
        uint8_t level = ByteFromText(s.GetSetting(app, "Startup", "SEC" + v, "0")) & 11;
        if (level & 8) level = 3;
        dev.securityLevel = level;
        dev.bnvKeyText = s.GetSetting(app, "Startup", "BNV" + v, cct.Defaults.bnvCode);
        dev.desKeyText = s.GetSetting(app, "Startup", "DES" + v, cct.Defaults.desKey);
    }
    // Any nonzero level turns DES on.
    dev.cmd.desEnabled = dev.securityLevel != 0 ? 1 : 0;
    DesKeyFromText(dev.desKeyText, dev.cmd.desKey);
    BnvKeyFromText(dev.bnvKeyText, dev.cmd.bnvKey);
}

} // namespace tellaro
