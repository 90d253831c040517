// Uploads a file through the presigned-upload code and prints the process's peak resident
// memory: the upload side of bench/http.sh.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "http/presigned_upload.h"
#include "output.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vlx_bench_presigned_upload URL FILE\n", stderr);
        return 2;
    }
    auto client = vlx::http::build_http_client().value();
    auto status = vlx::upload_source_archive(client, argv[1], {{"key", "bench/archive.tar.gz"}, {"policy", "p"}},
                                             std::filesystem::path(argv[2]));
    if (!status) {
        vlx::report_error(status.error(), true);
        return status.error().exit_code();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);  // KiB
    return 0;
}
