// The per-user data protection of key and PIN settings: XChaCha20-Poly1305
// (libsodium) under a random key kept in a file that only the user can read,
// created at first use. Each sealed value is bound to the name it is stored
// under, so a value copied to another entry does not open there.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro {

class DataProtection {
public:
    // The key lives in `keyFile`; it is made (mode 0600) when first needed.
    explicit DataProtection(std::filesystem::path keyFile);

    // "enc2:" followed by the base64 of nonce and sealed text, `name` bound
    // to it as additional data. Nullopt when the key file cannot be used.
    std::optional<std::string> protect(const std::string& plain, std::string_view name);
    // The plain text, or nullopt when the text is no well-formed protected
    // value, the key file cannot be used, or it does not open under this
    // user's key and `name`. Values of the earlier form "enc1:" carry no name.
    std::optional<std::string> unprotect(const std::string& stored, std::string_view name);
    static bool isProtected(const std::string& stored);

    // Why the key file cannot be used (after a call failed for that reason),
    // or empty: "is a symbolic link", "has the wrong size (5 bytes)", ...
    const std::string& keyFault() const { return keyFault_; }
    // What mends it: for a file or folder that refuses this user, the owner
    // and mode it needs; for a damaged key file, moving it aside.
    const std::string& keyMend() const { return keyMend_; }
    const std::filesystem::path& keyFile() const { return keyFile_; }

private:
    enum class Key { Loaded, Missing, Unusable };
    Key loadKey();
    bool createKey();
    bool fault(std::string why, std::string mend = {});
    Key unusable(std::string why, std::string mend = {});
    Key refused(int err, const struct stat& st);
    bool folderRefused(const std::string& what, int err);
    std::filesystem::path keyFile_;
    std::vector<unsigned char> key_;
    std::string keyFault_;
    std::string keyMend_;
};

} // namespace tellaro
