// The simulator keeps its own table of command headers, apart from the
// console's: each header a model answers must be the one the console sends.
#include "sim/devices/headers.h"

#include "cctalk/command_codes.h"

#include <gtest/gtest.h>

namespace {

namespace hdr = ccsim::hdr;
namespace cc = tellaro::cc;

// Each row pairs a header constant that the simulator's models dispatch on with the console's
// command code for the same request. Only the header byte is compared, so a row says nothing about
// the data layout either side expects. A header added to the simulator's table needs a row here,
// or it can drift from the console unnoticed. Several rows pair constants whose names differ, such
// as kPayoutMode with BillOperatingMode, kExtension with GetInterface or kStoreBnvCode with
// StoreEncryptionCode, and this table is where that pairing is written down.
TEST(SimHeaders, AreTheConsolesHeaders) {
    // Paired entries such as kStatus and kStatusMC, or kPayValue and kPayValueMC, are separate
    // constants, each matched against its own console code, so both of a pair must agree with the
    // console.
    const struct {
        // The row's own name; on a mismatch it is printed next to the console's label, so the
        // entry can be found from both sides.
        const char* what;
        // A byte from the simulator's hdr namespace or one of its nested namespaces (hopper,
        // recycler and the third), the value a device model answers to.
        uint8_t sim;
        // The console's command code; its header member is compared and its label is printed with
        // any failure.
        tellaro::CommandCode console;
    } rows[] = {
        {"simple poll", hdr::kSimplePoll, cc::SimplePoll},
        {"equipment category", hdr::kEquipmentCategory, cc::RequestEquipCatId},
        {"manufacturer", hdr::kManufacturer, cc::RequestManfId},
        {"comms revision", hdr::kCommsRevision, cc::RequestCommsRev},
        {"product code", hdr::kProductCode, cc::RequestProductCode},
        {"address mode", hdr::kAddressMode, cc::RequestAddressMode},
        {"software revision", hdr::kSoftwareRevision, cc::RequestSoftwareRevision},
        {"build code", hdr::kBuildCode, cc::RequestBuildCode},
        {"serial number", hdr::kSerialNumber, cc::SerialNumber},
        {"data storage", hdr::kDataStorage, cc::RequestDataStorage},
        {"enter PIN", hdr::kEnterPin, cc::EnterPinNumber},
        {"enter new PIN", hdr::kEnterNewPin, cc::EnterNewPinNumber},
        {"reset", hdr::kReset, cc::ResetDevice},
        {"coin id", hdr::kCoinId, cc::RequestCoinId},
        {"bill id", hdr::kBillId, cc::RequestBillId},
        {"country scaling", hdr::kCountryScaling, cc::RequestCountryScaling},
        {"hopper coin", hdr::kHopperCoin, cc::RequestHopperCoin},
        {"payout mode", hdr::kPayoutMode, cc::BillOperatingMode},
        {"encryption support", hdr::kEncryptionSupport, cc::RequestEncryptionSupport},
        {"encrypted monetary id", hdr::kEncryptedMonetaryId, cc::RequestEncryptedMonetaryId},
        {"encrypted status", hdr::kEncryptedStatus, cc::EncryptedRequestStatus},
        {"switch DES key", hdr::kSwitchDesKey, cc::SwitchDesKey},
        {"switch BNV code", hdr::kSwitchBnvCode, cc::SwitchBnvCode},
        {"store BNV code", hdr::kStoreBnvCode, cc::StoreEncryptionCode},
        {"pump", hdr::kPump, cc::PumpRng},
        {"cipher key", hdr::kCipherKey, cc::RequestCipherKey},
        {"test hopper", hdr::kTestHopper, cc::TestHopper},
        {"hopper status", hdr::kHopperStatus, cc::RequestHopperStatus},
        {"bill events", hdr::kReadBillEvents, cc::ReadBufferedBillEvents},
        {"credit events", hdr::kReadCreditEvents, cc::ReadBufferedCreditError},
        {"barcode", hdr::kReadBarcode, cc::ReadBarcodeData},
        {"inhibit mask", hdr::kInhibitMask, cc::ModifyInhibitStatus},
        {"master inhibit", hdr::kMasterInhibit, cc::ModifyMasterInhibit},
        {"enable hopper", hdr::kEnableHopper, cc::EnableHopper},
        {"emergency stop", hdr::kEmergencyStop, cc::EmergencyStop},
        {"route bill", hdr::kRouteBill, cc::RouteBill},
        {"dispense", hdr::kDispense, cc::DispenseHopperCoins},
        {"empty payout", hdr::kEmptyPayout, cc::EmptyPayout},
        {"extension", hdr::kExtension, cc::GetInterface},
        {"hopper level", hdr::hopper::kRequestLevel, cc::RequestLevel},
        {"Orvex status", hdr::orvex::kStatus, cc::RequestStatus},
        {"Orvex status MC", hdr::orvex::kStatusMC, cc::McRequestStatus},
        {"Orvex calibration", hdr::orvex::kRunCalibration, cc::RunUnitCalibration},
        {"Orvex setup", hdr::orvex::kSetup, cc::GetDeviceSetup},
        {"Orvex setup MC", hdr::orvex::kSetupMC, cc::McGetDeviceSetup},
        {"Orvex set route", hdr::orvex::kSetRoute, cc::SetRouting},
        {"Orvex set route MC", hdr::orvex::kSetRouteMC, cc::McSetNoteRoute},
        {"Orvex route", hdr::orvex::kRoute, cc::GetRouting},
        {"Orvex route MC", hdr::orvex::kRouteMC, cc::McGetNoteRoute},
        {"Orvex set level", hdr::orvex::kSetLevel, cc::SetValueAmount},
        {"Orvex set level MC", hdr::orvex::kSetLevelMC, cc::McSetNoteAmount},
        {"Orvex level", hdr::orvex::kLevel, cc::GetValueAmount},
        {"Orvex level MC", hdr::orvex::kLevelMC, cc::McGetNoteAmount},
        {"Orvex minimum payout", hdr::orvex::kMinPayout, cc::GetMinPayout},
        {"Orvex minimum payout MC", hdr::orvex::kMinPayoutMC, cc::McGetMinimumPayout},
        {"Orvex payout options", hdr::orvex::kPayoutOptions, cc::GetPayoutOptions},
        {"Orvex set payout options", hdr::orvex::kSetPayoutOptions, cc::SetPayoutOptions},
        {"Orvex pay value", hdr::orvex::kPayValue, cc::PayoutAmount},
        {"Orvex pay value MC", hdr::orvex::kPayValueMC, cc::McPayoutAmount},
        {"Orvex float value", hdr::orvex::kFloatValue, cc::FloatAmount},
        {"Orvex float value MC", hdr::orvex::kFloatValueMC, cc::McFloatAmount},
        {"Orvex pay counts", hdr::orvex::kPayCounts, cc::PayoutByDenom},
        {"Orvex pay counts MC", hdr::orvex::kPayCountsMC, cc::McPayoutByDenom},
        {"Orvex float counts", hdr::orvex::kFloatCounts, cc::FloatByDenom},
        {"Orvex float counts MC", hdr::orvex::kFloatCountsMC, cc::McFloatByDenom},
        {"Orvex empty", hdr::orvex::kEmpty, cc::Empty},
        {"recycler dispense", hdr::recycler::kDispenseNotes, cc::CC4Dispense},
        {"recycler to cashbox", hdr::recycler::kStoreToCashbox, cc::CC4StoreBillCashbox},
        {"recycler pump", hdr::recycler::kPumpBlock, cc::CC4PumpRng},
        {"recycler cipher key", hdr::recycler::kCipherKey, cc::CC4RequestCipher},
        {"recycler switch", hdr::recycler::kSwitchRecycler, cc::EnableRecycler},
        {"recycler status", hdr::recycler::kStatus, cc::CC4GetStatus},
        {"recycler DES status", hdr::recycler::kDesStatus, cc::CC4GetStatusSecured},
        {"recycler stored channel", hdr::recycler::kStoredChannel, cc::CC4RequestVariableMc},
        {"recycler set stored channel", hdr::recycler::kSetStoredChannel, cc::ModifyVariableMc},
        {"recycler version", hdr::recycler::kVersion, cc::RequestRecyclerVersion},
        {"recycler total counts", hdr::recycler::kTotalCounts, cc::RequestTotalCount},
        {"recycler held count", hdr::recycler::kHeldCount, cc::RequestRecyclerCount},
        {"recycler remaining count", hdr::recycler::kRemainingCount, cc::RequestCurrentCount},
    };
    // EXPECT_EQ rather than ASSERT_EQ, so every mismatching row is reported in one run instead of
    // the run stopping at the first.
    for (const auto& row : rows) {
        EXPECT_EQ(row.sim, row.console.header) << row.what << " (" << row.console.label << ")";
    }
}

} // namespace
