// libFuzzer target over the YAML reader and the page front-matter split: any input gives a
// value or an error, never a crash, leak or sanitizer report; every text the reader returns
// is written by the YAML writer and must read back as the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/pages/frontmatter.h"
#include "util/utf8.h"
#include "util/yaml_reader.h"
#include "util/yaml_writer.h"

namespace {

void check_round_trip(const std::string& text) {
    if (!vlx::is_valid_utf8(text)) std::abort();  // the reader only hands out UTF-8
    vlx::yaml::Writer w;
    w.begin_mapping();
    w.key(text);
    w.text(text);
    w.end_mapping();
    auto doc = w.finish();
    if (!doc) std::abort();
    auto back = vlx::yaml::parse(*doc);
    if (!back || back->entries.size() != 1 || back->entries[0].key.text != text ||
        back->entries[0].value.kind != vlx::yaml::Value::Kind::String || back->entries[0].value.text != text)
        std::abort();
}

void visit(const vlx::yaml::Value& v, int& budget) {
    if (--budget < 0) return;
    if (v.kind == vlx::yaml::Value::Kind::String) check_round_trip(v.text);
    for (const auto& item : v.items) visit(item, budget);
    for (const auto& entry : v.entries) {
        visit(entry.key, budget);
        visit(entry.value, budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto parsed = vlx::yaml::parse(input);
    if (parsed) {
        int budget = 64;
        visit(*parsed, budget);
    }
    vlx::pages::MarkdownInput split = vlx::pages::split_frontmatter(input);
    if (split.body.size() > input.size()) std::abort();
    if (split.title) check_round_trip(*split.title);
    return 0;
}
