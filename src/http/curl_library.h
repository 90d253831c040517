// libcurl, loaded on the first request (see util/shared_library.h): every
// call into it goes through `curl()`.
#pragma once

#include <curl/curl.h>

namespace vlx::http {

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

// libcurl, loaded once. A missing or unusable libcurl leaves nothing to make
// requests with: the program stops with an internal error naming the reason.
const CurlLibrary& curl();

}  // namespace vlx::http
