// expect: .Url. is not a member of .vlx::http.
// One name for one thing: in http/ as everywhere, `Url` is util/url.h's browser-rules parser.
// libcurl's URL handle is http::CurlUrl and the scheme, host and port it reads an http::Origin, so
// a handle asked for as `http::Url` does not build.
#include <string>

#include "http/transfer.h"
#include "util/url.h"

namespace vlx::http {

std::string host_of(const std::string& text) {
#ifdef VLX_PLANT
    http::Url handle;
    if (handle.parse(text)) return {};
    return handle.origin().host;
#else
    CurlUrl handle;
    if (handle.parse(text)) return {};
    const Origin origin = handle.origin();
    // Unqualified, the name is the parser of util/url.h.
    auto parsed = Url::parse(text);
    return parsed ? parsed.value().host() : origin.host;
#endif
}

}  // namespace vlx::http
