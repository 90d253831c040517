#include "util/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace vlx {

namespace {

// How long xdg-open may take to hand the address over before we stop
// waiting for its answer (it then keeps running on its own).
constexpr std::chrono::milliseconds kOpenWait{5000};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool is_openable_url(std::string_view url) {
    std::size_t scheme = 0;
    if (starts_with_ignoring_case(url, "https://")) {
        scheme = 8;
    } else if (starts_with_ignoring_case(url, "http://")) {
        scheme = 7;
    } else {
        return false;
    }
    if (url.size() == scheme) return false;
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return true;
}

Status open_url(std::string_view url) {
    if (!is_openable_url(url)) {
        return CliError::other("Refusing to open an address that is not http:// or https://");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::string program = "xdg-open";
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return CliError::io("Failed to start xdg-open", os_error_cause(err));

    auto deadline = std::chrono::steady_clock::now() + kOpenWait;
    while (true) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return CliError::io("Failed to wait for xdg-open", last_os_error_cause());
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
            return CliError::other("xdg-open could not open the address");
        }
        // Still running: a browser that started in its place is taken as success.
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace vlx
