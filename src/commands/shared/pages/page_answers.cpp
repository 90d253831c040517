#include "commands/shared/pages/page_answers.h"

#include <nlohmann/json.hpp>

#include "public_api/response.h"

namespace vlx::shared::pages {

Result<PageMarkdown> read_page_markdown(const nlohmann::json& answer, std::string_view context) {
    VLX_TRY_ASSIGN(PageMarkdown page, decode_public_answer<PageMarkdown>(answer, context));
    if (!page.markdown) {
        return CliError::api("Page markdown response did not include `markdown`.");
    }
    return page;
}

}  // namespace vlx::shared::pages
