// libFuzzer target over the rewrite of JSON text without a tree: on any input, in both layouts, it
// must give the bytes of the tree path (parse_value, then write_value), or refuse what the tree
// path refuses; the input kept as a RawValue and printed pretty in pieces must give the tree's
// pretty text too. Never a crash, a leak or a sanitizer report.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "json/reindent.h"

namespace {

// Appends a piece, refusing an empty one.
struct Collect {
    std::string text;
    bool operator()(std::string_view piece) {
        if (piece.empty()) std::abort();
        text += piece;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vlx::json::Layout;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tree = vlx::json::parse_value(text);
    for (Layout layout : {Layout::Compact, Layout::Pretty}) {
        Collect rewritten;
        const auto result = vlx::json::write_text(text, layout, std::ref(rewritten));
        if (!tree) {
            if (result != vlx::json::CompactRewrite::NotJson || !rewritten.text.empty()) std::abort();
            continue;
        }
        if (result != vlx::json::CompactRewrite::Written) std::abort();
        if (rewritten.text != vlx::json::write_value(*tree, layout)) std::abort();
    }
    auto raw = vlx::json::RawValue::parse(text);
    if (static_cast<bool>(raw) != static_cast<bool>(tree)) std::abort();
    if (!raw) return 0;
    Collect printed;
    auto written = vlx::json::serialize_to(*raw, Layout::Pretty, std::ref(printed));
    if (!written || !*written) std::abort();
    if (printed.text != vlx::json::write_value(*tree, Layout::Pretty)) std::abort();
    return 0;
}
