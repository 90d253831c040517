// The custom-block commands' access to pages and blocks through the public
// API: the client, the lookup of a `--target` page or block (a page ID may be
// given as a block link and the other way round), the checks of page and block
// answers, a definition's name, and placing an instance of a custom block.
//
//   VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api_with_token(token, version));
//   VLX_TRY_ASSIGN(CustomBlockPlacement placed, place_custom_block(api, target, title, definition_id, bindings));
//
// Every ID goes into its path as one percent-encoded segment; requests run one
// after another and none is retried.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/shared/ids/ids.h"
#include "commands/workers/customblocks/block_answers.h"
#include "config/environment.h"
#include "error.h"
#include "http/http_client.h"
#include "public_api/client.h"
#include "records/bindings.h"
#include "util/url.h"

namespace vlx::workers::customblocks {

// GET /v1/pages/<id>, checked.
Result<PageRecord> fetch_parent_page(const PublicApiSession& api, std::string_view id);
// GET /v1/blocks/<id>; a block that is a page ("child_page", "custom_page")
// is fetched again as that page.
Result<ParentTarget> fetch_parent_block(const PublicApiSession& api, std::string_view id);
// The target as a page first (as a block first when a link's fragment named
// it), then the other way when the first lookup answers 404 (or, for a page,
// 400 "is a block, not a page"). Two 404s: "Could not find parent page or block".
Result<ParentTarget> resolve_parent_target(const PublicApiSession& api, const shared::ids::IdOrUrl& target);

// The trimmed `manifest.name` of the definition; none when it is missing or
// blank, or when the request fails in any way (nothing is reported).
std::optional<std::string> fetch_definition_name(const PublicApiSession& api, std::string_view definition_id);

// Where an instance ended up.
struct PlacementParent {
    std::string page_id;
    std::string page_url;
};
struct PlacementAbsent {};   // appended to an ordinary block
struct PlacementInPlace {};  // the new private page, or the target configured in place
using PlacementPage = std::variant<PlacementParent, PlacementAbsent, PlacementInPlace>;

struct CustomBlockPlacement {
    std::string block_id;
    std::optional<std::string> block_url;
    PlacementPage page;
};

// Without a target, a new private custom page titled `title`; with one, the
// target configured when it is a custom page or block, else a custom block
// appended to it. `bindings` absent leaves the instance's overrides alone.
Result<CustomBlockPlacement> place_custom_block(const PublicApiSession& api,
                                                const std::optional<shared::ids::IdOrUrl>& target,
                                                std::string_view title, std::string_view definition_id,
                                                const std::optional<std::vector<DataSourceBinding>>& bindings);

}  // namespace vlx::workers::customblocks
