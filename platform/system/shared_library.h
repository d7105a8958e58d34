// A shared library opened by file name, its exports looked up by name.
#pragma once

#include <string>

namespace tellaro {

class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // False with error() set when the file cannot be loaded.
    bool open(const std::string& path);
    bool isOpen() const { return handle_ != nullptr; }
    // Null with error() set when the library has no such export.
    void* symbol(const char* name);
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace tellaro
