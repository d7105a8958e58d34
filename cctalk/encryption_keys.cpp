/*
 * Asks a device what encryption it supports, switches its DES key or BNV code, and sends the
 * secured note commands of a CC4 recycler. Each routine speaks through Request on the device
 * record, whose cmd holds the reply bytes and the keys that later requests go out under. A
 * dispense is a fixed chain: a random pump block, the device's cipher reply, the recycler enable,
 * then the count sealed either by DES or by the CC4 cipher.
 */
#include "encryption_keys.h"

#include <algorithm>
#include <array>

#include "command_bytes.h"
#include "conversions.h"
#include "payout.h"

namespace tellaro {

bool RequestEncryptionSupport(Cct& cct, DeviceRecord& dev, EncryptionSupport& support) {
    static constexpr std::array<uint8_t, 6> kChallenge{170, 85, 0, 0, 85, 170};
    Request(cct, dev, cc::RequestEncryptionSupport, kChallenge,
            {.deviceName = "", .reportsMissingReply = false});
    if (!Replied(dev.cmd)) return false;
    // A byte past the reply's length reads as 0, so a short reply leaves the later fields and key
    // digits zero.
    auto at = [&](std::size_t i) { return i < dev.cmd.rxLength ? dev.cmd.rxData[i] : uint8_t{0}; };
    support.protocolLevel = at(0);
    support.commandLevel = at(1);
    support.protocolKeySize = at(2);
    support.commandKeySize = at(3);
    support.commandBlockSize = at(4);
    support.trustedMode = at(5);
    support.bnvKeyText.clear();
    // Bytes 6 to 8 give the code's six digits, two a byte: the byte itself first, then its upper
    // four bits.
    for (std::size_t i = 6; i <= 8; ++i) {
        support.bnvKeyText += HexChar(at(i));
        support.bnvKeyText += HexChar(at(i) >> 4);
    }
    support.desKeyText.clear();
    // Bytes 16 down to 9, upper four bits first, so the text's last pair comes from byte 9.
    for (std::size_t i = 16; i >= 9; --i) {
        support.desKeyText += HexChar(at(i) >> 4);
        support.desKeyText += HexChar(at(i));
    }
    return true;
}

bool SwitchDesKey(Cct& cct, DeviceRecord& dev, std::string_view newKey) {
    // Unenciphered, the request would carry the old and the new key in clear.
    if (!cct.env.des->isBound()) return false;
    uint8_t next[8];
    DesKeyFromText(newKey, next);
    std::array<uint8_t, 16> tx{};
    // Old and new key bytes alternate, tx[0] being old byte 0 and tx[1] new byte 0, and DesBlocks
    // enciphers all sixteen before the send.
    for (std::size_t i = 0; i < 8; ++i) {
        tx[2 * i] = dev.cmd.desKey[i];
        tx[2 * i + 1] = next[i];
    }
    DesBlocks(cct, dev, tx, kDesEncipher);
    return Request(cct, dev, cc::SwitchDesKey, tx) && !NakReceived(dev.cmd);
}

bool SwitchBnvKey(Cct& cct, DeviceRecord& dev, std::string_view newKey) {
    uint8_t d[6];
    BnvKeyFromText(newKey, d);
    // Two digits a byte, the first one low: digits 1 and 2 give 1 + 16 * 2 = 33.
    const std::array<uint8_t, 3> tx{static_cast<uint8_t>(d[0] + 16 * d[1]),
                                    static_cast<uint8_t>(d[2] + 16 * d[3]),
                                    static_cast<uint8_t>(d[4] + 16 * d[5])};
    if (!Request(cct, dev, cc::SwitchBnvCode, tx) || NakReceived(dev.cmd)) return false;
    // Accepted: the device speaks the new code from here on, stored or not.
    dev.bnvKeyText = newKey;
    std::copy_n(d, 6, dev.cmd.bnvKey);
    return Request(cct, dev, cc::StoreEncryptionCode) && !NakReceived(dev.cmd);
}

void CC4DispenseBills(Cct& cct, DeviceRecord& dev) {
    // One byte on the wire: a larger count has no form. It is refused before
    // anything is sent rather than cut to another count.
    if (dev.billsToPay < 0 || dev.billsToPay > 255) {
        AddEvent(cct, dev.eventBox.get(), "PAYOUT NOT SENT",
                 "A note count of " + std::to_string(dev.billsToPay) + " is outside 0 to 255");
        dev.billsToPay = 0;
        return;
    }
    const bool des = dev.cmd.desEnabled == 1;
    if (!SecuredCiphersBound(cct, dev, !des, des, cc::CC4Dispense.label)) {
        dev.billsToPay = 0;
        return;
    }
    // A fresh pump block for every dispense: a fixed one would let a
    // recorded dispense be answered again under the same cipher key.
    std::array<uint8_t, 8> pump{};
    cct.env.random->fill(pump);
    if (!Request(cct, dev, cc::CC4PumpRng, pump)) return;
    if (!Request(cct, dev, cc::CC4RequestCipher)) return;
    for (std::size_t i = 0; i < 8; ++i)
        dev.cipherKey[i] = i < dev.cmd.rxLength ? dev.cmd.rxData[i] : uint8_t{0};
    if (!Request(cct, dev, cc::EnableRecycler, {165})) return;

    const auto count = static_cast<uint8_t>(dev.billsToPay);
    std::array<uint8_t, 8> secured{};
    if (des) {
        secured = DesSecuredBytes(cct, dev, count);
    } else {
        CrcRecord in{};
        // The CC4 cipher takes sixteen bytes, the pump block then the cipher key; only the first
        // eight bytes of its output are sent.
        std::copy(pump.begin(), pump.end(), in.data);
        std::copy(dev.cipherKey.begin(), dev.cipherKey.end(), in.data + 8);
        const CrcRecord out = cct.env.ciphers->EncryptCC4Data(in);
        std::copy_n(out.data, 8, secured.begin());
    }
    // Byte 0 stays 0, bytes 1 to 8 carry the sealed bytes, and byte 9 carries the count in clear.
    std::array<uint8_t, 10> tx{0};
    std::copy(secured.begin(), secured.end(), tx.begin() + 1);
    tx[9] = count;
    dev.billsToPay = 0;
    Request(cct, dev, cc::CC4Dispense, tx);
}

void CC4StoreBillToCashbox(Cct& cct, DeviceRecord& dev) {
    // Cleared before sending, so one raised request sends one command whether or not the device
    // answers.
    dev.billToCashboxRequest = false;
    Request(cct, dev, cc::CC4StoreBillCashbox, {0});
}

} // namespace tellaro
