// The shared state of the command layer: one instance, owned by the program
// (tests make a fresh one each). Everything starts zero, empty or unbound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interfaces.h"
#include "ports.h"
#include "records.h"

namespace tellaro {

inline constexpr int kIndexListSize = 21; // OrvexDeviceIndex, PayRowDevice
inline constexpr int16_t kNoCoinAcceptor = 255;
// Rows of the system pay window; a row device after these has no row.
inline constexpr int kSystemPayRows = 12;

struct Cct {
    Environment env;
    InstallationDefaults Defaults;

    std::vector<DeviceRecord> Devices;
    uint8_t DeviceCount = 0;
    PortList ComPorts;
    int16_t SystemPort = 0;
    uint8_t ConfigAddress = 0;
    uint8_t OrvexAddress = 0;
    uint8_t KavelAddress = 0;
    uint8_t BillValidatorAddress = 0;
    bool ConfigurableDevicePresent = false;
    int16_t OrvexDeviceCount = 0;
    std::array<int16_t, kIndexListSize> OrvexDeviceIndex{};
    int16_t PayRowCount = 0;
    std::array<int16_t, kIndexListSize> PayRowDevice{};
    int16_t CoinAcceptorIndex = 0;
    int16_t SelectedDevice = 0;
    int16_t SelectedWindow = 0;
    std::vector<std::shared_ptr<DeviceDisplay>> DeviceWindows;
    // Windows the decoders call back into; none bound: nothing is shown.
    std::shared_ptr<SystemPayDisplay> SystemPayWindow;
    std::shared_ptr<NotePayoutDisplay> NotePayoutWindow;
    std::shared_ptr<RatesChartDisplay> RatesChart;
    bool RunFlag = false;
    bool SystemStarted = false;
    bool LevelRequestUnsupported = false;
    bool SystemPayRequest = false;
    bool SystemCashboxRequest = false;
    double CreditTotal = 0;
    LabelPtr CreditLabel;
    LabelPtr ValuePaidLabel;
    LabelPtr CreditTimeLabel;
    int32_t EnteredValue = 0;
    int32_t EnteredMinPayout = 0;
    std::string EnteredCurrency;
    bool SingleCurrency = false;
    bool PacketLogOn = false;
    bool LogEnabled = false;
    std::string LogFilePath;
    int32_t PacketCounter = 0;
    DesCipherRecord DesWork{};
    // While above 0 (a tick of the run, Halt), a missing reply shows no
    // message box: nothing may hold the tick, and the caller tells the
    // operator in the device's row instead. See NoResponseBoxesHeld.
    int NoResponseBoxHolds = 0;
    // Every exchange that got no reply, with a box or without: a caller
    // compares it before and after a command to know whether it went unanswered.
    uint32_t NoResponseCount = 0;
};

// The device at `index` of the device table; null when the index is outside it.
inline const DeviceRecord* DeviceAt(const Cct& cct, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= cct.Devices.size()) return nullptr;
    return &cct.Devices[static_cast<std::size_t>(index)];
}

inline DeviceRecord* DeviceAt(Cct& cct, int index) {
    return const_cast<DeviceRecord*>(DeviceAt(std::as_const(cct), index));
}

} // namespace tellaro
