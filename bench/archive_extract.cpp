// Unpacks a worker's source archive the way `vlx workers download` does (the archive read
// once, every entry checked as it is staged, then moved all or nothing into a directory that
// does not exist yet) and prints the peak resident memory in KiB and the entries unpacked.
// Usage: vlx_bench_archive_extract <archive.tar.gz> <new destination>
#include <sys/resource.h>

#include <cstdio>

#include "project/archive_intake.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vlx_bench_archive_extract <archive.tar.gz> <new destination>\n");
        return 2;
    }
    vlx::ExtractRules rules = vlx::ExtractRules::source();
    rules.max_bytes = vlx::kArchiveExtractionLimit;
    rules.max_entries = vlx::kArchiveEntryLimit;
    rules.stream_cap = vlx::kArchiveStreamCap;
    auto unpacked = vlx::extract_archive(argv[1], argv[2], rules);
    if (!unpacked) {
        std::fprintf(stderr, "%s\n", unpacked.error().message().c_str());
        return 1;
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %llu\n", usage.ru_maxrss, static_cast<unsigned long long>(unpacked->entry_count));
    return 0;
}
