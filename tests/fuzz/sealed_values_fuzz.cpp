// Sealed values on any stored text and any name: opening never harms, a
// value sealed for a name opens for that name only, and a text that opens
// seals and opens again to the same plain text.
//
// Input: the name up to the first newline, then the stored text.

#include <cstdlib>
#include <string>

#include "platform/settings/protection.h"
#include "tests/support/temp_dir.h"

namespace {

// The key file in a folder of the run's own, removed when the run ends.
struct RunKey {
    tellaro::test::TempDir folder;
    tellaro::DataProtection protection{folder.path() / "settings.key"};
};

tellaro::DataProtection& Protection() {
    static RunKey key;
    return key.protection;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = std::min(input.find('\n'), input.size());
    const std::string name = input.substr(0, cut);
    const std::string stored = input.substr(std::min(cut + 1, input.size()));
    tellaro::DataProtection& p = Protection();

    if (const auto plain = p.unprotect(stored, name)) {
        const auto again = p.protect(*plain, name);
        if (!again || p.unprotect(*again, name) != plain) std::abort();
    }
    const auto sealed = p.protect(stored, name);
    if (!sealed || !tellaro::DataProtection::isProtected(*sealed)) std::abort();
    if (p.unprotect(*sealed, name) != stored) std::abort();
    if (p.unprotect(*sealed, name + "x")) std::abort(); // bound to its name
    return 0;
}
