#include "commands/shared/pages/page_answers.h"

#include "public_api/response.h"

namespace vlx::shared::pages {

namespace {

Result<PageMarkdown> with_markdown(Result<PageMarkdown> page) {
    if (page && !page->markdown) {
        return CliError::api("Page markdown response did not include `markdown`.");
    }
    return page;
}

}  // namespace

Result<PageMarkdown> read_page_markdown(const json::RawValue& answer, std::string_view context) {
    return with_markdown(decode_public_answer<PageMarkdown>(answer, context));
}

}  // namespace vlx::shared::pages
