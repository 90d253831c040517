// A small driver of the HTTP client for tests and benchmarks: sends one request with
// build_http_client and writes the answer's body on standard output; given several URLs, it
// sends the same request to each in turn on one client (so that a later one may reuse the
// connection of an earlier one). With --stream the last URL's answer is streamed to standard
// output as it arrives (BodyAction::Stream) rather than read whole; --waits-for-work sends
// long waits (Request::waits_for_work). Errors are reported as the program reports them, with its
// exit codes (5 for request errors).
//
//   vlx_http_probe [-v] [--timeout-ms N] [-H 'Name: value']... [-d BODY | --data-size N] [-X METHOD]
//                  [--stream] [--waits-for-work] URL...
//   vlx_http_probe --presigned-upload FILE [-F name=value]... URL
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "http/http_client.h"
#include "http/http_status.h"
#include "output.h"

namespace {

int fail(const vlx::CliError& error, bool verbose) {
    vlx::report_error(error, verbose);
    return error.exit_code();
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::optional<std::chrono::milliseconds> timeout;
    vlx::http::Request request;
    std::optional<std::string> upload_file;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::string> urls;
    bool stream_last = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing value after %s\n", argv[i]);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "-v") {
            verbose = true;
        } else if (arg == "--timeout-ms") {
            timeout = std::chrono::milliseconds(std::stoll(next()));
        } else if (arg == "-H") {
            std::string header = next();
            size_t colon = header.find(':');
            std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
            if (!value.empty() && value.front() == ' ') value.erase(0, 1);
            request.headers.push_back({header.substr(0, colon), value});
        } else if (arg == "-d") {
            request.body = next();
            if (request.method == "GET") request.method = "POST";
        } else if (arg == "--data-size") {
            request.body = std::string(std::stoull(next()), 'x');
            if (request.method == "GET") request.method = "POST";
        } else if (arg == "--stream") {
            stream_last = true;
        } else if (arg == "--waits-for-work") {
            request.waits_for_work = true;
        } else if (arg == "-X") {
            request.method = next();
        } else if (arg == "--presigned-upload") {
            upload_file = next();
        } else if (arg == "-F") {
            std::string field = next();
            size_t eq = field.find('=');
            fields.emplace_back(field.substr(0, eq), eq == std::string::npos ? "" : field.substr(eq + 1));
        } else {
            urls.emplace_back(arg);
        }
    }

    auto built = vlx::http::build_http_client(timeout);
    if (!built) return fail(std::move(built).error(), verbose);
    vlx::http::HttpClient client = std::move(built).value();
    for (std::size_t i = 0; i < urls.size(); ++i) {
        vlx::http::Request one = request;
        one.url = urls[i];
        vlx::http::ResponseSink to_stdout{[](const vlx::http::Response&) -> vlx::Result<vlx::http::BodyAction> {
                                              return vlx::http::BodyAction::Stream;
                                          },
                                          [](std::string_view chunk) -> vlx::Status {
                                              if (int err = vlx::write_fd_all(1, chunk); err != 0) {
                                                  return vlx::CliError::io("Failed to write output",
                                                                           vlx::os_error_cause(err));
                                              }
                                              return {};
                                          }};
        auto response = stream_last && i + 1 == urls.size() ? client.send(std::move(one), std::move(to_stdout))
                                                            : client.send(std::move(one));
        if (!response) {
            return fail(vlx::CliError::request_with_hint("Request failed", std::nullopt,
                                                         vlx::http::client_error_cause(response.error())),
                        verbose);
        }
        if (!response->is_success()) {
            return fail(vlx::CliError::api("Request failed: " + vlx::http::status_display(response->status)), verbose);
        }
        if (int err = vlx::write_fd_all(1, response->body); err != 0) {
            return fail(vlx::CliError::io("Failed to write output", vlx::os_error_cause(err)), verbose);
        }
    }
    return 0;
}
