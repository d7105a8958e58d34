#include "protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace tellaro {
namespace {

constexpr std::string_view kPrefix = "enc1:";

bool ReadAll(int fd, unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

DataProtection::DataProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

bool DataProtection::isProtected(const std::string& stored) { return stored.starts_with(kPrefix); }

bool DataProtection::loadKey(bool create) {
    if (!key_.empty()) return true;
    if (sodium_init() < 0) return false;
    std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
    int fd = open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool ok = ReadAll(fd, key.data(), key.size());
        close(fd);
        if (!ok) return false;
        key_ = std::move(key);
        return true;
    }
    if (!create) return false;
    std::error_code ec;
    std::filesystem::create_directories(keyFile_.parent_path(), ec);
    randombytes_buf(key.data(), key.size());
    // O_EXCL: never overwrite a key that another instance just made.
    fd = open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return errno == EEXIST && loadKey(false);
    const bool ok = WriteAll(fd, key.data(), key.size());
    close(fd);
    if (!ok) {
        std::filesystem::remove(keyFile_, ec);
        return false;
    }
    key_ = std::move(key);
    return true;
}

std::optional<std::string> DataProtection::protect(const std::string& plain) {
    if (!loadKey(true)) return std::nullopt;
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   plain.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key_.data());
    std::string text(sodium_base64_ENCODED_LEN(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return std::string(kPrefix) + text;
}

std::optional<std::string> DataProtection::unprotect(const std::string& stored) {
    if (!isProtected(stored) || !loadKey(false)) return std::nullopt;
    const std::string_view b64 = std::string_view(stored).substr(kPrefix.size());
    std::vector<unsigned char> box(b64.size());
    std::size_t len = 0;
    if (sodium_base642bin(box.data(), box.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    const unsigned char* nonce = box.data();
    const std::size_t sealed = len - crypto_secretbox_NONCEBYTES;
    std::string plain(sealed - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, sealed, nonce,
                                   key_.data()) != 0)
        return std::nullopt;
    return plain;
}

} // namespace tellaro
