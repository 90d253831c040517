/*
 * Builds page paths and reads Markdown answers in two steps: the record is decoded first, then
 * checked for its Markdown, so a decoding error passes through unchanged.
 */
#include "commands/shared/pages/page_answers.h"

#include "public_api/response.h"
#include "util/url.h"

namespace vlx::shared::pages {

namespace {

Result<PageMarkdown> with_markdown(Result<PageMarkdown> page) {
    // A failed result has no page to look into, so success is tested first.
    if (page && !page->markdown) {
        return CliError::api("Page markdown response did not include `markdown`.");
    }
    return page;
}

}  // namespace

std::string page_path(std::string_view page_id, std::string_view tail) {
    return "/v1/pages/" + encode_path_segment(page_id) + std::string(tail);
}

Result<PageMarkdown> read_page_markdown(const json::RawValue& answer, std::string_view context) {
    return with_markdown(decode_public_answer<PageMarkdown>(answer, context));
}

}  // namespace vlx::shared::pages
