#pragma once

#include "wire/system_interfaces.h"

namespace tellaro {

// The operating system's random source (getrandom).
class OsRandom : public RandomSource {
public:
    void fill(std::span<uint8_t> bytes) override;
};

} // namespace tellaro
