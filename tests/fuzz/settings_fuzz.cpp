// The settings store reading a hostile settings file beside a hostile key
// file: every key reads without harm, and a value saved reads back as saved
// (or the save says it was not kept).
//
// Input: the key file's length (0: no key file) and bytes, then the
// settings file's text.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// In memory where the machine has such a folder, as every save is synced to
// the disk.
fs::path InMemoryWhereAny() {
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// A folder of the run's own, removed when the run ends.
const fs::path& Folder() {
    static const tellaro::test::TempDir folder(InMemoryWhereAny());
    return folder.path();
}

void Write(const fs::path& file, const uint8_t* data, std::size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path& folder = Folder();
    const std::size_t keySize = std::min<std::size_t>(data[0], size - 1);
    fs::remove(folder / "settings.key");
    if (keySize > 0) {
        Write(folder / "settings.key", data + 1, keySize);
        chmod((folder / "settings.key").c_str(), 0600);
    }
    Write(folder / "settings.ini", data + 1 + keySize, size - 1 - keySize);

    int reports = 0;
    tellaro::IniSettingsStore store(folder, [&](const std::string&) { ++reports; });
    for (const char* section : {"Startup", "StartUp", "startup"})
        for (const char* key : {"BKEY", "DKEY", "DESKV1", "PKEY1", "BNV500", "DES500", "PAYENC",
                                "LOGEN", "LOGFILEPATH"})
            (void)store.GetSetting("Tellaro", section, key, "fallback");
    for (const char* key : {"BKEY", "PAYENC"}) {
        const bool kept = store.SaveSetting("Tellaro", "Startup", key, "A1B2C3");
        const std::string back = store.GetSetting("Tellaro", "Startup", key, "fallback");
        if (kept && back != "A1B2C3") std::abort();
        if (!kept && reports == 0) std::abort(); // a save that was not kept is told
    }
    return 0;
}
