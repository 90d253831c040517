#include "util/open_url.h"

#include <cctype>
#include <chrono>
#include <string>

#include "util/process.h"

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
    ProcessSpec spec{{"xdg-open", std::string(url)}};
    spec.in = StdioMode::Null;
    spec.out = StdioMode::Null;
    spec.err = StdioMode::Null;
    VLX_TRY_ASSIGN(ChildProcess child, spawn_process(spec));
    std::optional<ExitStatus> status = child.wait_for(kOpenWait);
    if (!status) {
        // Still running: a browser that started in its place is taken as success.
        child.detach();
        return {};
    }
    if (!status->success()) return CliError::other("xdg-open could not open the address");
    return {};
}

}  // namespace vlx
