#pragma once

#include "cctalk/interfaces.h"

namespace tellaro {

// The local date and time of day.
class SystemClock : public Clock {
public:
    LocalDateTime now() override;
};

} // namespace tellaro
