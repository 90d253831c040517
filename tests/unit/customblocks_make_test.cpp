// Custom blocks: the choice of the deployed custom block.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/workers/customblocks/make.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

// Without a definition the state stays unset, which differs from a state holding an empty
// definition ID; the cases below need both forms.
Capability capability(std::string tag, std::string key, std::optional<std::string> definition) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    if (definition) c.state = CapabilityState{std::nullopt, std::move(definition)};
    return c;
}

TEST(CustomBlockMake, ChoosesTheDeployedCustomBlock) {
    auto outcome = [](std::vector<Capability> caps, std::optional<std::string> key) -> std::string {
        auto r = resolve_custom_block_key(test::raw_list(caps), key);
        if (!r) return "error: " + r.error().message();
        return r->key + " " + r->definition_id;
    };
    // Only `chart` can be chosen. `tasks` has a definition but another tag, `draft` has no state,
    // and `empty` has an empty ID, which counts as not deployed. That leaves one candidate, so no
    // key is needed to pick it.
    const std::vector<Capability> one = {capability("sync", "tasks", "s"), capability("custom_block", "chart", "d1"),
                                         capability("custom_block", "draft", std::nullopt),
                                         capability("custom_block", "empty", "")};
    EXPECT_EQ(outcome(one, std::nullopt), "chart d1");
    EXPECT_EQ(outcome(one, "chart"), "chart d1");
    // A key under another tag is reported as not found, not as undeployed, because the search
    // covers custom blocks only.
    EXPECT_EQ(outcome(one, "tasks"), "error: Custom block key `tasks` was not found.");
    // Keys are compared with case, so `Chart` does not find `chart`.
    EXPECT_EQ(outcome(one, "Chart"), "error: Custom block key `Chart` was not found.");
    EXPECT_EQ(outcome(one, "draft"), "error: Custom block key `draft` is not deployed.");
    EXPECT_EQ(outcome(one, "empty"), "error: Custom block key `empty` is not deployed.");
    EXPECT_EQ(outcome({capability("sync", "tasks", "s")}, std::nullopt),
              "error: No deployed custom blocks were found for this worker.");
    // The names are listed in byte order, not input order: the capital M sorts before the small
    // letters.
    EXPECT_EQ(outcome({capability("custom_block", "zeta", "1"), capability("custom_block", "alpha", "2"),
                       capability("custom_block", "Mid", "3")},
                      std::nullopt),
              "error: Multiple custom blocks are deployed: Mid, alpha, zeta.");
}

}  // namespace
}  // namespace vlx
