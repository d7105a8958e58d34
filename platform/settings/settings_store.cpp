#include "settings_store.h"

#include <QByteArray>
#include <QUrl>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <utility>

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

std::unique_ptr<QSettings> OpenIni(const std::filesystem::path& file) {
    return std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
}

// Device and inode of a regular file; nullopt for anything else.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::filesystem::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::pair(st.st_dev, st.st_ino);
}

// What a sealed value is bound to: its section, compared without regard to
// case, and its key.
std::string SealedName(std::string_view section, std::string_view key) {
    std::string name(section);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name + '\0' + std::string(key);
}

} // namespace

IniSettingsStore::IniSettingsStore(const std::filesystem::path& folder, SettingsReport report)
    : file_(folder / "settings.ini"), settings_(OpenIni(file_)),
      protection_(folder / "settings.key"), report_(std::move(report)) {}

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

void IniSettingsStore::report(const std::string& message) {
    if (reported_.insert(message).second && report_) report_(message);
}

void IniSettingsStore::reportKeyFault() {
    const std::string file = protection_.keyFile().string();
    const std::string fault = protection_.keyFault();
    const std::string mend = fault.starts_with("can be read")
                                 ? "Make it readable by its owner only (chmod 600 " + file + ")"
                                 : "Move it aside; a new key is then made, and the keys and "
                                   "PINs must be entered again";
    report("The settings key file " + file + " " + fault +
           ". Stored keys and PINs are not used and none is saved until it is mended. " + mend +
           ".");
}

std::string IniSettingsStore::GetSetting(std::string_view app, std::string_view section,
                                         std::string_view key, std::string_view fallback) {
    const QVariant v = settings_->value(groupPath(app, section, key));
    if (!v.isValid()) return std::string(fallback);
    const std::string stored = v.toString().toStdString();
    if (!DataProtection::isProtected(stored)) return stored;
    if (auto plain = protection_.unprotect(stored, SealedName(section, key))) return *plain;
    // Never used: damaged, sealed under another key or for another entry.
    if (!protection_.keyFault().empty())
        reportKeyFault();
    else
        report("The stored setting " + std::string(key) + " in " + file_.string() +
               " cannot be opened (it is damaged, was sealed under another key file or belongs "
               "to another entry) and is not used; the default stands in for it. Enter it "
               "again to replace it.");
    return std::string(fallback);
}

// QSettings keeps a value it could not write in memory and says little
// about it; each write replaces the file by a new one, so a save is kept when
// a new regular file stands in place of the old.
bool IniSettingsStore::SaveSetting(std::string_view app, std::string_view section,
                                   std::string_view key, std::string_view value) {
    std::string stored(value);
    if (IsSecretKey(key)) {
        auto sealed = protection_.protect(stored, SealedName(section, key));
        if (!sealed) { // never write a key or PIN in the clear
            reportKeyFault();
            return false;
        }
        stored = *sealed;
    }
    const QString path = groupPath(app, section, key);
    const QVariant before = settings_->value(path);
    const auto fileBefore = FileIdentity(file_);
    settings_->setValue(path, QString::fromStdString(stored));
    settings_->sync();
    const auto fileAfter = FileIdentity(file_);
    if (fileAfter && fileAfter != fileBefore) return true;
    // Taken back, so that the value does not seem to stay.
    if (before.isValid())
        settings_->setValue(path, before);
    else
        settings_->remove(path);
    report("The settings file " + file_.string() +
           " cannot be written, so changed settings are not kept. Make sure it is a file in a "
           "folder you may write to, on a disk with room to spare.");
    return false;
}

} // namespace tellaro
