// The program loads libzindel.so from its own folder and binds the exports by
// name; do the same from the test program's folder.
#include "des_known_answers.h"
#include "des_test_util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace {

TEST(ZindelLibrary, LoadsFromProgramFolderAndBindsExportsByName) {
    const auto path =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libzindel.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    const auto keyGen = reinterpret_cast<DesKeyGenFn>(dlsym(library, "desKeyGen"));
    const auto enc = reinterpret_cast<DesEncFn>(dlsym(library, "desEnc"));
    ASSERT_NE(keyGen, nullptr);
    ASSERT_NE(enc, nullptr);
    EXPECT_EQ(dlsym(library, "desBuildSchedule"), nullptr);

    const auto& row = des_kat::kSubstitutionTable[0];
    EXPECT_EQ(des_test::hex(des_test::runDes(keyGen, enc, row.key, row.plain, 0)),
              des_test::hex(row.cipher));
    EXPECT_EQ(des_test::hex(des_test::runDes(keyGen, enc, row.key, row.cipher, 1)),
              des_test::hex(row.plain));
    EXPECT_EQ(dlclose(library), 0);
}

} // namespace
