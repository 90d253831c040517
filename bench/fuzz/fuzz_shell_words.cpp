// libFuzzer target over the shell-word splitter of editor commands: no crash, and words never
// hold more bytes than the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/shell_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto words = vlx::split_shell_words(input);
    if (words) {
        std::size_t total = 0;
        for (const auto& w : *words) total += w.size();
        if (total > input.size()) std::abort();
    }
    return 0;
}
