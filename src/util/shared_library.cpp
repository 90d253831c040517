#include "util/shared_library.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "util/descriptor_paths.h"
#include "util/fd_io.h"
#include "util/unique_fd.h"

namespace vlx {

CausePtr load_failure_cause(std::string_view library, const std::string& reason) {
    return make_headline_cause(std::string(library) + " could not be loaded: " + reason);
}

SharedLibrary::SharedLibrary(const char* file) { open(file, file); }

void SharedLibrary::open(const char* path, const char* name) {
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error_ = why != nullptr ? why : std::string("cannot load ") + name;
    }
}

SharedLibrary::SharedLibrary(const char* name, std::span<const unsigned char> image) {
    auto fail = [&](const char* what, int err) {
        error_ = std::string(name) + ": " + what + ": " + std::strerror(err);
    };
    // Kernels that seal in-memory files against execution by default need MFD_EXEC asked for;
    // older ones do not know the flag.
#ifndef MFD_EXEC
    constexpr unsigned MFD_EXEC = 0x10U;
#endif
    UniqueFd file(::memfd_create(name, MFD_CLOEXEC | MFD_EXEC));
    if (!file.valid() && errno == EINVAL) file = UniqueFd(::memfd_create(name, MFD_CLOEXEC));
    if (!file.valid()) {
        fail("memfd_create", errno);
        return;
    }
    std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    if (int err = write_fd_all(file.get(), bytes); err != 0) {
        fail("write", err);
        return;
    }
    // The loader maps the file itself; the descriptor is not needed once it has.
    open(descriptor_path(file.get()).c_str(), name);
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
