// libFuzzer target over the readers of a cached OpenAPI description: the tolerant walk to the
// version list and the full reads of the catalogue. Any input must give an answer or an
// error, never a crash, leak or sanitizer report; what the walk finds must be inside the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/skim.h"
#include "public_api/openapi_description.h"
#include "public_api/openapi_reader_abi.h"

// The reader module's source is linked into the target, so that its code runs under the
// sanitizers: called here by name, it must be, or the target does not link (the program's own
// copy, opened from memory uninstrumented, would stand in for it unseen).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (vlx_openapi_reader() == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kPath[] = {"components", "parameters", "vellixVersion", "schema", "enum"};
    for (std::size_t depth = 0; depth <= 5; ++depth) {
        auto found = vlx::json::skim_member(text, std::span(kPath, depth));
        if (found.status == vlx::json::SkimStatus::Found &&
            (found.value.data() < text.data() || found.value.data() + found.value.size() > text.data() + text.size())) {
            std::abort();
        }
    }
    auto description = vlx::OpenApiDescription::from_text(text);
    (void)description.check();
    (void)description.latest_version();
    auto rows = description.endpoints();
    (void)description.paths_tree_for("/v1/items/abc");
    auto tree = description.tree();
    // A text the full read accepts is the text of a tree: written and read again it gives the
    // same tree, and its catalogue reads.
    if (tree) {
        auto again = vlx::OpenApiDescription::from_tree(*tree);
        auto round_trip = again.tree();
        if (!round_trip || *round_trip != *tree || !again.check()) std::abort();
        auto again_rows = again.endpoints();
        if (!again_rows && again_rows.error().kind() != vlx::CliError::Kind::Api) std::abort();
    }
    (void)rows;
    return 0;
}
