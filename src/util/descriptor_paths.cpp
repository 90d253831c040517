/*
 * Asks the kernel, by reading symbolic links, what an open descriptor stands for and whether a
 * path ends up inside /proc; failures show as an empty string or false, not as an error.
 */
#include "util/descriptor_paths.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace vlx {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;

std::string link_target(const char* link) {
    char buffer[4096];
    ssize_t n = ::readlink(link, buffer, sizeof buffer);
    // readlink cuts a long target without saying so, hence a filled buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool is_proc(const std::string& path) { return path == "/proc" || path.starts_with("/proc/"); }

}  // namespace

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string descriptor_link_target(int fd) {
    std::string target = link_target(descriptor_path(fd).c_str());
    if (target.empty()) target = link_target(("/dev/fd/" + std::to_string(fd)).c_str());
    return target;
}

bool leads_into_proc(const fs::path& path) {
    fs::path current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        // Only the parent is resolved, so the last component stays a link that can be examined.
        fs::path parent = current.parent_path();
        if (parent.empty()) parent = ".";
        char resolved[PATH_MAX];
        if (::realpath(parent.c_str(), resolved) == nullptr) return false;
        const std::string dir(resolved);
        if (is_proc(dir)) return true;
        char target[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), target, sizeof(target) - 1);
        if (n < 0) return false;
        fs::path link(std::string(target, static_cast<std::size_t>(n)));
        if (link.is_absolute() && is_proc(link.native())) return true;
        // A relative target counts from the link's own directory: a link /a/b to c/d goes on at
        // /a/c/d.
        current = link.is_absolute() ? link : fs::path(dir) / link;
    }
    return false;
}

}  // namespace vlx
