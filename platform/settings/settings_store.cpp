#include "settings_store.h"

#include <QByteArray>
#include <QUrl>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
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

std::string KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Why the file cannot be read, or empty when it can or is missing. Opened
// without blocking, so that a FIFO in its place does not hang the start.
std::string ReadFault(const std::filesystem::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? "" : std::string("cannot be read: ") + strerror(errno);
    struct stat st {};
    const bool statted = fstat(fd, &st) == 0;
    const int err = errno;
    close(fd);
    if (!statted) return std::string("cannot be read: ") + strerror(err);
    if (!S_ISREG(st.st_mode)) return "cannot be read: it is " + KindOfFile(st.st_mode);
    return {};
}

// Why what QSettings found makes the file unfit, or empty.
std::string StatusFault(QSettings::Status status) {
    switch (status) {
    case QSettings::NoError: return {};
    case QSettings::FormatError: return "is damaged: it holds lines that are no settings";
    case QSettings::AccessError: break;
    }
    return "cannot be read";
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
    : file_(folder / "settings.ini"), protection_(folder / "settings.key"),
      report_(std::move(report)) {
    openFile();
    if (!fileFault_.empty())
        this->report(
            "The settings file " + file_.string() + " " + fileFault_ +
            ". The console runs on the default settings: the stored keys, PINs and log "
            "settings are not used. The file is not written over, so changed settings are not "
            "kept, until it is mended and the console started again, or it is moved aside.");
}

// Nothing of a file that cannot be read whole is used: a damaged one is
// parsed only up to its first fault.
void IniSettingsStore::openFile() {
    fileFault_ = ReadFault(file_);
    if (fileFault_.empty()) {
        settings_ = OpenIni(file_);
        (void)settings_->allKeys(); // sections are parsed, and faults found, when first used
        fileFault_ = StatusFault(settings_->status());
    }
    if (!fileFault_.empty()) settings_.reset();
}

// True while the file cannot be used: the save is refused, and that said
// once. A file moved aside lets saves go to a new one.
bool IniSettingsStore::refusedWrite() {
    if (settings_) return false;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) {
        openFile();
        if (settings_) return false;
    }
    report("The settings file " + file_.string() + " " + fileFault_ +
           ", and is not written over: changed settings are not kept until it is moved aside.");
    return true;
}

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
    report("The settings key file " + file + " " + protection_.keyFault() +
           ". Stored keys and PINs are not used and none is saved until it is mended. " +
           protection_.keyMend() + ".");
}

std::string IniSettingsStore::GetSetting(std::string_view app, std::string_view section,
                                         std::string_view key, std::string_view fallback) {
    if (!settings_) return std::string(fallback);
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
    if (refusedWrite()) return false;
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
