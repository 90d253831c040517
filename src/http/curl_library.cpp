#include "http/curl_library.h"

#include <cstdio>
#include <cstdlib>

#include "output.h"
#include "util/shared_library.h"

namespace vlx::http {

namespace {

CurlLibrary load() {
    static SharedLibrary library("libcurl.so.4");
    CurlLibrary functions;
    bool complete = library.loaded();
#define VLX_CURL_BIND(name) complete = library.bind("curl_" #name, functions.name) && complete;
    VLX_CURL_FUNCTIONS(VLX_CURL_BIND)
#undef VLX_CURL_BIND
    if (!complete) {
        write_stderr("internal error: failed to build HTTP client: " + library.error() + "\n");
        std::abort();
    }
    return functions;
}

}  // namespace

const CurlLibrary& curl() {
    static const CurlLibrary functions = load();
    return functions;
}

}  // namespace vlx::http
