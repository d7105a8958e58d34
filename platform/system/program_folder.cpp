/*
 * Finds the running program's folder from the /proc/self/exe link.
 */
#include "program_folder.h"

#include <filesystem>
#include <system_error>

namespace tellaro {

std::string ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the current working folder stands in.
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

} // namespace tellaro
