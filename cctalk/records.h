// The records the whole system shares: one DeviceRecord per device found on
// the bus, and the companion packet record of every exchange.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces.h"
#include "text_ref.h"
#include "wire/packet_records.h"

namespace tellaro {

#pragma pack(push, 1)
// The command name and the four packet copies of one exchange (1044 bytes).
// Across the call to the link library it travels as CctCommandInfoText.
struct CctCommandInfo {
    TextRef commandName;
    uint8_t reserved1[4];
    uint8_t reserved2[2];
    PacketCopy packets[4]; // kPacketSent, kPacketReceived, kPacketPlainTx, kPacketPlainRx
    uint8_t reserved3[2];
};
#pragma pack(pop)

static_assert(sizeof(CctCommandInfo) == 1044);
static_assert(offsetof(CctCommandInfo, commandName) == 0);
static_assert(offsetof(CctCommandInfo, reserved1) == 4);
static_assert(offsetof(CctCommandInfo, reserved2) == 8);
static_assert(offsetof(CctCommandInfo, packets) == 10);
static_assert(offsetof(CctCommandInfo, packets) + 1 * sizeof(PacketCopy) == 268);
static_assert(offsetof(CctCommandInfo, packets) + 2 * sizeof(PacketCopy) == 526);
static_assert(offsetof(CctCommandInfo, packets) + 3 * sizeof(PacketCopy) == 784);
static_assert(offsetof(CctCommandInfo, reserved3) == 1042);

// The payout limit of one currency slot.
struct CurrencyInfo {
    std::string currency;
    int32_t minPayout = 0; // hundredths; -1 when the device refused the request
};

using LabelPtr = std::shared_ptr<LabelRef>;
using EventBoxPtr = std::shared_ptr<EventBoxRef>;

// One device found by discovery. Created with every field zero, empty or
// unbound, except `present`: a record stands for a device at its address
// until discovery's checksum probe finds none there.
struct DeviceRecord {
    bool present = true;
    uint8_t address = 0;
    uint8_t securityLevel = 0;
    std::string kind;
    std::string productCode;
    std::string buildCode;
    std::string commsRevision;
    std::string manufacturerId;
    std::array<uint8_t, 2> inhibitMask{};
    std::array<std::string, 17> channelIds;
    int16_t channelCount = 0;
    std::array<double, 17> channelValues{};
    std::array<uint8_t, 256> statusBytes{};
    uint8_t statusLength = 0;
    std::array<uint8_t, 4> hopperStatus{};
    LabelPtr statusLabel;
    LabelPtr eventLabel;
    std::array<LabelPtr, 3> counterLabels;
    LabelPtr levelLabel;
    EventBoxPtr eventBox;
    LabelPtr payEventLabel;
    std::array<uint8_t, 8> cipherKey{};
    uint8_t payoutOptions1 = 0;
    uint8_t payoutOptions2 = 0;
    bool pinEntered = false;
    std::string interfaceCode;
    std::string pinText;
    int16_t detectionRate = 0;
    bool ratesSupported = false;
    int16_t ratesChartRow = 0;         // its row of the rates chart, from 1; 0: none
    bool storedBnvCodeRefused = false; // kept the BNV code it answered instead
    bool pinRefused = false;           // identification's stored PIN got a NAK
    bool reenableRequest = false;
    // Its enable at Run went unanswered: the engine enables it once its poll
    // is answered again.
    bool enableOwed = false;
    bool emptyRequest = false;
    std::string softwareRevision;
    int32_t serialNumber = 0;
    std::array<uint8_t, 3> serialBytes{};
    int32_t coinsToPay = 0;
    bool hopperReady = false;
    uint8_t lastEventCounter = 0;
    // Whether lastEventCounter came from the device since this record was
    // made: the first buffer read after a start-up only takes the counter.
    bool eventCounterKnown = false;
    std::array<std::string, 6> currencies;
    uint8_t currencyCount = 0;
    std::vector<std::string> denomCodes;
    int32_t countryScaling = 0;
    bool stopRequest = false;
    bool resetRequest = false;
    int16_t windowIndex = 0;
    std::array<CurrencyInfo, 6> currencyLimits;
    bool stackRequest = false;
    int16_t denomCount = 0;
    int32_t payoutValue = 0;
    bool payoutRequest = false;
    int32_t floatValue = 0;
    bool floatRequest = false;
    int32_t hopperLevel = 0;
    bool payoutDoneShown = false;
    // A system pay dispense that was refused or whose reply was lost: its
    // notice stays on the event label, which the hopper's status polls then
    // leave alone, until the next Pay.
    bool payoutNoticeHeld = false;
    // While the system runs: its row tells that its last exchange went
    // unanswered (the label of that exchange), and what the row showed before.
    bool noResponseShown = false;
    std::string unansweredLabel;
    std::string shownBeforeNoResponse;
    std::vector<int32_t> denomValues;
    std::vector<std::string> denomRoutes;
    std::vector<int32_t> denomLevels;
    std::vector<int32_t> payCounts;
    int32_t payCountTotal = 0;
    std::vector<int32_t> floatCounts;
    int32_t floatCountTotal = 0;
    bool payByDenomRequest = false;
    bool floatByDenomRequest = false;
    int32_t floatMinPayout = 0;
    int64_t deviceTotal = 0; // hundredths, summed wide: level x value over the denominations
    std::string bnvKeyText;
    std::string desKeyText;
    std::array<uint8_t, 3> challenge{};
    int32_t billsStored = 0;
    int32_t billsDispensed = 0;
    int32_t billsToCashbox = 0;
    int16_t billsToPay = 0;
    bool billToCashboxRequest = false;
    std::array<uint8_t, 6> cc4Counters{};
    std::string recyclerVersion;
    int16_t recyclerStored = 0;
    int16_t recyclerCurrent = 0;
    CctCommand cmd{};
    CctCommandInfo cmdInfo{};
    bool multiCurrency = false;
    std::string valueCurrency;
    bool refreshLevelsRequest = false;
    int16_t barcodeState = 0;
    // The tests of the device's own window: each acts on this device only.
    bool payoutTestRequest = false;
    bool cashboxTestRequest = false;
    bool resetValuesRequest = false;
};

} // namespace tellaro
