/*
 * Binds libcurl's functions at first use into one table kept with its error text, so that
 * load_curl and curl answer from the same cached attempt.
 */
#include "http/curl_library.h"

#include <string>

#include "util/shared_library.h"

namespace vlx::http {

namespace {

struct LoadedCurl {
    CurlLibrary functions;
    std::string error;  // why it cannot be used; empty when it can
};

LoadedCurl load_libcurl() {
    static SharedLibrary library("libcurl.so.4");
    LoadedCurl loaded;
    bool complete = library.loaded();
// The bind stands before `&&`, so the names that follow are still bound after one has failed.
#define VLX_CURL_BIND(name) complete = library.bind("curl_" #name, loaded.functions.name) && complete;
    VLX_CURL_FUNCTIONS(VLX_CURL_BIND)
#undef VLX_CURL_BIND
    if (!complete) loaded.error = library.error();
    return loaded;
}

const LoadedCurl& loaded_curl() {
    static const LoadedCurl loaded = load_libcurl();
    return loaded;
}

}  // namespace

Status load_curl() {
    const LoadedCurl& loaded = loaded_curl();
    if (!loaded.error.empty())
        return CliError::io(std::string(kClientFailure), load_failure_cause("libcurl", loaded.error));
    return {};
}

const CurlLibrary& curl() { return loaded_curl().functions; }

}  // namespace vlx::http
