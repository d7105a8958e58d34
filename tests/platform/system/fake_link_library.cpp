// A stand-in link library with the three exports, for the binding tests: it
// answers every packet with an ACK and counts the calls.
#include "wire/packet_records.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int opens = 0;
}

EXPORT int16_t OpenCCTComPort(int32_t portNumber) {
    ++opens;
    return portNumber == 7 ? 1 : 0;
}

EXPORT void CloseCCTComPort() {}

EXPORT int32_t CCTSendPacket(tellaro::CctCommand* command, tellaro::CctCommandInfoText* info) {
    command->responseStatus = tellaro::kReplyReceived;
    command->rxLength = 1;
    command->rxData[0] = static_cast<uint8_t>(opens);
    info->packets[tellaro::kPacketPlainRx].length = 1;
    // Echo the first letter of the label so the test sees the text arrived.
    info->packets[tellaro::kPacketPlainRx].bytes[0] =
        info->commandName ? static_cast<uint8_t>(info->commandName[0]) : 0;
    return 1;
}
