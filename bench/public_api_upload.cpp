// Uploads a file as a public API multipart request (the file part plus text fields from a JSON
// body) and prints the process's peak resident memory: the public API side of bench/http.sh.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "output.h"
#include "public_api/client.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vlx_bench_public_api_upload BASE_URL FILE\n", stderr);
        return 2;
    }
    auto http = vlx::http::build_http_client().value();
    vlx::PublicApiClient client{&http, argv[1], "bench-token", "2026-01-01", false, false};
    auto request = client.request("POST", "/upload");
    request.body = nlohmann::json{{"part_number", "1"}, {"meta", {{"source", "bench"}}}};
    request.upload_file = std::filesystem::path(argv[2]);
    auto response = vlx::execute_public_request(http, std::move(request));
    if (!response) {
        vlx::report_error(response.error(), true);
        return response.error().exit_code();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);  // KiB
    return 0;
}
