// The program loads libfennick.so by file name from its own folder and binds
// the operations by their plain C names.
#include "fennick.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace {

// Finds the library beside the running test binary through /proc/self/exe, so the test fails if it
// is not there.
TEST(FennickLibrary, LoadsFromTheProgramFolderAndBindsTheFourOperations) {
    const auto path =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libfennick.so";
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails the assert here
    // rather than at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    CrcRecord input{};
    // Sixteen bytes fill data[0..15], giving the hopper and CC4 operations their keys. dataLength
    // 9 limits calcCRC to the first nine bytes.
    std::memcpy(input.data, "123456789ABCDEFG", 16);
    input.dataLength = 9;

    const struct {
        const char* name;
        CrcRecordFn linked;
    } entries[] = {
        {"calcCRC", calcCRC},
        {"EncryptHopperData", EncryptHopperData},
        {"EncryptHopperData1_2", EncryptHopperData1_2},
        {"EncryptCC4Data", EncryptCC4Data},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const auto bound = reinterpret_cast<CrcRecordFn>(dlsym(library, entry.name));
        ASSERT_NE(bound, nullptr);
        const CrcRecord viaName = bound(&input);
        const CrcRecord direct = entry.linked(&input);
        // The symbol found by name must produce the same whole record as the linked function.
        EXPECT_EQ(std::memcmp(&viaName, &direct, sizeof(CrcRecord)), 0);
    }

    const auto crc = reinterpret_cast<CrcRecordFn>(dlsym(library, "calcCRC"));
    ASSERT_NE(crc, nullptr);
    const CrcRecord result = crc(&input);
    // Same CRC 0x31C3 as the check text in the CRC tests, high byte in result0.
    EXPECT_EQ(result.result0, 0x31);
    EXPECT_EQ(result.result1, 0xC3);
    EXPECT_EQ(dlclose(library), 0);
}

} // namespace
