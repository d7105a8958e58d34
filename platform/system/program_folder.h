#pragma once

#include <string>

namespace tellaro {

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();

} // namespace tellaro
