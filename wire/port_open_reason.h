// The reason an errno of opening a serial port stands for. The link library
// keeps it beside the errno; the program words the reason for the operator.
#pragma once

#include <cerrno>

#include "wire/packet_records.h"

namespace tellaro {

constexpr PortOpenReason ReasonOfOpenError(int osError) {
    switch (osError) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return PortOpenReason::Missing;
    case EACCES:
    case EPERM:
    case EROFS: return PortOpenReason::Permission;
    case EBUSY:
    case EWOULDBLOCK: return PortOpenReason::Busy; // the exclusive mode, or the lock
    case ENOTTY: return PortOpenReason::NotSerial;
    default: return PortOpenReason::OtherFailure;
    }
}

} // namespace tellaro
