// The per-user settings store: texts by application name, section and key in
// one INI file, every application name a group of its own. Section names are
// compared without regard to case. Values of key and PIN settings are stored
// protected; one found unprotected is still read, and is protected the next
// time it is written. What cannot be kept or opened is told once through
// the report given at construction, with what to do about it.
//
// A settings file that cannot be read, or is damaged, is told at
// construction: the defaults stand in for every setting, and the file is
// never written over; saves are refused (and that told once) until it has
// been moved aside.
#pragma once

#include <QSettings>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "protection.h"
#include "wire/system_interfaces.h"

namespace tellaro {

// Takes a message for the operator.
using SettingsReport = std::function<void(const std::string& message)>;

class IniSettingsStore : public SettingsStore {
public:
    // `folder` holds settings.ini and the protection key settings.key.
    explicit IniSettingsStore(const std::filesystem::path& folder, SettingsReport report = {});

    // A protected value that cannot be opened, or any protected value while
    // the key file cannot be used, is reported and `fallback` returned.
    std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view fallback) override;
    // False, after a report, when the value was not kept: the file cannot be
    // written, or a key or PIN cannot be protected.
    bool SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override;

    // $XDG_CONFIG_HOME/Tellaro, else ~/.config/Tellaro.
    static std::filesystem::path DefaultFolder();
    // True for the settings that hold a BNV code, a DES key or a PIN.
    static bool IsSecretKey(std::string_view key);

private:
    void openFile();
    bool refusedWrite();
    QString groupPath(std::string_view app, std::string_view section, std::string_view key);
    void report(const std::string& message);
    void reportKeyFault();
    std::filesystem::path file_;
    std::string fileFault_;               // why the file cannot be used, or empty
    std::unique_ptr<QSettings> settings_; // none while the file cannot be used
    DataProtection protection_;
    SettingsReport report_;
    std::set<std::string> reported_;
};

} // namespace tellaro
