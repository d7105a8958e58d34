/*
 * Sets one key of a [device] draft. SetDeviceKey tries fault and fault.<header> first, then the
 * identity texts stored as given, then the keys with their own parsers. Any other key goes to
 * SetKindKey, whose result it returns. Each setter writes straight into the draft's DeviceConfig
 * and returns false with a message on a bad value.
 */
#include "device_keys.h"

#include "kind_keys.h"
#include "text.h"

#include <algorithm>

namespace ccsim {

namespace {

constexpr std::size_t kMaxText = 255; // a reply holds at most 255 data bytes

// Texts returned as they stand by the identity requests.
struct TextKey {
    std::string_view key;
    // Pointer to the DeviceConfig member that receives the text.
    std::string DeviceConfig::*field;
};

constexpr TextKey kTextKeys[] = {
    {"kind", &DeviceConfig::kind},
    {"manufacturer", &DeviceConfig::manufacturer},
    {"product_code", &DeviceConfig::productCode},
    {"build_code", &DeviceConfig::buildCode},
    {"software_revision", &DeviceConfig::softwareRevision},
};

using Setter = bool (*)(DeviceConfig& config, std::string_view value, std::string& error);

bool SetAddress(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto address = ParseNumber(value, 2, 255);
    if (!address) {
        error = "needs a number from 2 to 255 (0 is the broadcast, 1 the host)";
        return false;
    }
    config.address = static_cast<uint8_t>(*address);
    return true;
}

bool SetChecksum(DeviceConfig& config, std::string_view value, std::string& error) {
    static constexpr std::pair<std::string_view, Framing> kModes[] = {
        {"8bit", Framing::Simple}, {"crc", Framing::Crc}, {"crc+bnv", Framing::CrcBnv}};
    for (const auto& [name, framing] : kModes) {
        if (value == name) {
            config.framing = framing;
            return true;
        }
    }
    error = "needs 8bit, crc or crc+bnv";
    return false;
}

bool SetBnvCode(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto digits = ParseHexDigits(value, config.bnvCode.size());
    if (!digits) {
        error = "needs six hexadecimal digits";
        return false;
    }
    std::copy(digits->begin(), digits->end(), config.bnvCode.begin());
    return true;
}

bool SetCommsRevision(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto bytes = ParseBytes(value, config.commsRevision.size());
    if (!bytes) {
        error = "needs three bytes, e.g. 1 4 6";
        return false;
    }
    std::copy(bytes->begin(), bytes->end(), config.commsRevision.begin());
    return true;
}

bool SetSerial(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto serial = ParseNumber(value, 0, 0xFFFFFF);
    if (!serial) {
        error = "needs a number from 0 to 16777215";
        return false;
    }
    config.serialNumber = static_cast<uint32_t>(*serial);
    return true;
}

bool SetInterface(DeviceConfig& config, std::string_view value, std::string& error) {
    // Only the length is checked: any three characters pass.
    if (value.size() != 3) {
        error = "needs three letters, e.g. CC2";
        return false;
    }
    config.interfaceCode = std::string(value);
    return true;
}

bool SetAddressMode(DeviceConfig& config, std::string_view value, std::string& error) {
    const auto mode = ParseBytes(value, 1);
    if (!mode) {
        error = "needs a byte";
        return false;
    }
    config.addressMode = mode->front();
    return true;
}

// Entries from:for in milliseconds after the device is first enabled.
bool SetSilences(DeviceConfig& config, std::string_view value, std::string& error) {
    // The length is parsed only after a start was found, so a word without exactly one ':' fails
    // before fields[1] is read. "2000:3000" is silent from 2000 ms for 3000 ms; both are capped at
    // an hour, and a length of 0 is refused.
    constexpr long kHour = 3600000;
    for (std::string_view word : Words(value)) {
        const auto fields = Split(word, ':');
        const auto from = fields.size() == 2 ? ParseNumber(fields[0], 0, kHour) : std::nullopt;
        const auto length = from ? ParseNumber(fields[1], 1, kHour) : std::nullopt;
        if (!length) {
            error = "needs entries from:for in milliseconds (0 to 3600000, for at least 1), "
                    "e.g. 2000:3000, not '" +
                    std::string(word) + "'";
            return false;
        }
        config.silences.push_back(
            {std::chrono::milliseconds(*from), std::chrono::milliseconds(*length)});
    }
    // An empty value would add no silence, so it is refused.
    if (config.silences.empty()) {
        error = "needs at least one from:for";
        return false;
    }
    return true;
}

struct ValueKey {
    std::string_view key;
    Setter set;
};

constexpr ValueKey kValueKeys[] = {
    {"address", SetAddress},
    {"checksum", SetChecksum},
    {"bnv_code", SetBnvCode},
    {"comms_revision", SetCommsRevision},
    {"serial", SetSerial},
    {"interface", SetInterface},
    {"address_mode", SetAddressMode},
    {"silent", SetSilences},
};

// "fault" for every command, "fault.<header>" for one header.
bool AddFault(DeviceDraft& draft, std::string_view key, std::string_view value,
              std::string& error) {
    std::optional<uint8_t> header;
    if (key != "fault") {
        // SetDeviceKey sends only "fault" or keys starting "fault.", so the header is what follows
        // that six-character prefix: "fault.254" gives 254.
        header = ParseByte(key.substr(6));
        if (!header) {
            error = "'" + std::string(key) + "' needs a header from 0 to 255 after the dot";
            return false;
        }
    }
    const auto fault = ParseFault(value, error);
    if (!fault) {
        return false;
    }
    // Faults stay in file order in the draft; FinishDevice later attaches the device's address to
    // each.
    draft.faults.emplace_back(header, *fault);
    return true;
}

KeyResult Result(bool set) { return set ? KeyResult::Set : KeyResult::BadValue; }

} // namespace

KeyResult SetDeviceKey(DeviceDraft& draft, std::string_view key, std::string_view value,
                       std::string& error) {
    if (key == "fault" || key.starts_with("fault.")) {
        return Result(AddFault(draft, key, value, error));
    }
    for (const TextKey& entry : kTextKeys) {
        if (entry.key == key) {
            // Texts are capped at 255 characters, the data bytes one reply can hold; an empty text
            // is accepted.
            if (value.size() > kMaxText) {
                error = std::string(key) + " longer than 255 characters";
                return KeyResult::BadValue;
            }
            draft.config.*entry.field = std::string(value);
            return KeyResult::Set;
        }
    }
    for (const ValueKey& entry : kValueKeys) {
        if (entry.key == key) {
            std::string why;
            const bool set = entry.set(draft.config, value, why);
            // error is written whether or not the setter succeeds; it carries meaning only with a
            // BadValue result.
            error = std::string(key) + " " + why;
            return Result(set);
        }
    }
    // Keys in none of the tables here fall through to the kind keys, which may answer Unknown.
    return SetKindKey(draft.config, key, value, error);
}

} // namespace ccsim
