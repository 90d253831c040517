// Replays inputs through the fuzz targets without libFuzzer: `vlx_fuzz_replay <target> <file or
// directory>...` passes every regular file under the directories given (and every file given)
// once to the target's LLVMFuzzerTestOneInput, in name order. A crash or sanitizer report ends the
// run; so does an argument that yields no input. Every target is linked into this one program,
// its entry points renamed after it (bench/fuzz/CMakeLists.txt); replay_targets.inc lists them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ReplayTarget {
    std::string_view name;
    int (*test_one_input)(const std::uint8_t* data, std::size_t size);
    // Optional in a target, as with libFuzzer: null when the target has none.
    int (*initialize)(int* argc, char*** argv);
};

#include "replay_targets.inc"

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
    const ReplayTarget* target = nullptr;
    for (const ReplayTarget& known : kReplayTargets) {
        if (argc >= 3 && known.name == argv[1]) target = &known;
    }
    if (target == nullptr) {
        std::fprintf(stderr, "usage: %s <target> <file or directory>...\ntargets:", argv[0]);
        for (const ReplayTarget& known : kReplayTargets) std::fprintf(stderr, " %s", known.name.data());
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (target->initialize) target->initialize(&argc, &argv);
    for (int i = 2; i < argc; ++i) {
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
            target->test_one_input(exact.get(), data.size());
        }
    }
    return 0;
}
