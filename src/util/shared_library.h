// Libraries that only some commands need are loaded when first used rather
// than by the dynamic loader at start-up: their loading and initialisation
// cost more than everything else a quick command does.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

// The cause of an error of a library that cannot be used, "<library> could not be loaded:
// <reason>": a headline, since without it nobody could tell why the command failed.
CausePtr load_failure_cause(std::string_view library, const std::string& reason);

// A library opened by its file name (its soname, e.g. "libcurl.so.4") and kept
// for the life of the process. Failures leave the text of dlerror in
// `error()` and make `symbol` return nothing.
class SharedLibrary {
public:
    explicit SharedLibrary(const char* file);
    // A library held in memory (a module carried inside the program): written to an anonymous
    // in-memory file and opened from there, so that it leaves no file behind and nothing else
    // can change it between the write and the load. `name` names it in messages.
    SharedLibrary(const char* name, std::span<const unsigned char> image);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // Sets `out` to the function named `name` of the library (or of a library
    // it depends on); on failure sets it to null and records the reason.
    template <class F>
    bool bind(const char* name, F& out) {
        out = reinterpret_cast<F>(find(name));
        return out != nullptr;
    }

private:
    void* find(const char* name);
    // Opens `path`; on failure records the loader's reason, naming `name` when it gives none.
    void open(const char* path, const char* name);

    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace vlx
