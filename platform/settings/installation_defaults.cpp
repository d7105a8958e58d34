#include "installation_defaults.h"

#include <QSettings>

namespace tellaro {

InstallationDefaults LoadInstallationDefaults(const std::filesystem::path& file) {
    QSettings ini(QString::fromStdString(file.string()), QSettings::IniFormat);
    ini.beginGroup("Defaults");
    InstallationDefaults d;
    d.bnvCode = ini.value("BnvCode").toString().toStdString();
    d.desKey = ini.value("DesKey").toString().toStdString();
    d.pin = ini.value("Pin").toString().toStdString();
    return d;
}

} // namespace tellaro
