/*
 * Lists four kind-specific [device] keys, each with the kinds it names and a setter that writes
 * the parsed value into the DeviceConfig; ChannelKindKeys hands out the table. channels and
 * channel_keys name the hopper and Kavel kinds, and the two Kavel keys add the bill validator.
 */
#include "channel_keys.h"

#include "orvex_keys.h"
#include "text.h"

namespace ccsim {

namespace {

constexpr std::string_view kHopperKinds[] = {kinds::Hopper, kinds::Kavel};
constexpr std::string_view kKavelKinds[] = {kinds::Hopper, kinds::Kavel, kinds::BillValidator};

bool Fail(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

bool SetChannels(DeviceConfig& config, std::string_view value, std::string& error) {
    return ParseChannels(value, config.hopper.channels, error);
}

// Per channel in order: "-" for no trust, or BNVCODE:DESKEY (six and sixteen
// hexadecimal digits, the DES key as the console's settings hold it) for a
// channel in trusted mode.
bool SetChannelKeys(DeviceConfig& config, std::string_view value, std::string& error) {
    auto& all = config.hopper.channelSupport;
    // Every word adds one ChannelSupport, so supports follow the channel order written. A "-"
    // leaves a default-built support; only a BNVCODE:DESKEY entry sets trusted mode 255.
    for (std::string_view word : Words(value)) {
        ChannelSupport support;
        if (word != "-") {
            const auto f = Split(word, ':');
            const auto bnv = f.size() == 2 ? ParseHexDigits(f[0], 6) : std::nullopt;
            const auto des = f.size() == 2 ? ParseHexDigits(f[1], 16) : std::nullopt;
            if (!bnv || !des) {
                return Fail(error, "needs entries - or BNVCODE:DESKEY, e.g. "
                                   "123456:0123456789ABCDEF, not '" +
                                       std::string(word) + "'");
            }
            support.trustedMode = 255;
            std::copy(bnv->begin(), bnv->end(), support.bnvCode.begin());
            for (std::size_t i = 0; i < support.desKey.size(); ++i) {
                // The DES key is stored reversed, two digits per byte: the last two digits form
                // byte 0, so 0123456789ABCDEF gives EF first and 01 last.
                support.desKey[i] =
                    static_cast<uint8_t>((*des)[14 - 2 * i] << 4 | (*des)[15 - 2 * i]);
            }
        }
        all.push_back(support);
    }
    return true;
}

bool SetKavelOptions(DeviceConfig& config, std::string_view value, std::string& error) {
    return ParseKavelOptions(value, config.kavel.options, error);
}

bool SetKavelNotes(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto notes = ParseNumber(value, 0, 65535);
    if (!notes) {
        return Fail(error, "needs a number from 0 to 65535");
    }
    // The range check keeps the value within uint16_t.
    config.kavel.notes = static_cast<uint16_t>(*notes);
    return true;
}

constexpr KindKey kChannelKeys[] = {
    {"channels", kHopperKinds, SetChannels},
    {"channel_keys", kHopperKinds, SetChannelKeys},
    {"kavel_options", kKavelKinds, SetKavelOptions},
    {"kavel_notes", kKavelKinds, SetKavelNotes},
};

} // namespace

std::span<const KindKey> ChannelKindKeys() { return kChannelKeys; }

} // namespace ccsim
