// libFuzzer target over what the custom-block commands read: a data source
// file, a converter's document and page or block answers. The first byte holds
// the flags; the rest is the file text and the sample text, split at the first
// NUL. Any input gives a value or an error, never a crash; a plan never loses
// the file's schema when it appends or replaces rows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/workers/customblocks/block_answers.h"
#include "commands/workers/customblocks/sample_plan.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    using namespace vlx::workers::customblocks;
    if (size == 0) return 0;
    const bool row_only = data[0] & 1;
    const bool overwrite = data[0] & 2;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t cut = rest.find('\0');
    std::string_view file_text = rest.substr(0, cut);
    std::string_view sample_text = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

    if (auto page = json::deserialize<PageAnswer>(file_text)) (void)parse_page_response(page.value());
    if (auto block = json::deserialize<BlockAnswer>(file_text)) (void)parse_block_response(block.value());
    auto existing = read_sample_document(file_text, "f.json", overwrite);
    if (!existing) return 0;
    auto sample = json::parse_value(sample_text);
    if (!sample || !is_data_source_document(sample.value())) return 0;
    auto plan = plan_sample_write(existing.value(), sample.value(), row_only, overwrite);
    if (!plan) return 0;
    const nlohmann::json* kept = nullptr;
    if (auto* p = std::get_if<sample_plan::Append>(&plan.value())) kept = &p->document;
    if (auto* p = std::get_if<sample_plan::ReplaceRows>(&plan.value())) kept = &p->document;
    if (kept) {
        const nlohmann::json& before = *existing.value();
        if (before.contains("schema") != kept->contains("schema")) std::abort();
        if (before.contains("schema") && before["schema"] != (*kept)["schema"]) std::abort();
        if (!is_data_source_document(*kept)) std::abort();
    }
    (void)json::write_value(sample.value(), json::Layout::Pretty);
    return 0;
}
