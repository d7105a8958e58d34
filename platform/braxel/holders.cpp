/*
 * Finds which other processes have a given character device open by walking /proc: each all-digit
 * entry is a process, and its fd directory is searched for a descriptor that names the same device
 * number. Named then joins what was found into one comma-separated text. An error while listing
 * stops that listing quietly, so processes whose fd directory cannot be read are left out.
 */
#include "holders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace braxel {

namespace {

namespace fs = std::filesystem;

// The process id a /proc entry names, 0 for the other entries.
int ProcessIdOf(const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    // Entries such as "self" or "net" have names that are not all digits and give 0, which the
    // caller skips.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atoi(name.c_str());
}

bool HoldsDevice(const fs::path& process, dev_t device) {
    std::error_code ec;
    for (fs::directory_iterator fd(process / "fd", ec), end; !ec && fd != end; fd.increment(ec)) {
        struct stat node {};
        // stat follows the fd link to the open file, so st_rdev compares the device itself, not
        // the link.
        if (::stat(fd->path().c_str(), &node) == 0 && S_ISCHR(node.st_mode) &&
            node.st_rdev == device) {
            return true;
        }
    }
    return false;
}

std::string CommandName(const fs::path& process) {
    std::string name;
    std::ifstream comm(process / "comm");
    std::getline(comm, name);
    return name;
}

} // namespace

std::vector<Holder> OtherHolders(const std::string& path) {
    std::vector<Holder> holders;
    struct stat node {};
    if (::stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return holders;
    const int self = static_cast<int>(::getpid());
    std::error_code ec;
    for (fs::directory_iterator entry("/proc", ec), end; !ec && entry != end; entry.increment(ec)) {
        const int pid = ProcessIdOf(*entry);
        // Skipping this process's own pid keeps its own descriptors of the device out of the list.
        if (pid == 0 || pid == self || !HoldsDevice(entry->path(), node.st_rdev)) continue;
        holders.push_back({pid, CommandName(entry->path())});
    }
    return holders;
}

std::string Named(const std::vector<Holder>& holders) {
    std::string named;
    for (const Holder& h : holders) {
        if (!named.empty()) named += ", ";
        named += "process " + std::to_string(h.processId) + " (" + h.name + ")";
    }
    return named;
}

} // namespace braxel
