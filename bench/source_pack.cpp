// Packs a directory the way `vlx workers deploy --no-git` does (walk, links
// resolved, tar.gz written to a private temporary file) and prints the peak
// resident memory in KiB. Usage: vlx_bench_source_pack <project directory>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "project/source_archive.h"

int main(int argc, char** argv) {
    if (argc != 2 || ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "usage: vlx_bench_source_pack <project directory>\n");
        return 2;
    }
    auto package = vlx::pack_source_archive(true, vlx::SourceFlavour::Worker, std::nullopt);
    if (!package) {
        std::fprintf(stderr, "%s\n", package.error().message().c_str());
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %llu\n", usage.ru_maxrss, static_cast<unsigned long long>(package->archive_size));
    return 0;
}
