// A page's public API path, the one spelling of it, and the page answers that both the page and the
// skill commands read.
#pragma once

#include <string>
#include <string_view>

#include "error.h"
#include "json/raw_value.h"
#include "records/pages.h"

namespace vlx::shared::pages {

// The public API path of a page: "/v1/pages/<id>" with the ID as one encoded path segment, then
// `tail` (such as "/markdown").
std::string page_path(std::string_view page_id, std::string_view tail = {});

// A page's Markdown answer (GET /v1/pages/<id>/markdown), kept as its text, read as its record.
// Json `context` when a member fails its record; Api "Page markdown response did not include
// `markdown`." when the answer holds no Markdown text.
Result<PageMarkdown> read_page_markdown(const json::RawValue& answer, std::string_view context);

}  // namespace vlx::shared::pages
