/*
 * Finds the installation's configuration file from the program's folder and the built layout,
 * reads the three key defaults from its [Defaults] group, and turns what is wrong with the file
 * into a start-up message. InstallationFile uses PrefixOf to test whether the program folder ends
 * in the layout's program folder. LoadInstallationDefaults reports no failure itself.
 * InstallationDefaultsFault therefore checks afterwards that the file can be read and that each
 * loaded value has its digit count, and InstallationDefaultsMessage wraps any fault it finds.
 */
#include "installation_defaults.h"

#include <grp.h>
#include <sys/stat.h>

#include <QSettings>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

// TELLARO_INSTALL_FOLDER and TELLARO_CONFIG_FROM_PREFIX come from the install
// rules (cmake/Install.cmake).

namespace tellaro {
namespace fs = std::filesystem;

namespace {

// The prefix under which `folder` is `relative`, or an empty path when it is not.
fs::path PrefixOf(const fs::path& folder, const fs::path& relative) {
    const fs::path f = folder.lexically_normal();
    const fs::path r = relative.lexically_normal();
    if (r.empty() || r.is_absolute()) return {};
    fs::path prefix;
    auto fi = f.begin();
    // keep is the number of leading components of the folder that form the prefix. For
    // /usr/lib/x/tellaro ("/", "usr", "lib", "x", "tellaro") and lib/x/tellaro, keep is 2 and the
    // prefix is /usr.
    const std::ptrdiff_t keep =
        std::distance(f.begin(), f.end()) - std::distance(r.begin(), r.end());
    // When the relative path is as long as the folder or longer, nothing can be left as a prefix.
    if (keep < 1) return {};
    for (std::ptrdiff_t i = 0; i < keep; ++i, ++fi) prefix /= *fi;
    // Each remaining component must equal the relative path's in turn; any difference means no
    // prefix.
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi)
        if (*fi != *ri) return {};
    return prefix;
}

bool IsHexText(const std::string& text, std::size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// Why `file` cannot be read; for a refusal, the group and mode that would
// let the user read it.
std::string ReadFault(const fs::path& file) {
    // The fault is found by trying to open the file the way the settings are read.
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (f) {
        std::fclose(f);
        return {};
    }
    // errno is saved before stat and getgrgid can change it.
    const int error = errno;
    if (error == ENOENT) return "is missing";
    std::string fault = std::string("cannot be read: ") + std::strerror(error);
    struct stat st {};
    // Only a permission refusal on a file that stat can see gets group and mode; an unnamed group
    // shows as its number, and the mode as four octal digits such as 0640.
    if (error == EACCES && ::stat(file.c_str(), &st) == 0) {
        const group* g = ::getgrgid(st.st_gid);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        fault += " (group " + (g ? std::string(g->gr_name) : std::to_string(st.st_gid)) +
                 ", mode " + mode + ": the user must be in its group)";
    }
    return fault;
}

} // namespace

InstallLayout BuiltLayout() { return {TELLARO_INSTALL_FOLDER, TELLARO_CONFIG_FROM_PREFIX}; }

fs::path InstallationFile(const fs::path& programFolder, const InstallLayout& layout) {
    // A trailing separator names the same folder.
    fs::path folder = programFolder.lexically_normal();
    // lexically_normal keeps a trailing separator as an empty last element, which parent_path
    // removes.
    if (!folder.has_filename()) folder = folder.parent_path();
    const fs::path prefix = PrefixOf(folder, layout.programFolder);
    if (prefix.empty()) return folder / kInstallationFile;
    // With prefix /usr and configFolder "../etc/tellaro", the result normalizes to
    // /etc/tellaro/tellaro.conf.
    return (prefix / layout.configFolder / kInstallationFile).lexically_normal();
}

InstallationDefaults LoadInstallationDefaults(const fs::path& file) {
    // No read failure is reported here; a missing file leaves each field an empty string.
    QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    ini.beginGroup("Defaults");
    InstallationDefaults d;
    d.bnvCode = ini.value("BnvCode").toString().toStdString();
    d.desKey = ini.value("DesKey").toString().toStdString();
    d.pin = ini.value("Pin").toString().toStdString();
    return d;
}

std::string InstallationDefaultsFault(const fs::path& file, const InstallationDefaults& d) {
    // A read fault is reported alone, before any value is checked.
    if (std::string fault = ReadFault(file); !fault.empty()) return fault;
    const struct {
        const char* key;
        const std::string& value;
        std::size_t digits;
        const char* count;
    } entries[] = {{"BnvCode", d.bnvCode, 6, "six"},
                   {"DesKey", d.desKey, 16, "sixteen"},
                   {"Pin", d.pin, 8, "eight"}};
    std::string fault;
    for (const auto& e : entries) {
        // The digit count must match exactly: a DesKey of 15 digits fails. Faults are joined, e.g.
        // "holds no BnvCode of six hexadecimal digits, no Pin of eight hexadecimal digits under
        // [Defaults]".
        if (IsHexText(e.value, e.digits)) continue;
        fault += fault.empty() ? "holds " : ", ";
        fault += std::string("no ") + e.key + " of " + e.count + " hexadecimal digits";
    }
    if (!fault.empty()) fault += " under [Defaults]";
    return fault;
}

std::string InstallationDefaultsMessage(const fs::path& file, const std::string& fault) {
    return "The installation's configuration file " + file.string() + " " + fault +
           ". Until it is mended, a device with no key setting of its own is given zeros for "
           "the default BNV code, DES key or PIN it lacks.";
}

} // namespace tellaro
