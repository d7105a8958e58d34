// The C face of the library: one port per process, no exception crosses it.
#include "braxel.h"

#include "command.h"
#include "port.h"
#include "serialcomm.h"

#include <type_traits>

static_assert(std::is_same_v<decltype(&OpenCCTComPort), OpenCCTComPortFn>);
static_assert(std::is_same_v<decltype(&CloseCCTComPort), CloseCCTComPortFn>);
static_assert(std::is_same_v<decltype(&CCTSendPacket), CCTSendPacketFn>);

namespace {

braxel::SerialPort& Port() {
    static braxel::SerialPort port;
    return port;
}

} // namespace

extern "C" {

int16_t OpenCCTComPort(int32_t portNumber) {
    try {
        Port().Close();
        const auto path = serialcomm::DevicePathOfPort(portNumber);
        return path && Port().Open(*path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void CloseCCTComPort() { Port().Close(); }

int32_t CCTSendPacket(tellaro::CctCommand* command, tellaro::CctCommandInfoText* info) {
    if (command == nullptr) {
        return tellaro::kNoReply;
    }
    try {
        braxel::SendCommandRecord(Port(), *command, info);
    } catch (...) {
        braxel::ClearReply(*command);
    }
    return command->responseStatus;
}
}
