/*
 * Writes the single table line to a ".part" file beside the target, then renames it over the
 * target; if either step fails, the part file is removed and `error` is set.
 */
#include "port_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace ccsim {

bool WritePortFile(const std::string& path, const std::string& portName,
                   const std::string& devicePath, std::string& error) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << kSystemPortDevice << ' ' << portName << ' ' << devicePath << '\n';
        out.close();
        if (!out) {
            error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    // rename replaces the target in one step, so a reader sees either the old file or the new one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace ccsim
