// The packet records that cross to the link library by address. Their byte
// layout is the library interface: every offset is checked below. This header
// has no dependency beyond <cstdint>, so the link library includes it as is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tellaro {

#pragma pack(push, 1)

// One packet as the link library saw it: on the wire or in plain form.
struct PacketCopy {
    int16_t timeMs; // only the received copy's value is read: the reply time
    uint8_t length; // valid bytes in `bytes`
    uint8_t bytes[255];
};

// The packet record handed to the link library (544 bytes).
struct CctCommand {
    int32_t baudRate;
    int32_t replyTimeoutMs;
    uint8_t portNumber;
    uint8_t destAddress;
    uint8_t retries;        // number of attempts
    uint8_t bnvEncryption;  // 1 = encrypt with bnvKey
    uint8_t broadcastPoll;  // 1 = the address poll
    uint8_t txLength;       // header plus data bytes
    uint8_t txData[255];    // txData[0] is the header
    uint8_t responseStatus; // 3 = reply received, 5 = no reply
    uint8_t rxLength;
    uint8_t rxData[255];  // reply data, without the header
    uint8_t nakReceived;  // 1 = the reply was a NAK
    uint8_t checksumType; // 0 = 8-bit sum, 1 = 16-bit CRC
    uint8_t bnvKey[6];    // one hexadecimal digit value per byte
    uint8_t desEnabled;
    uint8_t desKey[8];
    uint8_t reserved;
};

// The companion record in the form the link library receives: the command
// name is a reference to a zero-terminated single-byte text (null when empty).
// References are pointer sized on this platform, so this form is longer than
// the in-memory record; the packet copies keep their own layout.
struct CctCommandInfoText {
    const char* commandName;
    const char* reserved1; // never set: null
    uint8_t reserved2[2];
    PacketCopy packets[4]; // 0 sent on the wire, 1 received on the wire,
                           // 2 plain transmit, 3 plain reply
    uint8_t reserved3[2];
};

// What the last open of a port found, as the link library's separate call
// tells it: why it failed, and which other processes hold the port's device
// node open (one of them may take bytes from the line). The open's own result
// stays 1 or 0.
enum class PortOpenReason : int32_t {
    None = 0,         // the last open succeeded, or nothing was opened yet
    NotInTable = 1,   // the port number has no device path in the port table
    Missing = 2,      // the device node does not exist (any more)
    Permission = 3,   // the user may not read and write the device node
    Busy = 4,         // another program holds the port open or locked
    NotSerial = 5,    // the node is no serial port (no terminal)
    OtherFailure = 6, // any other refusal: `osError` says which
};

// Another process that has the port's device node open.
struct PortHolder {
    int32_t processId;
    char name[16]; // its command name, zero-terminated, as fuser and ps show it
};

inline constexpr int kMaxPortHolders = 8;

struct PortOpenFailure {
    PortOpenReason reason;
    int32_t osError;     // errno of the refusal, 0 when none
    int32_t groupId;     // owning group of the device node, -1 when unknown
    char path[256];      // the device path tried, zero-terminated, empty when none
    char group[64];      // the owning group's name, empty when unknown
    int32_t holderCount; // entries of `holders` in use
    PortHolder holders[kMaxPortHolders];
};

#pragma pack(pop)

static_assert(sizeof(PortHolder) == 20);
static_assert(sizeof(PortOpenFailure) == 12 + 256 + 64 + 4 + 8 * 20);

static_assert(sizeof(PacketCopy) == 258);
static_assert(offsetof(PacketCopy, timeMs) == 0);
static_assert(offsetof(PacketCopy, length) == 2);
static_assert(offsetof(PacketCopy, bytes) == 3);

static_assert(sizeof(CctCommand) == 544);
static_assert(offsetof(CctCommand, baudRate) == 0);
static_assert(offsetof(CctCommand, replyTimeoutMs) == 4);
static_assert(offsetof(CctCommand, portNumber) == 8);
static_assert(offsetof(CctCommand, destAddress) == 9);
static_assert(offsetof(CctCommand, retries) == 10);
static_assert(offsetof(CctCommand, bnvEncryption) == 11);
static_assert(offsetof(CctCommand, broadcastPoll) == 12);
static_assert(offsetof(CctCommand, txLength) == 13);
static_assert(offsetof(CctCommand, txData) == 14);
static_assert(offsetof(CctCommand, responseStatus) == 269);
static_assert(offsetof(CctCommand, rxLength) == 270);
static_assert(offsetof(CctCommand, rxData) == 271);
static_assert(offsetof(CctCommand, nakReceived) == 526);
static_assert(offsetof(CctCommand, checksumType) == 527);
static_assert(offsetof(CctCommand, bnvKey) == 528);
static_assert(offsetof(CctCommand, desEnabled) == 534);
static_assert(offsetof(CctCommand, desKey) == 535);
static_assert(offsetof(CctCommand, reserved) == 543);

static_assert(offsetof(CctCommandInfoText, commandName) == 0);
static_assert(offsetof(CctCommandInfoText, packets) == 2 * sizeof(void*) + 2);
static_assert(sizeof(CctCommandInfoText) == 2 * sizeof(void*) + 2 + 4 * 258 + 2);

// Reply status values (responseStatus).
inline constexpr uint8_t kReplyReceived = 3;
inline constexpr uint8_t kNoReply = 5;

// Indexes of the four packet copies.
inline constexpr int kPacketSent = 0;
inline constexpr int kPacketReceived = 1;
inline constexpr int kPacketPlainTx = 2;
inline constexpr int kPacketPlainRx = 3;

} // namespace tellaro

// The exports of the link library, bound by name at the first call.
extern "C" {
using OpenCCTComPortFn = int16_t (*)(int32_t portNumber);
using CloseCCTComPortFn = void (*)();
using CCTSendPacketFn = int32_t (*)(tellaro::CctCommand* command,
                                    tellaro::CctCommandInfoText* info);
// A fourth export: the reason of the last open, written into `failure`;
// returns the reason's code.
using CCTLastOpenFailureFn = int32_t (*)(tellaro::PortOpenFailure* failure);
}
