#include "installation_defaults.h"

#include <QSettings>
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
    const std::ptrdiff_t keep =
        std::distance(f.begin(), f.end()) - std::distance(r.begin(), r.end());
    if (keep < 1) return {};
    for (std::ptrdiff_t i = 0; i < keep; ++i, ++fi) prefix /= *fi;
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi)
        if (*fi != *ri) return {};
    return prefix;
}

} // namespace

InstallLayout BuiltLayout() { return {TELLARO_INSTALL_FOLDER, TELLARO_CONFIG_FROM_PREFIX}; }

fs::path InstallationFile(const fs::path& programFolder, const InstallLayout& layout) {
    // A trailing separator names the same folder.
    fs::path folder = programFolder.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    const fs::path prefix = PrefixOf(folder, layout.programFolder);
    if (prefix.empty()) return folder / kInstallationFile;
    return (prefix / layout.configFolder / kInstallationFile).lexically_normal();
}

InstallationDefaults LoadInstallationDefaults(const fs::path& file) {
    QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    ini.beginGroup("Defaults");
    InstallationDefaults d;
    d.bnvCode = ini.value("BnvCode").toString().toStdString();
    d.desKey = ini.value("DesKey").toString().toStdString();
    d.pin = ini.value("Pin").toString().toStdString();
    return d;
}

} // namespace tellaro
