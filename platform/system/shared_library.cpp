/*
 * Wraps dlopen and dlsym and keeps the last failure text in error_.
 */
#include "shared_library.h"

#include <dlfcn.h>

namespace tellaro {

SharedLibrary::~SharedLibrary() {
    if (handle_) dlclose(handle_);
}

bool SharedLibrary::open(const std::string& path) {
    // A library already open is not opened again.
    if (handle_) return true;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "cannot load " + path;
    }
    return handle_ != nullptr;
}

void* SharedLibrary::symbol(const char* name) {
    if (!handle_) return nullptr;
    // Clears any old dlerror text, so the text read after dlsym belongs to this lookup.
    dlerror();
    void* p = dlsym(handle_, name);
    if (!p) {
        const char* e = dlerror();
        error_ = e ? e : std::string("no export ") + name;
    }
    return p;
}

} // namespace tellaro
