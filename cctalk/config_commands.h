// Configuration blocks, interface requests, recycler counters and the stored
// payout channel.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "state.h"

namespace tellaro {

struct HopperChannel {
    std::string id;
    int32_t value = 0;
    uint8_t state = 0; // 0 = a virtual hopper; else its coins go to the cashbox
    uint8_t address = 0;
    uint8_t options = 0; // option byte
    std::string bnvEncryptionText;
    std::string checksumText;
};

struct HopperConfig {
    uint8_t channelCount = 0;
    std::vector<HopperChannel> channels;
};

struct KavelHopperOptions {
    uint8_t address = 0;
    uint8_t options = 0;
    std::string bnvEncryptionText;
    std::string checksumText;
    std::string desText;
    int32_t value = 0;
    std::string desKeyText;
    std::string bnvKeyText;
};

struct KavelOptions {
    uint8_t noteStored = 0;
    std::array<KavelHopperOptions, 3> hoppers;
};

using OptionsBlock = std::array<uint8_t, 64>;
inline constexpr std::size_t kBlockAddress = 16; // the device's ccTalk address
inline constexpr std::size_t kBlockOptions = 56; // its option byte

// The interface codes of a GET_INTERFACE reply as the device's record holds
// it (answered or not): the count at byte 125, code k (from 1) at bytes
// 112 - 16 (k - 1) to + 2; at most the eight codes the reply has room for,
// each once, in reply order.
std::vector<std::string> InterfaceListCodes(const CctCommand& cmd);

// "ccTalk interface" for "CCT" and so on; "Unknown interface" for a code
// not in the table.
std::string InterfaceName(std::string_view code);

// Sent directly; always true.
bool SetInterface(Cct& cct, DeviceRecord& dev, std::string_view code);
bool GetInterfaceList(Cct& cct, DeviceRecord& dev);

bool GetKavelOptions(Cct& cct, DeviceRecord& dev, KavelOptions& options);
// Options that give the hopper address 0 are not sent: false.
bool SetKavelOptions(Cct& cct, DeviceRecord& dev, const KavelOptions& options);
bool GetOrvexHopperOptions(Cct& cct, DeviceRecord& dev, HopperConfig& config);
// Sent directly to ConfigAddress, the reply not examined: true once sent. A
// table that gives a virtual hopper (state 0) address 0 is not sent: false.
bool SetOrvexHopperOptions(Cct& cct, DeviceRecord& dev, const HopperConfig& config);
// The block stays in the reply for the caller.
bool GetConfigOptionsBlock(Cct& cct, DeviceRecord& dev);
// A block that gives the device address 0 is not sent: false.
bool SetConfigOptionsBlock(Cct& cct, DeviceRecord& dev, const OptionsBlock& block);

bool RequestRecyclerCounts(Cct& cct, DeviceRecord& dev);
int16_t RequestVariableMC(Cct& cct, DeviceRecord& dev);
bool ModifyVariableMC(Cct& cct, DeviceRecord& dev, uint8_t channel);

// The texts of an option byte's switches.
std::string EnabledText(bool on);
std::string ChecksumText(uint8_t options);

} // namespace tellaro
