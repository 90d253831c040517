#include "records/custom_blocks.h"

namespace vlx {

VLX_JSON_RECORD(CustomBlockConfig) {
    using R = CustomBlockConfig;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("CustomBlockConfig",
        json::field("data_sources", &R::data_sources).omit_if_absent(),
        json::field("definition_id", &R::definition_id));
    return d;
}

VLX_JSON_RECORD(CustomBlockMakeOutput) {
    using R = CustomBlockMakeOutput;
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
