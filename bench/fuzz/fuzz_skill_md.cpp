// libFuzzer target over SKILL.md text: the front matter split, the YAML reading of its three
// keys, rendering and setting the page-ID line. A file that reads renders to a file that reads
// back as the same skill; setting a page ID never loses the front matter block.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/skills/skill_md.h"

namespace {

std::string_view trimmed_body(std::string_view body) {
    while (body.ends_with('\n')) body.remove_suffix(1);
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto skill = vlx::skills::parse_skill_md(text);
    (void)vlx::skills::skill_name_from_title(text);
    auto with_id = vlx::skills::with_skill_md_page_id(text, "0f4c2d8e-0000-4000-8000-000000000001");
    if (skill && !with_id) std::abort();  // the same delimiters, so the same success
    if (!skill) return 0;

    auto rendered = vlx::skills::render_skill_md(*skill);
    if (!rendered) return 0;
    auto back = vlx::skills::parse_skill_md(*rendered);
    if (!back) std::abort();
    if (back->name != skill->name || back->description != skill->description ||
        back->vellix_page_id != skill->vellix_page_id) {
        std::abort();
    }
    std::string_view body = trimmed_body(skill->body);
    std::string expected = body.empty() ? std::string() : std::string(body) + "\n";
    if (back->body != expected) std::abort();
    return 0;
}
