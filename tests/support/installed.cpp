/*
 * Looks programs up in a fixed list of system directories, without reading PATH, and joins the
 * missing names into one message.
 */
#include "support/installed.h"

#include <unistd.h>

namespace vlx::test {

bool installed(std::string_view program) {
    if (program.empty()) return false;
    // An absolute path only has to exist, as it may name a data file; a bare name must be
    // executable.
    if (program.front() == '/') return ::access(std::string(program).c_str(), F_OK) == 0;
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::string path = std::string(dir) + "/" + std::string(program);
        if (::access(path.c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string not_installed(std::initializer_list<std::string_view> programs) {
    std::string missing;
    for (std::string_view program : programs) {
        if (installed(program)) continue;
        if (!missing.empty()) missing += ", ";
        missing += program;
    }
    if (!missing.empty()) missing += " not installed";
    return missing;
}

}  // namespace vlx::test
