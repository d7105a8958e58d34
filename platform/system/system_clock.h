#pragma once

#include "wire/system_interfaces.h"

namespace tellaro {

// The local date and time of day, and the system's steady clock.
class SystemClock : public Clock {
public:
    LocalDateTime now() override;
    int64_t steadyMs() override;
};

} // namespace tellaro
