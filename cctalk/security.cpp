/*
 * Derives coin and bill values from their identifier codes and loads each device's payout security
 * settings, DES key and BNV key from the stored startup settings into its record and command
 * block.
 */
#include "security.h"

#include <cmath>
#include <string>

#include "command.h"
#include "constants.h"
#include "conversions.h"

namespace tellaro {
namespace {

// The power of ten that a multiplier letter at position p (from 1) sets.
struct Multiplier {
    char letter;
    int offset; // exponent = p + offset
};
constexpr Multiplier kMultipliers[] = {{'m', -6}, {'.', -3}, {'K', 0}, {'M', 3}, {'G', 6}};

// Skips the first two characters and reads codeLength more; a multiplier letter at position p sets
// 10^(p+offset), a later one replacing an earlier one, and every other character joins the digits.
// Example: "AB2.5" has '.' at p=2, giving 10^-1, and digits "25", so 2.5.
double ValueFromCode(std::string_view id, std::size_t codeLength) {
    if (id.size() <= 2) return 0;
    const std::string_view code = id.substr(2, codeLength);
    std::string digits;
    double multiplier = 1;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const int p = static_cast<int>(i) + 1;
        bool letter = false;
        for (const Multiplier& m : kMultipliers) {
            if (code[i] == m.letter) {
                multiplier = std::pow(10.0, p + m.offset);
                letter = true;
            }
        }
        if (!letter) digits.push_back(code[i]);
    }
    return LeadingNumber(digits) * multiplier;
}

} // namespace

double CoinValueFromCode(std::string_view id) { return ValueFromCode(id, 3); }
double BillValueFromCode(std::string_view id) { return ValueFromCode(id, 4); }

void LoadDeviceSecurity(Cct& cct, DeviceRecord& dev) {
    SettingsStore& s = *cct.env.settings;
    const std::string app(kProductName);
    // KV1 takes its level unmasked, default 2. Other devices are keyed by their first channel
    // value, masked with 11, and bit 8 becomes level 3. Example: stored 9 gives 9 & 11 = 9, so 3;
    // stored 4 gives 0.
    if (dev.productCode == "KV1") {
        dev.securityLevel = ByteFromText(s.GetSetting(app, "Startup", "SECKV1", "2"));
        dev.desKeyText = s.GetSetting(app, "Startup", "DESKV1", cct.Defaults.desKey);
    } else {
        const std::string v = DecimalText(dev.channelValues[0]);
        uint8_t level = ByteFromText(s.GetSetting(app, "Startup", "SEC" + v, "0")) & 11;
        if (level & 8) level = 3;
        dev.securityLevel = level;
        dev.bnvKeyText = s.GetSetting(app, "Startup", "BNV" + v, cct.Defaults.bnvCode);
        dev.desKeyText = s.GetSetting(app, "Startup", "DES" + v, cct.Defaults.desKey);
    }
    // Any nonzero level turns DES on for this device's exchanges.
    dev.cmd.desEnabled = dev.securityLevel != 0 ? 1 : 0;
    DesKeyFromText(dev.desKeyText, dev.cmd.desKey);
    BnvKeyFromText(dev.bnvKeyText, dev.cmd.bnvKey);
}

} // namespace tellaro
