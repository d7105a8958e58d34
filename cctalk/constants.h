// The closed sets of texts and codes that the command layer and the windows
// compare against. Comparisons are exact and case-sensitive.
#pragma once

#include <cstdint>
#include <string_view>

namespace tellaro {

inline constexpr std::string_view kProductName = "Tellaro";

// Device kinds, as stored in DeviceRecord::kind.
namespace kind {
inline constexpr std::string_view Payout = "Payout";
inline constexpr std::string_view CoinAcceptor = "Coin Acceptor";
inline constexpr std::string_view BillValidator = "Bill Validator";
inline constexpr std::string_view NotePayout = "Note Payout";
inline constexpr std::string_view OrvexHopper = "ORVEX_HOPPER";
inline constexpr std::string_view OrvexPayout = "ORVEX_PAYOUT";
// Reported by a Kavel unit; stored as Payout.
inline constexpr std::string_view Kavel = "KAVEL";
} // namespace kind

// What a device of a stored kind is.
inline bool IsHopper(std::string_view k) { return k == kind::Payout; }
inline bool IsCoinAcceptor(std::string_view k) { return k == kind::CoinAcceptor; }
inline bool IsBillValidator(std::string_view k) { return k == kind::BillValidator; }
inline bool IsNotePayout(std::string_view k) { return k == kind::NotePayout; }
inline bool IsOrvexHopper(std::string_view k) { return k == kind::OrvexHopper; }
inline bool IsOrvexPayout(std::string_view k) { return k == kind::OrvexPayout; }
inline bool IsOrvexDevice(std::string_view k) { return IsOrvexHopper(k) || IsOrvexPayout(k); }

// Protocol interface codes, as stored in DeviceRecord::interfaceCode.
namespace iface {
inline constexpr std::string_view CCT = "CCT";
inline constexpr std::string_view CC1 = "CC1";
inline constexpr std::string_view CC2 = "CC2";
inline constexpr std::string_view CC4 = "CC4";
inline constexpr std::string_view CC5 = "CC5";
inline constexpr std::string_view CC6 = "CC6";
inline constexpr std::string_view QLP = "QLP";
} // namespace iface

// A device on one of these interfaces recycles notes: the note payout window's.
inline bool IsRecyclingInterface(std::string_view code) {
    return code == iface::CC4 || code == iface::CC6;
}

// Route names, as stored in DeviceRecord::denomRoutes.
namespace route {
inline constexpr std::string_view Payout = "Payout";
inline constexpr std::string_view Cashbox = "Cashbox";
inline constexpr std::string_view Error = "Error";
} // namespace route

// Barcode ticket state, DeviceRecord::barcodeState.
namespace barcode {
inline constexpr int16_t None = 0;
inline constexpr int16_t InEscrow = 1;
inline constexpr int16_t Stacked = 2;
} // namespace barcode

// Reply headers.
inline constexpr uint8_t kHeaderReply = 0;
inline constexpr uint8_t kHeaderNak = 5;
inline constexpr uint8_t kHeaderBusy = 6;

} // namespace tellaro
