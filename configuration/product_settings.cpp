/*
 * Thin wrappers over the environment's settings store, always under kProductName, plus the text
 * checks the key and PIN boxes use: a fixed-length upper-case hexadecimal test, the rule message
 * that goes with it, and an ASCII-only upper-casing that leaves other bytes untouched.
 */
#include "product_settings.h"

#include <algorithm>

#include "cctalk/constants.h"

namespace tellaro {

std::string ProductSetting(Cct& cct, std::string_view section, std::string_view key,
                           std::string_view fallback) {
    return cct.env.settings->GetSetting(kProductName, section, key, fallback);
}

bool SaveProductSetting(Cct& cct, std::string_view section, std::string_view key,
                        std::string_view value) {
    if (cct.env.settings->SaveSetting(kProductName, section, key, value)) return true;
    cct.env.op->showMessage("Setting " + std::string(key) + " not saved", MessageIcon::Exclamation);
    return false;
}

bool IsKeyText(std::string_view text, std::size_t length) {
    // The length is checked first, so an empty text passes only when `length` is zero; "0a" fails
    // for length 2 because a lower-case letter is outside both ranges.
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

std::string KeyRuleText(std::size_t length) {
    return "Key must be " + std::to_string(length) + " characters long, 0-9, A-F";
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace tellaro
