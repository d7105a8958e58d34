#include "settings_store.h"

#include <QByteArray>
#include <QUrl>
#include <array>
#include <cstdlib>

namespace tellaro {
namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Application names may be folder paths; the separators must not become
// groups of their own.
QString AppGroup(std::string_view app) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Q(app)));
}

} // namespace

IniSettingsStore::IniSettingsStore(const std::filesystem::path& folder)
    : settings_(std::make_unique<QSettings>(
          QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat)),
      protection_(folder / "settings.key") {}

std::filesystem::path IniSettingsStore::DefaultFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "Tellaro";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".config" / "Tellaro";
}

bool IniSettingsStore::IsSecretKey(std::string_view key) {
    // BKEY, DKEY, PKEY<serial>, BNV<value>, DES<value> and DESKV1.
    static constexpr std::array<std::string_view, 5> kPrefixes{"BKEY", "DKEY", "PKEY", "BNV",
                                                               "DES"};
    std::string upper(key);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view p : kPrefixes)
        if (upper.starts_with(p)) return true;
    return false;
}

// "<app>/<section as first stored>/<key>": the section is matched without
// regard to case, so "Startup" and "StartUp" are one section.
QString IniSettingsStore::groupPath(std::string_view app, std::string_view section,
                                    std::string_view key) {
    const QString appGroup = AppGroup(app);
    QString sectionName = Q(section);
    settings_->beginGroup(appGroup);
    for (const QString& existing : settings_->childGroups()) {
        if (existing.compare(sectionName, Qt::CaseInsensitive) == 0) {
            sectionName = existing;
            break;
        }
    }
    settings_->endGroup();
    return appGroup + "/" + sectionName + "/" + Q(key);
}

std::string IniSettingsStore::GetSetting(std::string_view app, std::string_view section,
                                         std::string_view key, std::string_view fallback) {
    const QVariant v = settings_->value(groupPath(app, section, key));
    if (!v.isValid()) return std::string(fallback);
    const std::string stored = v.toString().toStdString();
    if (!DataProtection::isProtected(stored)) return stored;
    // A protected value that does not open (another user's key, damage) is
    // as good as missing.
    return protection_.unprotect(stored).value_or(std::string(fallback));
}

void IniSettingsStore::SaveSetting(std::string_view app, std::string_view section,
                                   std::string_view key, std::string_view value) {
    std::string stored(value);
    if (IsSecretKey(key)) {
        auto sealed = protection_.protect(stored);
        if (!sealed) return; // never write a key or PIN in the clear
        stored = *sealed;
    }
    settings_->setValue(groupPath(app, section, key), QString::fromStdString(stored));
    settings_->sync();
}

} // namespace tellaro
