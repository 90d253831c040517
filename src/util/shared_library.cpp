#include "util/shared_library.h"

#include <dlfcn.h>

namespace vlx {

SharedLibrary::SharedLibrary(const char* file) {
    handle_ = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error_ = why != nullptr ? why : std::string("cannot load ") + file;
    }
}

void* SharedLibrary::find(const char* name) {
    if (handle_ == nullptr) return nullptr;
    // Clear any earlier error so that the one read below belongs to this lookup.
    ::dlerror();
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr && error_.empty()) {
        const char* why = ::dlerror();
        error_ = why != nullptr ? why : std::string("missing symbol ") + name;
    }
    return symbol;
}

}  // namespace vlx
