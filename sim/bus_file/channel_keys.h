// The keys of a [device] section that give a coin hopper its channel table
// with each channel's encryption support, and a hopper or bill validator its
// Kavel note module. kind_keys.cpp consults them with its own.
#pragma once

#include "kind_keys.h"

#include <span>

namespace ccsim {

std::span<const KindKey> ChannelKindKeys();

} // namespace ccsim
