// The settings the configuration dialogs read and write, under the product's
// own application name, and the entry rule every key and PIN text follows.
#pragma once

#include <string>
#include <string_view>

#include "cctalk/state.h"

namespace tellaro {

std::string ProductSetting(Cct& cct, std::string_view section, std::string_view key,
                           std::string_view fallback);

// Saves one setting. When the store did not keep it, the operator is told
// "Setting <key> not saved" (after the store's own word of why) and the
// result is false.
bool SaveProductSetting(Cct& cct, std::string_view section, std::string_view key,
                        std::string_view value);

// `length` characters, each one of 0-9 and A-F (lower case does not count).
bool IsKeyText(std::string_view text, std::size_t length);

// "Key must be <length> characters long, 0-9, A-F".
std::string KeyRuleText(std::size_t length);

// The text in upper case (ASCII letters only; other characters as they are).
std::string UpperCase(std::string_view text);

} // namespace tellaro
