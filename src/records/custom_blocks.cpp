/*
 * Binds the JSON keys of the page, block and definition answers, and of the configuration and
 * result that get written, to the fields of their structs. Each function builds its descriptor on
 * its first call, in a function-local static, and returns that same descriptor afterwards. Reading
 * goes in steps: a page or block answer gives its configuration as text, and that text is then
 * read again for the definition ID. The key strings are the wire names, so changing one changes
 * the JSON even when the struct stays the same.
 */
#include "records/custom_blocks.h"

namespace vlx {

// Record descriptors keep one field per line.
// clang-format off
VLX_JSON_RECORD(CustomInstanceAnswer) {
    using R = CustomInstanceAnswer;
    // The field is raw text that can hold a value of any type, so unlike the string fields below
    // it needs no `lenient`.
    static const auto d = json::record<R>("CustomInstanceAnswer",
        json::field("definition_id", &R::definition_id).defaulted());
    return d;
}

VLX_JSON_RECORD(CustomBlockDefinitionAnswer) {
    using R = CustomBlockDefinitionAnswer;
    static const auto d = json::record<R>("CustomBlockDefinitionAnswer",
        json::field("manifest", &R::manifest).defaulted());
    return d;
}

VLX_JSON_RECORD(CustomBlockManifestAnswer) {
    using R = CustomBlockManifestAnswer;
    static const auto d = json::record<R>("CustomBlockManifestAnswer",
        json::field("name", &R::name).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(PageAnswer) {
    using R = PageAnswer;
    // The ID is marked `path_id` because it becomes part of request paths, while the URL is plain
    // text. For example, {"id": "p1", "url": 5} still gives an ID and just has no URL.
    static const auto d = json::record<R>("PageAnswer",
        json::field("id", &R::id).path_id().defaulted().lenient(),
        json::field("url", &R::url).defaulted().lenient(),
        json::field("custom_page", &R::custom_page).defaulted());
    return d;
}

VLX_JSON_RECORD(BlockAnswer) {
    using R = BlockAnswer;
    static const auto d = json::record<R>("BlockAnswer",
        json::field("id", &R::id).path_id().defaulted().lenient(),
        json::field("type", &R::type).defaulted().lenient(),
        json::field("custom_block", &R::custom_block).defaulted());
    return d;
}

VLX_JSON_RECORD(AppendedBlocks) {
    using R = AppendedBlocks;
    static const auto d = json::record<R>("AppendedBlocks",
        json::field("results", &R::results).defaulted().lenient());
    return d;
}

VLX_JSON_RECORD(CustomBlockConfig) {
    using R = CustomBlockConfig;
    // An empty list is still present and is written as "data_sources": [], whereas an unset one
    // drops the key.
    static const auto d = json::record<R>("CustomBlockConfig",
        json::field("data_sources", &R::data_sources).omit_if_absent(),
        json::field("definition_id", &R::definition_id));
    return d;
}

VLX_JSON_RECORD(CustomBlockMakeOutput) {
    using R = CustomBlockMakeOutput;
    // Keep the fields sorted by key, since they are listed here in the byte order the output
    // promises.
    static const auto d = json::record<R>("CustomBlockMakeOutput",
        json::field("block_id", &R::block_id),
        json::field("block_url", &R::block_url).omit_if_absent(),
        json::field("definition_id", &R::definition_id),
        json::field("key", &R::key),
        json::field("page_id", &R::page_id).omit_if_absent(),
        json::field("page_url", &R::page_url).omit_if_absent());
    return d;
    // clang-format on
}

}  // namespace vlx
