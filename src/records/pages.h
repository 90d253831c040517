// Records of the public API's page answers that the program reads itself: a page's Markdown and
// the ID of a page it created or changed. Where the whole answer is printed, it is printed as it
// came; these records read only what the program uses of it.
#pragma once

#include <optional>
#include <string>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

// The answer of GET /v1/pages/<id>/markdown. Each member is used only when it has its type: a
// missing or wrong `markdown` is reported by the command that needs it.
struct PageMarkdown {
    std::optional<std::string> markdown;
    bool truncated = false;
};
VLX_JSON_RECORD(PageMarkdown);

// One element of a rich text (a title, a text property): only its plain text is read.
struct RichTextElement {
    std::optional<std::string> plain_text;
};
VLX_JSON_RECORD(RichTextElement);

// The page of a create or update answer: its ID, which goes into later page paths.
struct PageAnswerId {
    std::optional<std::string> id;
};
VLX_JSON_RECORD(PageAnswerId);

// What `pages get --json` prints: the two answers of the page, each as it came.
struct PageWithMarkdown {
    json::RawValue markdown;
    json::RawValue page;
};
VLX_JSON_RECORD(PageWithMarkdown);

}  // namespace vlx
