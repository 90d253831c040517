#include "records/pages.h"

namespace vlx {

VLX_JSON_RECORD(PageMarkdown) {
    using R = PageMarkdown;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("PageMarkdown",
        json::field("markdown", &R::markdown).defaulted().lenient(),
        json::field("truncated", &R::truncated).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(RichTextElement) {
    using R = RichTextElement;
    static const auto d = json::record<R>("RichTextElement",
        json::field("plain_text", &R::plain_text).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(PageAnswerId) {
    using R = PageAnswerId;
    static const auto d = json::record<R>("PageAnswerId",
        json::field("id", &R::id).path_id().defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(PageWithMarkdown) {
    using R = PageWithMarkdown;
    static const auto d = json::record<R>("PageWithMarkdown",
        json::field("markdown", &R::markdown),
        json::field("page", &R::page));
    return d;
    // clang-format on
}

}  // namespace vlx
