// libFuzzer target over the compact rewrite of JSON text: on any input it must give the bytes
// of the tree path (parse_value, then write_value in the compact layout), or refuse what the
// tree path refuses, and never crash, leak or raise a sanitizer report.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/reindent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string rewritten;
    const auto result = vlx::json::write_compact_text(text, [&](std::string_view piece) {
        if (piece.empty()) std::abort();
        rewritten += piece;
        return true;
    });
    auto tree = vlx::json::parse_value(text);
    if (!tree) {
        if (result != vlx::json::CompactRewrite::NotJson || !rewritten.empty()) std::abort();
        return 0;
    }
    if (result != vlx::json::CompactRewrite::Written) std::abort();
    if (rewritten != vlx::json::write_value(*tree, vlx::json::Layout::Compact)) std::abort();
    return 0;
}
