// Replays inputs through a fuzz target without libFuzzer: every regular file under the
// directories given (and every file given) is passed once to LLVMFuzzerTestOneInput, in name
// order. A crash or sanitizer report ends the run; so does an argument that yields no input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional in a target, as with libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;

namespace {

// The files named by `arg`: itself, or the regular files below it. Empty on an error.
std::vector<fs::path> inputs_of(const fs::path& arg) {
    std::error_code ec;
    if (!fs::is_directory(arg, ec)) return fs::is_regular_file(arg, ec) ? std::vector{arg} : std::vector<fs::path>{};
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(arg, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    if (ec) return {};
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file or directory>...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        std::vector<fs::path> files = inputs_of(argv[i]);
        if (files.empty()) {
            std::fprintf(stderr, "%s: no input\n", argv[i]);
            return 1;
        }
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad()) {
                std::fprintf(stderr, "%s: cannot read\n", file.c_str());
                return 1;
            }
            // An allocation of the exact size, as libFuzzer makes: a read past the end is reported.
            std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[data.size()]);
            std::copy(data.begin(), data.end(), exact.get());
            std::fprintf(stderr, "%s (%zu bytes)\n", file.c_str(), data.size());
            LLVMFuzzerTestOneInput(exact.get(), data.size());
        }
    }
    return 0;
}
