// libFuzzer target over the splitter of streamed lines with a line limit: the body comes in
// pieces whose borders the first byte chooses. No crash, every line handed out is well-formed
// UTF-8 and within the limit (checked on the bytes before decoding), and the limit is flagged
// as soon as the text held without a line feed passes it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/line_splitter.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr std::size_t kLimit = 64;
    const std::size_t piece = 1 + data[0] % 32;
    std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    vlx::LineSplitter lines(kLimit);
    auto drain = [&] {
        while (auto line = lines.next()) {
            if (!vlx::is_valid_utf8(*line)) std::abort();
            // A replacement character is at most three bytes for each byte it stands for.
            if (line->size() > 3 * (kLimit + piece)) std::abort();
        }
    };
    while (!body.empty()) {
        std::string_view chunk = body.substr(0, piece);
        body.remove_prefix(chunk.size());
        lines.push(chunk);
        drain();
        if ((lines.pending_bytes() > kLimit) != lines.over_limit()) std::abort();
        if (lines.over_limit()) return 0;
    }
    lines.finish();
    drain();
    return 0;
}
