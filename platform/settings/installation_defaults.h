// The installation's defaults for the key settings, from its configuration
// file: /etc/tellaro/tellaro.conf (or <prefix>/etc/tellaro/) when installed,
// beside the program when it runs from the build.
#pragma once

#include <filesystem>
#include <string>

#include "wire/system_interfaces.h"

namespace tellaro {

inline constexpr const char* kInstallationFile = "tellaro.conf";

// Where an installation keeps its files, as paths relative to its prefix.
struct InstallLayout {
    std::string programFolder; // e.g. "lib/x86_64-linux-gnu/tellaro"
    std::string configFolder;  // e.g. "../etc/tellaro" for the prefix /usr
};

// The layout this program was built for (the install rules compile it in).
InstallLayout BuiltLayout();

// The configuration file of the program in `programFolder`: when that folder
// is the layout's program folder under some prefix, the file in the layout's
// configuration folder under that prefix (so an installed tree may be unpacked
// anywhere); otherwise, as in the build tree, the file beside the program.
std::filesystem::path InstallationFile(const std::filesystem::path& programFolder,
                                       const InstallLayout& layout = BuiltLayout());

// Reads [Defaults] BnvCode, DesKey and Pin; missing entries stay empty.
InstallationDefaults LoadInstallationDefaults(const std::filesystem::path& file);

// What keeps `file` from giving the defaults `d` was read as: the file is
// missing or cannot be read, or an entry is missing or not of its digits;
// empty when all three are there. The file may hold keys, so it is readable
// by its group only: a user outside that group would otherwise run on zeros
// without a word.
std::string InstallationDefaultsFault(const std::filesystem::path& file,
                                      const InstallationDefaults& d);

// The start-up message for a fault of InstallationDefaultsFault.
std::string InstallationDefaultsMessage(const std::filesystem::path& file,
                                        const std::string& fault);

} // namespace tellaro
