/*
 * Finds out how a device on the bus must be spoken to and fills its DeviceRecord from its replies.
 * DetectChecksumMode sets the checksum and BNV encryption fields of dev.cmd that later requests go
 * out under. IdentifyDevice then sends the identity requests in table order and hands the record
 * to the setup for its kind. That setup reads channels or positions, loads settings from the
 * settings store and adds the device's index to the Cct lists that get rows and windows. A needed
 * request left unanswered ends identification with false, and what was filled so far stays on the
 * record.
 */
#include "identify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "bill_security.h"
#include "command_bytes.h"
#include "constants.h"
#include "conversions.h"
#include "device_options.h"
#include "interface_and_rates.h"
#include "orvex_denominations.h"
#include "text_format.h"

namespace tellaro {
namespace {

const std::string kApp(kProductName);

// The lists hold 21 entries: a device beyond them is identified but gets no
// row or window.
void AddToList(std::array<int16_t, kIndexListSize>& list, int16_t& count, int16_t index) {
    // count moves only after the bound check, so it never passes the list size.
    if (count >= kIndexListSize) return;
    list[static_cast<std::size_t>(count++)] = index;
}

bool Probe(Cct& cct, DeviceRecord& dev, std::string_view logName) {
    Request(cct, dev, cc::SimplePoll, {}, {.deviceName = logName, .reportsMissingReply = false});
    if (!Replied(dev.cmd)) return false;
    // Probes go out with the retries the caller set; an answering device gets three attempts for
    // the requests that follow.
    dev.cmd.retries = 3;
    return true;
}

// The identity requests, in order; each fills one field from the reply.
struct IdentityRequest {
    CommandCode code;
    void (*use)(Cct&, DeviceRecord&, bool& newerComms);
};

void UseKind(Cct&, DeviceRecord& d, bool&) {
    d.kind = ReplyText(d.cmd);
    // A Kavel kind is treated as a payout device from here on.
    if (d.kind == kind::Kavel) d.kind = kind::Payout;
}
void UseManufacturer(Cct&, DeviceRecord& d, bool&) { d.manufacturerId = ReplyText(d.cmd); }
void UseCommsRevision(Cct&, DeviceRecord& d, bool& newer) {
    d.commsRevision.clear();
    // Each reply byte becomes a digit character by adding 48. Bytes 1, 2, 6 give "126", which
    // counts as newer because byte 2 exceeds 5, and which IdentifyOrvex's revision test reads as
    // 126.
    for (std::size_t i = 0; i < d.cmd.rxLength; ++i)
        d.commsRevision.push_back(static_cast<char>(d.cmd.rxData[i] + 48));
    newer = d.cmd.rxLength > 2 && d.cmd.rxData[2] > 5;
}
void UseProductCode(Cct& cct, DeviceRecord& d, bool&) {
    d.productCode = ReplyText(d.cmd);
    if (d.productCode == "KV1") cct.KavelAddress = d.address;
}
// The address mode request is still sent and must be answered, but its reply is not kept.
void UseNothing(Cct&, DeviceRecord&, bool&) {}
void UseSoftware(Cct&, DeviceRecord& d, bool&) { d.softwareRevision = ReplyText(d.cmd); }
void UseBuildCode(Cct&, DeviceRecord& d, bool&) { d.buildCode = ReplyText(d.cmd); }
void UseSerial(Cct&, DeviceRecord& d, bool&) {
    for (std::size_t i = 0; i < 3; ++i)
        d.serialBytes[i] = i < d.cmd.rxLength ? d.cmd.rxData[i] : uint8_t{0};
    // Three bytes, lowest first: 1, 2, 3 give 1 + 512 + 196608 = 197121; bytes missing from the
    // reply count as 0.
    d.serialNumber = d.serialBytes[0] + 256 * d.serialBytes[1] + 65536 * d.serialBytes[2];
}

constexpr IdentityRequest kIdentity[] = {
    {cc::RequestEquipCatId, UseKind},        {cc::RequestManfId, UseManufacturer},
    {cc::RequestCommsRev, UseCommsRevision}, {cc::RequestProductCode, UseProductCode},
    {cc::RequestAddressMode, UseNothing},    {cc::RequestSoftwareRevision, UseSoftware},
    {cc::RequestBuildCode, UseBuildCode},    {cc::SerialNumber, UseSerial},
};

std::string Setting(Cct& cct, std::string_view section, const std::string& key,
                    std::string_view fallback) {
    return cct.env.settings->GetSetting(kApp, section, key, fallback);
}

std::string FirstCountry(const DeviceRecord& dev) {
    for (const std::string& c : dev.denomCodes)
        if (!c.empty()) return c;
    return {};
}

bool IdentifyOrvex(Cct& cct, DeviceRecord& dev, int16_t index);
bool IdentifyHopper(Cct& cct, DeviceRecord& dev, int16_t index);
bool IdentifyCoinAcceptor(Cct& cct, DeviceRecord& dev, int16_t index);
bool IdentifyBillValidator(Cct& cct, DeviceRecord& dev, int16_t index, bool newerComms);

} // namespace

bool DetectChecksumMode(Cct& cct, DeviceRecord& dev) {
    // The BNV code is loaded before any probe, so the third probe, the encrypted one, has it.
    BnvKeyFromText(Setting(cct, "Startup", "BKEY", cct.Defaults.bnvCode), dev.cmd.bnvKey);
    dev.cmd.bnvEncryption = 0;
    dev.cmd.retries = 1;
    dev.cmd.checksumType = 0;
    const bool found = Probe(cct, dev, "8 BIT CHECKSUM TEST");
    cct.env.op->yield();
    if (found) return true;
    dev.cmd.checksumType = 1;
    if (Probe(cct, dev, "16 BIT CHECKSUM TEST")) return true;
    // The modes stay as the last probe set them: when no probe is answered, the 16-bit checksum
    // with BNV encryption is left set and false is returned.
    dev.cmd.bnvEncryption = 1;
    return Probe(cct, dev, "16 BIT CHECKSUM WITH ENCRYPTION TEST");
}

bool IdentifyDevice(Cct& cct, DeviceRecord& dev, int16_t index) {
    dev.cmd.retries = 3;
    dev.denomCount = 1;
    bool newerComms = false;
    for (const IdentityRequest& r : kIdentity) {
        // The first unanswered identity request ends identification with false; the fields of the
        // earlier requests are already set.
        if (!Request(cct, dev, r.code)) return false;
        r.use(cct, dev, newerComms);
    }
    dev.interfaceCode = GetCurrentInterface(cct, dev);
    // The first matching kind test wins; a kind that matches none keeps only its identity and
    // returns true.
    if (IsOrvexDevice(dev.kind)) return IdentifyOrvex(cct, dev, index);
    if (IsHopper(dev.kind)) return IdentifyHopper(cct, dev, index);
    if (IsCoinAcceptor(dev.kind)) return IdentifyCoinAcceptor(cct, dev, index);
    if (IsBillValidator(dev.kind)) return IdentifyBillValidator(cct, dev, index, newerComms);
    return true;
}

namespace {

bool ReadMinimumPayouts(Cct& cct, DeviceRecord& dev) {
    for (std::size_t i = 0; i < dev.currencyCount && i < dev.currencies.size(); ++i) {
        if (!RequestMinimumPayout(cct, dev, i)) return false;
        // A refused request stores -1 as the minimum; an unanswered one ends the read.
        dev.currencyLimits[i].minPayout = NakReceived(dev.cmd) ? -1 : ReplyMinPayout(dev.cmd);
        dev.currencyLimits[i].currency = dev.currencies[i];
    }
    return true;
}

bool IdentifyOrvex(Cct& cct, DeviceRecord& dev, int16_t index) {
    // Multi-currency needs the CC2 interface, the single-currency setting and a comms revision of
    // 120 or more.
    if (dev.interfaceCode == iface::CC2 && cct.SingleCurrency &&
        LeadingNumber(dev.commsRevision) >= 120)
        dev.multiCurrency = true;
    const bool kavel = dev.productCode == "KV1";
    // A KV1 reads its security level and DES key from its own setting keys, with a level default
    // of 2 instead of 0; any nonzero level turns DES on.
    dev.securityLevel =
        ByteFromText(Setting(cct, "Startup", kavel ? "SECKV1" : "OHENC", kavel ? "2" : "0"));
    dev.desKeyText = Setting(cct, "Startup", kavel ? "DESKV1" : "DKEY", cct.Defaults.desKey);
    DesKeyFromText(dev.desKeyText, dev.cmd.desKey);
    dev.cmd.desEnabled = dev.securityLevel != 0 ? 1 : 0;
    dev.inhibitMask = {255, 255};
    if (!Request(cct, dev, cc::RequestDataStorage)) return false;

    // The PIN is kept per serial number, under PKEY followed by the serial's decimal digits.
    dev.pinText =
        Setting(cct, "StartUp", "PKEY" + std::to_string(dev.serialNumber), cct.Defaults.pin);
    if (!EnterPinNumber(cct, dev, dev.pinText)) return false;
    dev.pinRefused = NakReceived(dev.cmd);

    cct.OrvexAddress = dev.address;
    cct.ConfigurableDevicePresent = true;
    AddToList(cct.OrvexDeviceIndex, cct.OrvexDeviceCount, index);
    if (!GetDeviceSetup(cct, dev)) return false;
    if (IsOrvexHopper(dev.kind)) {
        if (!GetPayoutOptions(cct, dev)) return false;
    } else if (!Request(cct, dev, cc::BillOperatingMode, {255})) {
        return false;
    }
    return ReadMinimumPayouts(cct, dev);
}

bool IdentifyHopper(Cct& cct, DeviceRecord& dev, int16_t index) {
    AddToList(cct.PayRowDevice, cct.PayRowCount, index);
    cct.ConfigAddress = dev.address;
    cct.ConfigurableDevicePresent = true;
    dev.denomCodes.assign(2, std::string());
    Request(cct, dev, cc::RequestHopperCoin, {}, {.reportsMissingReply = false});
    // An unanswered coin request falls back to the EU100A id, whose first two characters give the
    // denomination country.
    dev.channelIds[0] = Replied(dev.cmd) ? ReplyText(dev.cmd) : "EU100A";
    dev.channelValues[0] = CoinValueFromCode(dev.channelIds[0]);
    dev.denomCodes[0] = CharSlice(dev.channelIds[0], 0, 2);
    dev.currencyCount = 1;
    dev.currencies[0] = dev.denomCodes[0];
    dev.securityLevel = ByteFromText(Setting(cct, "Startup", "PAYENC", "0"));
    dev.channelCount = 1;
    // Rates are read only for a device that is not a KV1 and whose software revision does not
    // start with KT.
    if (dev.productCode != "KV1" && !dev.softwareRevision.starts_with("KT"))
        GetRates(cct, dev);
    else
        dev.ratesSupported = false;
    return true;
}

bool IdentifyCoinAcceptor(Cct& cct, DeviceRecord& dev, int16_t index) {
    AddToList(cct.PayRowDevice, cct.PayRowCount, index);
    dev.denomCodes.assign(17, std::string());
    for (uint8_t n = 1; n <= 16; ++n) {
        if (!Request(cct, dev, cc::RequestCoinId, {n})) return false;
        const std::size_t i = n - 1u;
        dev.channelIds[i].clear();
        dev.channelValues[i] = 0;
        // An empty reply, or a first byte of 255, leaves the position unprogrammed with an empty
        // id.
        if (dev.cmd.rxLength > 0 && dev.cmd.rxData[0] != 255) {
            dev.channelIds[i] = ReplyText(dev.cmd);
            ++dev.channelCount;
            dev.denomCodes[i] = CharSlice(dev.channelIds[i], 0, 2);
        }
        dev.currencyCount = 1;
        // The currency is the country of position 1, which is empty when that position is
        // unprogrammed.
        dev.currencies[0] = dev.denomCodes[0];
        dev.channelValues[i] = CoinValueFromCode(dev.channelIds[i]);
    }
    dev.inhibitMask = {255, 255};
    return true;
}

bool ReadEncryptionLevel(Cct& cct, DeviceRecord& dev) {
    // The request goes out with an 8-bit checksum and no BNV encryption; the modes found by
    // detection are put back once it is answered.
    const uint8_t bnv = dev.cmd.bnvEncryption, checksum = dev.cmd.checksumType;
    dev.cmd.bnvEncryption = 0;
    dev.cmd.checksumType = 0;
    if (!Request(cct, dev, cc::RequestEncryptionSupport, {170, 85, 0, 0, 85, 170})) return false;
    // Byte 1 is what RequestEncryptionSupport reads as the command level; a value of 101 there
    // turns DES on.
    if (dev.cmd.rxLength > 1 && dev.cmd.rxData[1] == 101) dev.cmd.desEnabled = 1;
    dev.cmd.bnvEncryption = bnv;
    dev.cmd.checksumType = checksum;
    return true;
}

// Encrypted monetary ids: two DES blocks under the device's key.
bool ReadEncryptedBills(Cct& cct, DeviceRecord& dev) {
    for (uint8_t n = 1; n <= 16; ++n) {
        if (!Request(cct, dev, cc::RequestEncryptedMonetaryId, {n, 0})) return false;
        std::array<uint8_t, 16> b{};
        std::copy_n(dev.cmd.rxData, std::min<std::size_t>(dev.cmd.rxLength, 16), b.begin());
        DesBlocks(cct, dev, b, kDesDecipher);
        const std::size_t i = n - 1u;
        dev.channelIds[i].clear();
        dev.channelValues[i] = 0;
        // A zero byte 3 after deciphering marks an unprogrammed position.
        if (b[3] == 0) continue;
        const std::string country = BytesToText(std::span(b).subspan(2, 3));
        dev.channelIds[i] = country + BytesToText(std::span(b).subspan(9, 6));
        // The value is the number leading bytes 9 to 12, scaled by ten to the power of byte 5: a
        // number of 20 with byte 5 at 2 gives 2000.
        dev.channelValues[i] =
            LeadingNumber(BytesToText(std::span(b).subspan(9, 4))) * std::pow(10.0, b[5]);
        dev.denomCodes[i] = country;
        ++dev.channelCount;
    }
    return true;
}

// Bill ids and the country scaling that turns their codes into values.
bool ReadBills(Cct& cct, DeviceRecord& dev) {
    for (uint8_t n = 1; n <= 16; ++n) {
        if (!Request(cct, dev, cc::RequestBillId, {n})) return false;
        const std::size_t i = n - 1u;
        dev.channelIds[i].clear();
        dev.channelValues[i] = 0;
        // An empty reply, or a first byte of 0, marks an unprogrammed position.
        if (dev.cmd.rxLength == 0 || dev.cmd.rxData[0] == 0) continue;
        dev.channelIds[i] = ReplyText(dev.cmd);
        ++dev.channelCount;
        dev.denomCodes[i] = CharSlice(dev.channelIds[i], 0, 2);
        dev.channelValues[i] = BillValueFromCode(dev.channelIds[i]);
    }
    // The country of the first programmed position: the first one may be empty.
    const std::string country = FirstCountry(dev);
    dev.currencyCount = 1;
    dev.currencies[0] = country;
    cct.BillValidatorAddress = dev.address;
    if (country.empty()) return true; // no bills: nothing to scale
    std::array<uint8_t, 2> tx{};
    CopyStringToBytes(CharSlice(country, 0, 2), tx, 0);
    // The scaling request carries the country's first two characters. The two-byte number in its
    // reply multiplies every position's value, and unprogrammed positions stay 0.
    if (!Request(cct, dev, cc::RequestCountryScaling, tx)) return false;
    dev.countryScaling = ReplyNumber(dev.cmd, 0, 2);
    for (std::size_t i = 0; i < 16; ++i) dev.channelValues[i] *= dev.countryScaling;
    return true;
}

// Encrypted ids need the DES key before any position, and so any value, is
// known: the key stored under value 0. The device is still spoken to under
// the BNV code it answered the probe with.
void LoadIdKey(Cct& cct, DeviceRecord& dev) {
    uint8_t bnv[6];
    // The probe's code is saved before LoadDeviceSecurity and put back after it, so only the other
    // settings it loads take effect.
    std::copy(std::begin(dev.cmd.bnvKey), std::end(dev.cmd.bnvKey), bnv);
    LoadDeviceSecurity(cct, dev);
    std::copy(std::begin(bnv), std::end(bnv), dev.cmd.bnvKey);
}

// The stored BNV code replaces the code the device answered the probe under
// only when the device answers under it as well; otherwise the device keeps
// the code it answers, and discovery says so.
void CheckStoredBnvCode(Cct& cct, DeviceRecord& dev, const std::array<uint8_t, 6>& answered) {
    // A stored code that equals the answered one needs no test.
    if (std::equal(answered.begin(), answered.end(), std::begin(dev.cmd.bnvKey))) return;
    Request(cct, dev, cc::SimplePoll, {}, {.reportsMissingReply = false});
    if (Replied(dev.cmd)) return;
    std::copy(answered.begin(), answered.end(), dev.cmd.bnvKey);
    dev.bnvKeyText.clear();
    for (uint8_t digit : answered) dev.bnvKeyText.push_back(HexChar(digit));
    dev.storedBnvCodeRefused = true;
}

bool IdentifyBillValidator(Cct& cct, DeviceRecord& dev, int16_t index, bool newerComms) {
    // The security settings are kept under the value of the first position,
    // so they are loaded once the positions are read and scaled: a validator
    // finds the settings stored under its own value. Until then it is spoken
    // to under the BNV code of the probe.
    dev.cmd.desEnabled = 0;
    std::array<uint8_t, 6> answered{};
    std::copy(std::begin(dev.cmd.bnvKey), std::end(dev.cmd.bnvKey), answered.begin());
    // Recyclers, on CC4 or CC6, get no pay row.
    const bool recycler = dev.interfaceCode == iface::CC4 || dev.interfaceCode == iface::CC6;
    if (!recycler) AddToList(cct.PayRowDevice, cct.PayRowCount, index);
    dev.denomCodes.assign(17, std::string());
    // Only a device with an interface other than CC1 and newer comms is asked its encryption
    // level; for any other, DES stays off.
    if (dev.interfaceCode != iface::CC1 && newerComms && !ReadEncryptionLevel(cct, dev))
        return false;
    if (dev.cmd.desEnabled == 1) {
        LoadIdKey(cct, dev);
        if (!ReadEncryptedBills(cct, dev)) return false;
        dev.currencyCount = 1;
        dev.currencies[0] = FirstCountry(dev);
        cct.BillValidatorAddress = dev.address;
        // The key that deciphered the ids stays the device's key.
        const std::string idKey = dev.desKeyText;
        // The full security load now finds the settings stored under the first position's value;
        // the id key is then written back over the DES key it loaded.
        LoadDeviceSecurity(cct, dev);
        dev.desKeyText = idKey;
        DesKeyFromText(idKey, dev.cmd.desKey);
        dev.cmd.desEnabled = 1;
    } else {
        if (!ReadBills(cct, dev)) return false;
        LoadDeviceSecurity(cct, dev);
        dev.cmd.desEnabled = 0;
    }
    // The code answered at the probe, saved at the start, is compared with the code the record
    // holds now.
    CheckStoredBnvCode(cct, dev, answered);
    dev.inhibitMask = {255, 255};
    if (recycler) {
        if (!Request(cct, dev, cc::RequestRecyclerVersion, {0})) return false;
        dev.recyclerVersion = ReplyText(dev.cmd);
    }
    return true;
}

} // namespace
} // namespace tellaro
