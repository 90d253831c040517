/*
 * Maps the template catalogue and its recipes to JSON. The same keys serve the download and the
 * cached copy, so changing one also affects how catalogues already cached on disk are read.
 */
#include "records/templates.h"

namespace vlx {

VLX_JSON_RECORD(CookbookRecipe) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<CookbookRecipe>("CookbookRecipe",
        json::field("id", &CookbookRecipe::id),
        json::field("path", &CookbookRecipe::path),
        json::field("kind", &CookbookRecipe::kind),
        json::field("status", &CookbookRecipe::status));
    return d;
}

VLX_JSON_RECORD(CookbookCatalog) {
    static const auto d = json::record<CookbookCatalog>("CookbookCatalog",
        json::field("version", &CookbookCatalog::version),
        json::field("recipes", &CookbookCatalog::recipes));
    return d;
    // clang-format on
}

}  // namespace vlx
