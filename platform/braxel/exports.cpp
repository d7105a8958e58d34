// The C face of the library: one port per process, no exception crosses it.
#include "braxel.h"

#include "command.h"
#include "holders.h"
#include "port.h"
#include "serialcomm.h"
#include "trace.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <grp.h>
#include <sys/stat.h>

static_assert(std::is_same_v<decltype(&OpenCCTComPort), OpenCCTComPortFn>);
static_assert(std::is_same_v<decltype(&CloseCCTComPort), CloseCCTComPortFn>);
static_assert(std::is_same_v<decltype(&CCTSendPacket), CCTSendPacketFn>);
static_assert(std::is_same_v<decltype(&CCTLastOpenFailure), CCTLastOpenFailureFn>);

namespace {

braxel::SerialPort& Port() {
    static braxel::SerialPort port;
    return port;
}

tellaro::PortOpenFailure& LastFailure() {
    static tellaro::PortOpenFailure failure{};
    return failure;
}

void CopyText(char* to, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

// Every other process that has the node open: on an open that succeeded it
// may take bytes from the line; on a busy one it is the program to close.
void NameHolders(tellaro::PortOpenFailure& failure, const std::string& path) {
    const std::vector<braxel::Holder> holders = braxel::OtherHolders(path);
    if (braxel::trace::On() && !holders.empty()) {
        braxel::trace::Line(path + " is also open in " + braxel::Named(holders));
    }
    const std::size_t n = std::min<std::size_t>(holders.size(), tellaro::kMaxPortHolders);
    failure.holderCount = static_cast<int32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        failure.holders[i].processId = holders[i].processId;
        CopyText(failure.holders[i].name, sizeof failure.holders[i].name, holders[i].name);
    }
}

// What the program needs to tell the operator: for a refused node, the group
// it belongs to (the user must be in it); the other holders of the node.
tellaro::PortOpenFailure Describe(const braxel::OpenRefusal& refusal, const std::string& path) {
    tellaro::PortOpenFailure failure{refusal.reason, refusal.osError, -1, {}, {}, 0, {}};
    CopyText(failure.path, sizeof failure.path, path);
    struct stat node {};
    if (stat(path.c_str(), &node) != 0) {
        return failure;
    }
    NameHolders(failure, path);
    if (refusal.reason == tellaro::PortOpenReason::None) {
        return failure;
    }
    failure.groupId = static_cast<int32_t>(node.st_gid);
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(node.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        CopyText(failure.group, sizeof failure.group, found->gr_name);
    }
    return failure;
}

} // namespace

extern "C" {

int16_t OpenCCTComPort(int32_t portNumber) {
    try {
        Port().Close();
        LastFailure() = {tellaro::PortOpenReason::NotInTable, 0, -1, {}, {}, 0, {}};
        const auto path = serialcomm::DevicePathOfPort(portNumber);
        if (!path) {
            return 0;
        }
        const bool opened = Port().Open(*path);
        LastFailure() = Describe(Port().LastRefusal(), *path);
        return opened ? 1 : 0;
    } catch (...) {
        LastFailure() = {tellaro::PortOpenReason::OtherFailure, 0, -1, {}, {}, 0, {}};
        return 0;
    }
}

void CloseCCTComPort() { Port().Close(); }

int32_t CCTLastOpenFailure(tellaro::PortOpenFailure* failure) {
    if (failure != nullptr) {
        *failure = LastFailure();
    }
    return static_cast<int32_t>(LastFailure().reason);
}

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
