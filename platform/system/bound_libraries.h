// The link, cipher and DES libraries, loaded by file name at their first call
// and bound by export name.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shared_library.h"
#include "wire/system_interfaces.h"

namespace tellaro {

// Told once when a library or one of its exports cannot be bound. The program
// reports the text and ends; if it returns, the library's calls do nothing: a
// send has no reply, a cipher operation returns a zeroed record, a DES call
// leaves its record alone, and the command layer sends nothing secured.
using LoadFailureHandler = std::function<void(const std::string& message)>;

// Loads a library on first use and binds a fixed list of exports.
class LazyLibrary {
public:
    LazyLibrary(std::string path, LoadFailureHandler onFailure)
        : path_(std::move(path)), onFailure_(std::move(onFailure)) {}
    const std::string& path() const { return path_; }

protected:
    // Loads the library at the first call and binds each of `exports` (its
    // name, the slot it goes into) in order; true once every one is bound. A
    // library that failed once is not tried again.
    bool bind(std::initializer_list<std::pair<const char*, void**>> exports);
    // An export that a library may lack, once bound: null when it has none.
    void* optional(const char* name) { return bound_ ? lib_.symbol(name) : nullptr; }

private:
    std::string path_;
    LoadFailureHandler onFailure_;
    SharedLibrary lib_;
    bool tried_ = false;
    bool bound_ = false;
};

class BoundLinkLibrary : public LinkLibrary, private LazyLibrary {
public:
    using LazyLibrary::LazyLibrary;
    int16_t OpenCCTComPort(int32_t portNumber) override;
    void CloseCCTComPort() override;
    int32_t CCTSendPacket(CctCommand& command, CctCommandInfoText& info) override;
    PortOpenFailure LastOpenFailure() override;

private:
    bool ready();
    void* open_ = nullptr;
    void* failure_ = nullptr;
    void* close_ = nullptr;
    void* send_ = nullptr;
};

class BoundCipherLibrary : public CipherLibrary, private LazyLibrary {
public:
    using LazyLibrary::LazyLibrary;
    CrcRecord calcCRC(const CrcRecord& input) override;
    CrcRecord EncryptHopperData(const CrcRecord& input) override;
    CrcRecord EncryptHopperData1_2(const CrcRecord& input) override;
    CrcRecord EncryptCC4Data(const CrcRecord& input) override;
    bool isBound() override;

private:
    CrcRecord call(void* const& fn, const CrcRecord& input);
    void* crc_ = nullptr;
    void* hopper_ = nullptr;
    void* hopper12_ = nullptr;
    void* cc4_ = nullptr;
};

class BoundDesLibrary : public DesLibrary, private LazyLibrary {
public:
    using LazyLibrary::LazyLibrary;
    void desKeyGen(DesCipherRecord& record, int32_t direction) override;
    void desEnc(DesCipherRecord& record) override;
    bool isBound() override { return ready(); }

private:
    bool ready();
    void* keyGen_ = nullptr;
    void* enc_ = nullptr;
};

// File names of the three libraries, found in the program's own folder.
inline constexpr const char* kLinkLibraryFile = "libbraxel.so";
inline constexpr const char* kCipherLibraryFile = "libfennick.so";
inline constexpr const char* kDesLibraryFile = "libzindel.so";

} // namespace tellaro
