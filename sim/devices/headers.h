// The command headers the simulated devices answer, one table for every
// model (the simulator does not include the console's command layer). A
// header that means one thing on every device is in hdr; the low headers that
// a kind gives its own meaning are in that kind's group; the sub-commands of
// the extension header 255 are in hdr::ext.
#pragma once

#include <cstdint>

namespace ccsim::hdr {

inline constexpr uint8_t kReset = 1;
inline constexpr uint8_t kCommsRevision = 4;
inline constexpr uint8_t kEncryptedMonetaryId = 108;
inline constexpr uint8_t kEncryptedStatus = 109;
inline constexpr uint8_t kSwitchDesKey = 110;
inline constexpr uint8_t kEncryptionSupport = 111;
inline constexpr uint8_t kReadBarcode = 129;
inline constexpr uint8_t kStoreBnvCode = 136;
inline constexpr uint8_t kSwitchBnvCode = 137;
inline constexpr uint8_t kPayoutMode = 153;
inline constexpr uint8_t kRouteBill = 154;
inline constexpr uint8_t kCountryScaling = 156;
inline constexpr uint8_t kBillId = 157;
inline constexpr uint8_t kReadBillEvents = 159;
inline constexpr uint8_t kCipherKey = 160;
inline constexpr uint8_t kPump = 161;
inline constexpr uint8_t kTestHopper = 163;
inline constexpr uint8_t kEnableHopper = 164;
inline constexpr uint8_t kHopperStatus = 166;
inline constexpr uint8_t kDispense = 167;
inline constexpr uint8_t kAddressMode = 169;
inline constexpr uint8_t kHopperCoin = 171;
inline constexpr uint8_t kEmergencyStop = 172;
inline constexpr uint8_t kCoinId = 184;
inline constexpr uint8_t kBuildCode = 192;
inline constexpr uint8_t kEmptyPayout = 206;
inline constexpr uint8_t kDataStorage = 216;
inline constexpr uint8_t kEnterPin = 218;
inline constexpr uint8_t kEnterNewPin = 219;
inline constexpr uint8_t kMasterInhibit = 228;
inline constexpr uint8_t kReadCreditEvents = 229;
inline constexpr uint8_t kInhibitMask = 231;
inline constexpr uint8_t kSoftwareRevision = 241;
inline constexpr uint8_t kSerialNumber = 242;
inline constexpr uint8_t kProductCode = 244;
inline constexpr uint8_t kEquipmentCategory = 245;
inline constexpr uint8_t kManufacturer = 246;
inline constexpr uint8_t kSimplePoll = 254;
inline constexpr uint8_t kExtension = 255;

// Sub-commands of kExtension.
namespace ext {
inline constexpr uint8_t kInterface = 129;
inline constexpr uint8_t kReadConfig = 130;
inline constexpr uint8_t kWriteConfig = 131;
inline constexpr uint8_t kDetectionRate = 132;
// Sub-commands of kInterface.
inline constexpr uint8_t kSetInterface = 13;
inline constexpr uint8_t kListInterfaces = 14;
inline constexpr uint8_t kCurrentInterface = 15;
} // namespace ext

// The coin hopper's own.
namespace hopper {
inline constexpr uint8_t kRequestLevel = 37;
inline constexpr uint8_t kDispenseToCashbox = 39;
} // namespace hopper

// The note recycler's own (a bill validator with a recycler).
namespace recycler {
inline constexpr uint8_t kDesStatus = 18;
inline constexpr uint8_t kPumpBlock = 22;
inline constexpr uint8_t kCipherKey = 23;
inline constexpr uint8_t kStoredChannel = 24;
inline constexpr uint8_t kTotalCounts = 26;
inline constexpr uint8_t kSwitchRecycler = 27;
inline constexpr uint8_t kDispenseNotes = 28;
inline constexpr uint8_t kStatus = 29;
inline constexpr uint8_t kStoreToCashbox = 31;
inline constexpr uint8_t kSetStoredChannel = 32;
inline constexpr uint8_t kVersion = 33;
inline constexpr uint8_t kHeldCount = 34;
inline constexpr uint8_t kRemainingCount = 36;
} // namespace recycler

// The Orvex hopper's and payout's own; MC: the multi-currency form.
namespace orvex {
inline constexpr uint8_t kSetRoute = 20;
inline constexpr uint8_t kRoute = 21;
inline constexpr uint8_t kPayValue = 22;
inline constexpr uint8_t kFloatValue = 23;
inline constexpr uint8_t kEmpty = 24;
inline constexpr uint8_t kMinPayout = 25;
inline constexpr uint8_t kLevel = 26;
inline constexpr uint8_t kSetLevel = 27;
inline constexpr uint8_t kSetup = 28;
inline constexpr uint8_t kStatus = 29;
inline constexpr uint8_t kSetPayoutOptions = 30;
inline constexpr uint8_t kPayoutOptions = 31;
inline constexpr uint8_t kPayCounts = 32;
inline constexpr uint8_t kFloatCounts = 33;
inline constexpr uint8_t kRunCalibration = 34;
inline constexpr uint8_t kSetRouteMC = 37;
inline constexpr uint8_t kRouteMC = 38;
inline constexpr uint8_t kPayValueMC = 39;
inline constexpr uint8_t kFloatValueMC = 40;
inline constexpr uint8_t kMinPayoutMC = 41;
inline constexpr uint8_t kLevelMC = 42;
inline constexpr uint8_t kSetLevelMC = 43;
inline constexpr uint8_t kPayCountsMC = 44;
inline constexpr uint8_t kFloatCountsMC = 45;
inline constexpr uint8_t kSetupMC = 46;
inline constexpr uint8_t kStatusMC = 47;
} // namespace orvex

} // namespace ccsim::hdr
