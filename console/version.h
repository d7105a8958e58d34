// The program's version, major.minor.revision, from the project's version.
#pragma once

#include <string_view>

namespace tellaro {

inline constexpr std::string_view kProgramVersion = TELLARO_VERSION;

} // namespace tellaro
