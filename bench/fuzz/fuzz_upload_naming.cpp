// libFuzzer target over the naming and typing of uploads (the leading bytes of standard input,
// external URLs, the link target of a redirected standard input and content types from the
// command line) and over the page-ID lines of a SKILL.md front matter. Any input must give an answer, never a crash or
// a sanitizer report, and the answers must keep their promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/mime_types.h"
#include "util/page_id_lines.h"
#include "util/upload_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string text(input);

    // As the first bytes of an upload.
    std::string type = vlx::infer_upload_content_type(std::nullopt, std::nullopt, input);
    std::string name = vlx::upload_file_name(std::nullopt, input);
    if (type.empty() || !name.starts_with("upload.")) std::abort();
    if (auto sniffed = vlx::sniff_mime_type(input); sniffed && *sniffed != type) std::abort();

    // As an explicit type, a file name and a content type to name.
    (void)vlx::infer_upload_content_type(text, text, input);
    (void)vlx::external_upload_content_type(std::nullopt, text);
    (void)vlx::default_upload_file_name(input);
    (void)vlx::extension_for_mime_type(input);

    // As a URL and a link target: a name is never empty and never holds a separator.
    if (auto from_url = vlx::file_name_from_url(input); from_url && from_url->empty()) std::abort();
    if (auto from_link = vlx::source_file_name_from_link(input)) {
        if (from_link->empty() || from_link->find('/') != std::string::npos) std::abort();
    }

    // As a SKILL.md front matter: stripping never adds bytes and a second pass changes nothing.
    std::string stripped = vlx::strip_page_id_lines(input);
    if (stripped.size() > input.size() || vlx::strip_page_id_lines(stripped) != stripped) std::abort();
    return 0;
}
