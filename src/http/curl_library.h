// libcurl, loaded on the first request (see util/shared_library.h): every
// call into it goes through `curl()`.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "error.h"

namespace vlx::http {

// The message of every error that leaves no HTTP client to make requests with.
inline constexpr std::string_view kClientFailure = "Failed to build the HTTP client";

// The functions of libcurl this program calls, named without the "curl_"
// prefix.
// clang-format off
#define VLX_CURL_FUNCTIONS(X) \
    X(global_init)            \
    X(easy_init)              \
    X(easy_cleanup)           \
    X(easy_reset)             \
    X(easy_setopt)            \
    X(easy_getinfo)           \
    X(easy_strerror)          \
    X(free)                   \
    X(multi_init)             \
    X(multi_cleanup)          \
    X(multi_add_handle)       \
    X(multi_remove_handle)    \
    X(multi_perform)          \
    X(multi_poll)             \
    X(multi_wakeup)           \
    X(multi_info_read)        \
    X(slist_append)           \
    X(slist_free_all)         \
    X(url)                    \
    X(url_cleanup)            \
    X(url_get)                \
    X(url_set)                \
    X(url_strerror)
// clang-format on

struct CurlLibrary {
#define VLX_CURL_FIELD(name) decltype(&::curl_##name) name = nullptr;
    VLX_CURL_FUNCTIONS(VLX_CURL_FIELD)
#undef VLX_CURL_FIELD
};

// Loads libcurl, once: a missing library, or one that lacks a function, is a
// CliError::Io whose headline cause names the loader's reason.
Status load_curl();
// The functions, once `load_curl` has succeeded: every client is built after it,
// so whatever works on a client may call them.
const CurlLibrary& curl();

}  // namespace vlx::http
