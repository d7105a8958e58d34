// The per-user settings store: texts by application name, section and key in
// one INI file, every application name a group of its own. Section names are
// compared without regard to case. Values of key and PIN settings are stored
// protected; one found unprotected is still read, and is protected the next
// time it is written.
#pragma once

#include <QSettings>
#include <filesystem>
#include <memory>

#include "cctalk/interfaces.h"
#include "protection.h"

namespace tellaro {

class IniSettingsStore : public SettingsStore {
public:
    // `folder` holds settings.ini and the protection key settings.key.
    explicit IniSettingsStore(const std::filesystem::path& folder);

    std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view fallback) override;
    void SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override;

    // $XDG_CONFIG_HOME/Tellaro, else ~/.config/Tellaro.
    static std::filesystem::path DefaultFolder();
    // True for the settings that hold a BNV code, a DES key or a PIN.
    static bool IsSecretKey(std::string_view key);

private:
    QString groupPath(std::string_view app, std::string_view section, std::string_view key);
    std::unique_ptr<QSettings> settings_;
    DataProtection protection_;
};

} // namespace tellaro
