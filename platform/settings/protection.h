// The per-user data protection of key and PIN settings: XSalsa20-Poly1305
// (libsodium secretbox) under a random key kept in a file that only the user
// can read, created at first use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tellaro {

class DataProtection {
public:
    // The key lives in `keyFile`; it is made (mode 0600) when first needed.
    explicit DataProtection(std::filesystem::path keyFile);

    // "enc1:" followed by the base64 of nonce and sealed text.
    std::optional<std::string> protect(const std::string& plain);
    // The plain text, or nullopt when the text is not a protected value or
    // does not open under this user's key.
    std::optional<std::string> unprotect(const std::string& stored);
    static bool isProtected(const std::string& stored);

private:
    bool loadKey(bool create);
    std::filesystem::path keyFile_;
    std::vector<unsigned char> key_;
};

} // namespace tellaro
