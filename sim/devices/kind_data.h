// The data that each kind of device answers its own requests from: the coin
// of a hopper, the coins of a coin acceptor, the bills of a bill validator,
// the denominations of an Orvex device. The bus file fills them.
#pragma once

#include "orvex_data.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ccsim {

// Equipment category texts of the kinds that have data and commands of
// their own.
namespace kinds {
inline constexpr std::string_view Hopper = "Payout";
inline constexpr std::string_view Kavel = "KAVEL"; // a hopper under another name
inline constexpr std::string_view CoinAcceptor = "Coin Acceptor";
inline constexpr std::string_view BillValidator = "Bill Validator";
inline constexpr std::string_view OrvexHopper = "ORVEX_HOPPER";
inline constexpr std::string_view OrvexPayout = "ORVEX_PAYOUT";
inline constexpr std::string_view NotePayout = "Note Payout";
} // namespace kinds

inline constexpr uint8_t kPositions = 16; // coin and bill positions 1..16

// Position -> the coin or bill id programmed there; other positions are empty.
using PositionIds = std::map<uint8_t, std::string>;

// The form a hopper's dispense commands must take.
enum class PayoutSecurity : uint8_t { None, Level1, Ztr11, Ztr12, Des };

// What a channel of a hopper's channel table tells of its encryption: in
// trusted mode (255) its BNV code and DES key too.
struct ChannelSupport {
    uint8_t trustedMode = 0;
    std::array<uint8_t, 6> bnvCode{}; // one hexadecimal digit value per byte
    std::array<uint8_t, 8> desKey{};  // key byte 0 first
};

struct HopperData {
    std::optional<std::string> coin;       // none: the coin request goes unanswered
    std::optional<uint16_t> detectionRate; // none: the rates request goes unanswered
    PayoutSecurity security = PayoutSecurity::None;
    std::array<uint8_t, 8> desKey{}; // key byte 0 first
    std::optional<uint32_t> level;   // coins held; none: no level sensor, never empty
    // The channel table of its coin channels (255 130 and 131); empty: none.
    std::vector<orvex::HopperChannel> channels;
    // Channel k's support answers the k-th encryption support request after
    // a read of the table; past the entries, or without one, no trust.
    std::vector<ChannelSupport> channelSupport;
};

// A Kavel note module reached through a hopper (interface CC1) or a bill
// validator (interface CC5): the options it stores, and the notes it holds,
// while which it refuses a new payout value.
struct KavelModule {
    orvex::KavelOptions options;
    uint16_t notes = 0;
};

// Something that happens at a coin acceptor or bill validator and lands in
// its event buffer: a coin or bill credit, a bill into escrow, or an error
// or status code.
struct Event {
    enum class Kind : uint8_t { Credit, Escrow, Status };
    Kind kind = Kind::Credit;
    uint8_t code = 0; // Credit, Escrow: the position 1..16; Status: the code
    uint8_t path = 0; // the sorter path of a coin credit
};

// How a device's event buffer starts.
struct BufferSetup {
    uint8_t counter = 0;        // as after power-up; a device that ran a while has another
    std::vector<Event> offered; // offered in this order from the start
};

// An event that happens at its time, counted from the device's first enable:
// a coin that a customer inserts then, whether the host reads or not.
struct TimedEvent {
    std::chrono::milliseconds at{0};
    Event event;
};

struct CoinAcceptorData {
    PositionIds coins;
    BufferSetup events;
    std::vector<TimedEvent> schedule; // in order of time
};

// The scaling of one country's bill value codes.
struct CountryScaling {
    std::string country; // two letters, as in the bill ids
    uint16_t factor = 0;
    uint8_t decimals = 0;
};

// What an encrypted monetary id carries: nine characters (three currency
// letters, the four digits of the value, two more) and the power of ten
// that scales the digits.
struct MonetaryId {
    std::string id;
    uint8_t power = 0;
};

inline constexpr uint8_t kDesCommandLevel = 101;

struct BillValidatorData {
    PositionIds bills;
    std::optional<CountryScaling> scaling;
    uint8_t encryptionLevel = 0;     // command level; kDesCommandLevel = DES
    std::array<uint8_t, 8> desKey{}; // key byte 0 first
    std::map<uint8_t, MonetaryId> monetaryIds;
    std::optional<std::string> recyclerVersion; // none: the request goes unanswered
    BufferSetup events;
    uint16_t recyclerNotes = 0;          // notes in a note recycler's store at start
    uint8_t storedChannel = 0;           // the bill position the store takes; 0 none
    std::vector<std::string> interfaces; // offered; empty: the current one alone
};

// One denomination of an Orvex device; a missing route or level means the
// device NAKs that request.
struct Denomination {
    uint32_t value = 0; // hundredths of the currency
    std::string currency;
    std::optional<uint8_t> route; // 0 paid out, 1 to the cashbox
    std::optional<uint16_t> level;
};

struct MinPayout {
    std::string currency;
    std::optional<uint32_t> value; // none: NAK
};

struct OrvexData {
    std::vector<Denomination> denominations;
    std::vector<MinPayout> minPayouts;
    // The PIN's four bytes in the order the host sends them; none: any PIN.
    std::optional<std::array<uint8_t, 4>> pin;
    std::array<uint8_t, 2> payoutOptions{};
    PayoutSecurity security = PayoutSecurity::None;
    std::array<uint8_t, 8> desKey{}; // key byte 0 first
    orvex::Setup setup;              // status, ticket, configuration, interfaces
};

} // namespace ccsim
