#include "protection.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tellaro {
namespace {

// The earlier form: secretbox, bound to no name. Still read, no longer written.
constexpr std::string_view kPrefix1 = "enc1:";
constexpr std::string_view kPrefix2 = "enc2:";

// A key file holds the key, then a hash of it, so that damage shows before
// anything is sealed under a changed key. A file of the key alone is the
// earlier form and is still read.
constexpr std::size_t kKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kCheckSize = crypto_generichash_BYTES;
static_assert(kKeySize == crypto_secretbox_KEYBYTES);

using Bytes = std::vector<unsigned char>;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadAll(int fd, unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

Bytes KeyCheck(const unsigned char* key) {
    Bytes check(kCheckSize);
    crypto_generichash(check.data(), check.size(), key, kKeySize, nullptr, 0);
    return check;
}

// The bytes of a base64 text, or nullopt when it is empty or not wholly base64.
std::optional<Bytes> FromBase64(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Bytes bin(text.size());
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bin.data(), bin.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bin.resize(len);
    return bin;
}

std::string ToBase64(const Bytes& bin) {
    std::string text(sodium_base64_ENCODED_LEN(bin.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bin.data(), bin.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

bool IsPermission(int err) { return err == EACCES || err == EPERM; }

// The mend of a key that could not be made for another reason than
// permission: there is no file to move aside.
constexpr const char* kRoomToWrite = "Make sure its folder is one you may write to, on a disk with "
                                     "room to spare";

// The user's login name, or the number of a user without a name.
std::string LoginName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(uid);
    return found->pw_name;
}

// "alice (uid 1000)".
std::string UserName(uid_t uid) { return LoginName(uid) + " (uid " + std::to_string(uid) + ")"; }

std::string Mode(mode_t mode) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

std::string OwnerAndMode(const struct stat& st) {
    return "owned by " + UserName(st.st_uid) + ", mode " + Mode(st.st_mode);
}

// What `subject` ("It", "Its folder"), at `path` and as `st` says, must be
// made: this user's own, of mode 0<mode>.
std::string NeededOwnerAndMode(const std::string& subject, const std::filesystem::path& path,
                               const struct stat& st, const std::string& mode) {
    const uid_t me = geteuid();
    const std::string chown =
        st.st_uid == me ? "" : "chown " + LoginName(me) + " " + path.string() + " (as root), then ";
    return subject + " needs mode 0" + mode + " and you, " + UserName(me) +
           ", as its owner: " + chown + "chmod " + mode + " " + path.string();
}

std::optional<std::string> OpenEarlierForm(const Bytes& box, const Bytes& key) {
    constexpr std::size_t kNonce = crypto_secretbox_NONCEBYTES;
    if (box.size() < kNonce + crypto_secretbox_MACBYTES) return std::nullopt;
    const std::size_t sealed = box.size() - kNonce;
    std::string plain(sealed - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + kNonce, sealed, box.data(), key.data()) != 0)
        return std::nullopt;
    return plain;
}

std::optional<std::string> OpenBound(const Bytes& box, const Bytes& key, std::string_view name) {
    constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    constexpr std::size_t kTag = crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (box.size() < kNonce + kTag) return std::nullopt;
    const std::size_t sealed = box.size() - kNonce;
    std::string plain(sealed - kTag, '\0');
    unsigned long long len = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &len, nullptr, box.data() + kNonce,
            sealed, reinterpret_cast<const unsigned char*>(name.data()), name.size(), box.data(),
            key.data()) != 0)
        return std::nullopt;
    plain.resize(static_cast<std::size_t>(len));
    return plain;
}

} // namespace

DataProtection::DataProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

bool DataProtection::isProtected(const std::string& stored) {
    return stored.starts_with(kPrefix1) || stored.starts_with(kPrefix2);
}

bool DataProtection::fault(std::string why, std::string mend) {
    keyFault_ = std::move(why);
    keyMend_ = mend.empty() ? "Move it aside; a new key is then made, and the keys and PINs must "
                              "be entered again"
                            : std::move(mend);
    return false;
}

DataProtection::Key DataProtection::unusable(std::string why, std::string mend) {
    fault(std::move(why), std::move(mend));
    return Key::Unusable;
}

// The key file is there but this user may not read it: a matter of owner and
// mode, which moving the file aside (and so losing every sealed key) does not
// need.
DataProtection::Key DataProtection::refused(int err, const struct stat& st) {
    return unusable("cannot be read: " + std::string(std::strerror(err)) + " (" + OwnerAndMode(st) +
                        ")",
                    NeededOwnerAndMode("It", keyFile_, st, "600"));
}

// The key file cannot be reached or made for want of permission on its
// folder.
bool DataProtection::folderRefused(const std::string& what, int err) {
    const std::filesystem::path folder = keyFile_.parent_path();
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return fault(what + ": " + std::strerror(err));
    return fault(what + ": " + std::strerror(err) + " (its folder " + folder.string() + " is " +
                     OwnerAndMode(st) + ")",
                 NeededOwnerAndMode("Its folder", folder, st, "700"));
}

// The key file is used only when it is the user's own regular file, not a
// link, closed to everyone else, of a known size and, in its current form,
// undamaged. It is opened without blocking: a FIFO in its place must not hang.
DataProtection::Key DataProtection::loadKey() {
    if (!key_.empty()) return Key::Loaded;
    keyFault_.clear();
    if (sodium_init() < 0) return unusable("cannot be used: libsodium does not start");
    struct stat st {};
    if (lstat(keyFile_.c_str(), &st) != 0) {
        if (errno == ENOENT) return Key::Missing;
        if (IsPermission(errno)) {
            folderRefused("cannot be read", errno);
            return Key::Unusable;
        }
        return unusable(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) return unusable("is a symbolic link");
    if (!S_ISREG(st.st_mode)) return unusable("is not a regular file");
    const Fd fd(open(keyFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (IsPermission(errno)) return refused(errno, st);
        return unusable(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return unusable("is not a regular file");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return unusable("can be read or changed by other users (" + OwnerAndMode(st) + ")",
                        NeededOwnerAndMode("It", keyFile_, st, "600"));
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size != kKeySize && size != kKeySize + kCheckSize)
        return unusable("has the wrong size (" + std::to_string(size) + " bytes)");
    Bytes content(size);
    if (!ReadAll(fd.get(), content.data(), content.size())) return unusable("cannot be read");
    if (size > kKeySize &&
        KeyCheck(content.data()) != Bytes(content.begin() + kKeySize, content.end()))
        return unusable("is damaged");
    content.resize(kKeySize);
    key_ = std::move(content);
    return Key::Loaded;
}

bool DataProtection::createKey() {
    std::error_code ec;
    std::filesystem::create_directories(keyFile_.parent_path(), ec);
    Bytes content(kKeySize);
    randombytes_buf(content.data(), content.size());
    const Bytes check = KeyCheck(content.data());
    content.insert(content.end(), check.begin(), check.end());
    // O_EXCL: never overwrite a key that another instance just made.
    const Fd fd(open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     S_IRUSR | S_IWUSR));
    if (fd.get() < 0) {
        if (errno == EEXIST) return loadKey() == Key::Loaded;
        if (IsPermission(errno)) return folderRefused("cannot be made", errno);
        return fault(std::string("cannot be made: ") + std::strerror(errno), kRoomToWrite);
    }
    if (!WriteAll(fd.get(), content.data(), content.size()) || fsync(fd.get()) != 0) {
        const std::string why = std::strerror(errno);
        std::filesystem::remove(keyFile_, ec);
        return fault("cannot be written: " + why, kRoomToWrite);
    }
    content.resize(kKeySize);
    key_ = std::move(content);
    return true;
}

std::optional<std::string> DataProtection::protect(const std::string& plain,
                                                   std::string_view name) {
    const Key state = loadKey();
    if (state == Key::Unusable || (state == Key::Missing && !createKey())) return std::nullopt;
    constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    Bytes box(kNonce + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    randombytes_buf(box.data(), kNonce);
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        box.data() + kNonce, &len, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char*>(name.data()), name.size(), nullptr,
        box.data(), key_.data());
    box.resize(kNonce + static_cast<std::size_t>(len));
    return std::string(kPrefix2) + ToBase64(box);
}

std::optional<std::string> DataProtection::unprotect(const std::string& stored,
                                                     std::string_view name) {
    if (!isProtected(stored) || loadKey() != Key::Loaded) return std::nullopt;
    const auto box = FromBase64(std::string_view(stored).substr(kPrefix2.size()));
    if (!box) return std::nullopt;
    return stored.starts_with(kPrefix2) ? OpenBound(*box, key_, name) : OpenEarlierForm(*box, key_);
}

} // namespace tellaro
