// GETs one URL with the program's HTTP client and writes the body on standard output: the
// program's side of the request benchmark (bench/http.sh), against `curl -s`.
#include <cstdio>

#include "http/http_client.h"
#include "output.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vlx_bench_http_get URL\n", stderr);
        return 2;
    }
    auto client = vlx::http::build_http_client();
    if (!client) {
        vlx::report_error(client.error(), true);
        return 1;
    }
    auto response = client->send(vlx::http::Request::get(argv[1]));
    if (!response) {
        vlx::report_error(response.error(), true);
        return 5;
    }
    if (vlx::write_fd_all(1, response->body) != 0) return 1;
    return response->is_success() ? 0 : 5;
}
