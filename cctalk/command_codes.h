// Every command the layer sends: its header and the label its exchange is
// logged and reported under. A procedure names the command here and passes
// only the bytes after the header. Several labels share a header: the note
// recycler's commands reuse numbers of the hopper and validator sets.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tellaro {

struct CommandCode {
    uint8_t header;
    std::string_view label;
};

namespace cc {

// Identification and the bus.
inline constexpr CommandCode SimplePoll{254, "cc_SIMPLE_POLL"};
inline constexpr CommandCode AddressPoll{253, "cc_ADDRESS_POLL"};
inline constexpr CommandCode RequestEquipCatId{245, "cc_REQUEST_EQUIP_CAT_ID"};
inline constexpr CommandCode RequestManfId{246, "cc_REQUEST_MANF_ID"};
inline constexpr CommandCode RequestCommsRev{4, "cc_REQUEST_COMMS_REV"};
inline constexpr CommandCode RequestProductCode{244, "cc_REQUEST_PRODUCT_CODE"};
inline constexpr CommandCode RequestAddressMode{169, "cc_REQUEST_ADDRESS_MODE"};
inline constexpr CommandCode RequestSoftwareRevision{241, "cc_REQUEST_SOFTWARE_REVISION"};
inline constexpr CommandCode RequestBuildCode{192, "cc_REQUEST_BUILD_CODE"};
inline constexpr CommandCode SerialNumber{242, "cc_SERIAL_NUMBER"};
inline constexpr CommandCode RequestDataStorage{216, "cc_REQUEST_DATA_STOREAGE"};
inline constexpr CommandCode EnterPinNumber{218, "cc_ENTER_PIN_NUMBER"};
// A new PIN for the device, under the same label.
inline constexpr CommandCode EnterNewPinNumber{219, "cc_ENTER_PIN_NUMBER"};
inline constexpr CommandCode ResetDevice{1, "cc_RESET_DEVICE"};
inline constexpr CommandCode RequestCoinId{184, "cct_REQUEST_COIN_ID"};
inline constexpr CommandCode RequestBillId{157, "cc_REQUEST_BILL_ID"};
inline constexpr CommandCode RequestCountryScaling{156, "cc_REQUEST_COUNTRY_SCALING"};
inline constexpr CommandCode RequestHopperCoin{171, "cc_REQUEST_HOPPER_COIN"};
// Sent to an Orvex payout after its PIN; logged under its number.
inline constexpr CommandCode BillOperatingMode{153, "153"};

// Keys and ciphers.
inline constexpr CommandCode RequestEncryptionSupport{111, "cc_REQUEST_ENCRYPTION_SUPPORT"};
inline constexpr CommandCode RequestEncryptedMonetaryId{108, "cc_REQUEST_ENCRYPTED_MONETARY_ID"};
inline constexpr CommandCode EncryptedRequestStatus{109, "cc_ENCRYPTED_REQUEST_STATUS"};
inline constexpr CommandCode SwitchDesKey{110, "cc_SWITCH_NCRYPT_KEY"};
inline constexpr CommandCode SwitchBnvCode{137, "cc_SWITCH_ENC_CODE"};
inline constexpr CommandCode StoreEncryptionCode{136, "cc_STORE_ENCRYPTION_CODE"};
inline constexpr CommandCode PumpRng{161, "cc_PUMP_RNG"};
// The cipher key request has no name in the log.
inline constexpr CommandCode RequestCipherKey{160, " "};

// Status and polling.
inline constexpr CommandCode RequestStatus{29, "cc_REQUEST_STATUS"};
inline constexpr CommandCode McRequestStatus{47, "cc_MC_REQUEST_STATUS"};
inline constexpr CommandCode TestHopper{163, "cc_TEST_HOPPER"};
inline constexpr CommandCode RequestHopperStatus{166, "cc_REQUEST_HOPPER_STATUS"};
inline constexpr CommandCode RequestLevel{37, "cc_REQUEST_LEVEL"};
inline constexpr CommandCode ReadBufferedBillEvents{159, "cc_READ_BUFFERED_BILL_EVENTS"};
inline constexpr CommandCode ReadBufferedCreditError{229, "cc_READ_BUFFERED_CREDIT_ERROR"};
inline constexpr CommandCode ReadBarcodeData{129, "cc_READ_BARCODE_DATA"};
inline constexpr CommandCode RunUnitCalibration{34, "cc_RUN_UINT_CAL"};

// Enabling and inhibiting.
inline constexpr CommandCode ModifyInhibitStatus{231, "cc_MODIFY_INHIBIT_STATUS"};
inline constexpr CommandCode ModifyMasterInhibit{228, "cc_MODIFY_MASTER_INHIBIT"};
inline constexpr CommandCode EnableHopper{164, "cc_ENABLE_HOPPER"};
// The emergency stop has no name in the log.
inline constexpr CommandCode EmergencyStop{172, " "};
inline constexpr CommandCode RouteBill{154, "cc_ROUTE_BILL"};

// Denomination setup.
inline constexpr CommandCode GetDeviceSetup{28, "cc_GET_DEVICE_SETUP"};
inline constexpr CommandCode McGetDeviceSetup{46, "cc_MC_GET_DEVICE_SETUP"};
inline constexpr CommandCode SetRouting{20, "cc_SET_ROUTING"};
inline constexpr CommandCode McSetNoteRoute{37, "cc_MC_SET_NOTE_ROUTE"};
inline constexpr CommandCode GetRouting{21, "cc_GET_ROUTING"};
inline constexpr CommandCode McGetNoteRoute{38, "cc_MC_GET_NOTE_ROUTE"};
inline constexpr CommandCode SetValueAmount{27, "cc_SET_VALUE_AMOUNT"};
inline constexpr CommandCode McSetNoteAmount{43, "cc_MC_SET_NOTE_AMOUNT"};
inline constexpr CommandCode GetValueAmount{26, "cc_GET_VALUE_AMOUNT"};
inline constexpr CommandCode McGetNoteAmount{42, "cc_MC_GET_NOTE_AMOUNT"};
inline constexpr CommandCode GetMinPayout{25, "cc_GET_MIN_PAYOUT"};
inline constexpr CommandCode McGetMinimumPayout{41, "cc_MC_GET_MINIMUM_PAYOUT"};
inline constexpr CommandCode GetPayoutOptions{31, "cc_GET_PAYOUT_OPTIONS"};
inline constexpr CommandCode SetPayoutOptions{30, "cc_SET_PAYOUT_OPTIONS"};

// The commands that move money: payouts, floats, dispenses, emptying, and a
// note moved to the cashbox.
inline constexpr CommandCode PayoutAmount{22, "cc_PAYOUT_AMOUNT"};
inline constexpr CommandCode McPayoutAmount{39, "cc_MC_PAYOUT_AMOUNT"};
inline constexpr CommandCode FloatAmount{23, "cc_FLOAT_AMOUNT"};
inline constexpr CommandCode McFloatAmount{40, "cc_MC_FLOAT_AMOUNT"};
inline constexpr CommandCode PayoutByDenom{32, "cc_PAYOUT_BY_DENOM"};
inline constexpr CommandCode McPayoutByDenom{44, "cc_MC_PAYOUT_BY_DENOM"};
inline constexpr CommandCode FloatByDenom{33, "cc_FLOAT_BY_DENOM"};
inline constexpr CommandCode McFloatByDenom{45, "cc_MC_FLOAT_BY_DENOM"};
inline constexpr CommandCode DispenseHopperCoins{167, "cc_DISPENSE_HOPPER_COINS"};
inline constexpr CommandCode Empty{24, "cc_EMPTY"};
// The emptying of a hopper on the "CC1" interface.
inline constexpr CommandCode EmptyPayout{206, "cc_EMPTY_PAYOUT"};
// The note recycler's payout and its move of one stored note to the cashbox.
inline constexpr CommandCode CC4Dispense{28, "cc_CC4_DISPENSE"};
inline constexpr CommandCode CC4StoreBillCashbox{31, "cc_CC4_STORE_BILL_CASHBOX"};

// Every command of the group above. The exchange sends each with one attempt,
// whatever retries the device or the caller gives: a device that acted on a
// first copy whose reply was lost would act on a second one again. They are
// known by label, since the note recycler's commands reuse their headers.
inline constexpr std::array kMoneyCommands{
    PayoutAmount,    McPayoutAmount, FloatAmount,        McFloatAmount,       PayoutByDenom,
    McPayoutByDenom, FloatByDenom,   McFloatByDenom,     DispenseHopperCoins, Empty,
    EmptyPayout,     CC4Dispense,    CC4StoreBillCashbox};

// The note recycler.
inline constexpr CommandCode CC4PumpRng{22, "cc_CC4_PUMP_RNG"};
inline constexpr CommandCode CC4RequestCipher{23, "cc_CC4_REQUEST_CIPHER"};
inline constexpr CommandCode EnableRecycler{27, "cc_ENABLE_RC"};
inline constexpr CommandCode CC4GetStatus{29, "cc_CC4_GET_STATUS"};
// The status under DES: the same label, its own header.
inline constexpr CommandCode CC4GetStatusSecured{18, "cc_CC4_GET_STATUS"};
inline constexpr CommandCode CC4RequestVariableMc{24, "cc_CC4_REQ_VARIABLE_MC"};
inline constexpr CommandCode ModifyVariableMc{32, "cc_MOD_VARIABLE_MC"};
inline constexpr CommandCode RequestRecyclerVersion{33, "cc_KT37_REQUEST_RC_VERSION"};
inline constexpr CommandCode RequestTotalCount{26, "cc_REQUEST_TOTAL_COUNT"};
inline constexpr CommandCode RequestRecyclerCount{34, "cc_KT37_REQUEST_RC_COUNT"};
inline constexpr CommandCode RequestCurrentCount{36, "cc_KT37_REQUEST_CURRENT_COUNT"};

// The configuration commands share header 255; their first data byte picks
// the command.
inline constexpr CommandCode GetCurrentInterface{255, "cct_GET_CURRENT_INTERFACE"};
inline constexpr CommandCode SetInterface{255, "SET_INTERFACE"};
inline constexpr CommandCode GetInterface{255, "GET_INTERFACE"};
inline constexpr CommandCode GetConfigOptions{255, "cct_GET_CONFIG_OPTIONS"};
inline constexpr CommandCode SetConfigOptions{255, "cct_SET_CONFIG_OPTIONS"};
inline constexpr CommandCode GetRates{255, "cct_GET_RATES"};

} // namespace cc

// True for the label of a command that moves money (cc::kMoneyCommands).
constexpr bool MovesMoney(std::string_view label) {
    return std::ranges::any_of(cc::kMoneyCommands,
                               [label](const CommandCode& c) { return c.label == label; });
}

} // namespace tellaro
