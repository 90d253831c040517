// The template catalogue: the downloaded catalogue file and its cached copy
// `workers/cookbook-catalog.json` (written back with the same keys). The
// reader checks kinds only; the template code accepts only `version` 1, takes
// a recipe as a worker template when its `kind` begins with "worker-", and
// uses it only when its `status` is "ready".
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {

struct CookbookRecipe {
    std::string id;    // the template ID users type
    std::string path;  // its directory in the template repository
    std::string kind;
    std::string status;  // "ready" marks a usable template
};

struct CookbookCatalog {
    std::uint64_t version = 0;
    json::RawList<CookbookRecipe> recipes;  // read element by element where they are searched
};

VLX_JSON_RECORD(CookbookRecipe);
VLX_JSON_RECORD(CookbookCatalog);

}  // namespace vlx
