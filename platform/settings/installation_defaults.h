// The installation's defaults for the key settings, from the configuration
// file beside the program.
#pragma once

#include <filesystem>

#include "wire/system_interfaces.h"

namespace tellaro {

inline constexpr const char* kInstallationFile = "tellaro.conf";

// Reads [Defaults] BnvCode, DesKey and Pin; missing entries stay empty.
InstallationDefaults LoadInstallationDefaults(const std::filesystem::path& file);

} // namespace tellaro
