// The C exports of the ccTalk link library libbraxel.so. The program binds
// them by name; the port is one per process.
#pragma once

#include "wire/packet_records.h"

#define BRAXEL_EXPORT __attribute__((visibility("default")))

extern "C" {

// Opens COM<portNumber> of the port table, closing a port opened before.
// 1 when the port is open, 0 otherwise.
BRAXEL_EXPORT int16_t OpenCCTComPort(int32_t portNumber);

BRAXEL_EXPORT void CloseCCTComPort();

// Why the last OpenCCTComPort failed, as serial libraries keep an open's
// error apart from its result: writes it into `failure` (when not null) and
// returns its reason's code, 0 after an open that succeeded.
BRAXEL_EXPORT int32_t CCTLastOpenFailure(tellaro::PortOpenFailure* failure);

// One exchange as `command` describes it; writes its reply fields and, when
// `info` is not null, the four packet copies. Returns `responseStatus`.
BRAXEL_EXPORT int32_t CCTSendPacket(tellaro::CctCommand* command,
                                    tellaro::CctCommandInfoText* info);
}
