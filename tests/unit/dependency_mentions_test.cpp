// Workspace dependencies a project mentions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/dependency_mentions.h"

namespace vlx {
namespace {

using namespace workers;

// The search covers the whole document, not just the dependency sections: object keys, values,
// array items and a bare root string can all match.
TEST(LocalBuild, WorkspaceDependencyMentions) {
    struct Case {
        const char* json;
        bool mentions;
    };
    // The colon decides for the prefixes: "file" and "workspace" alone are no mention, while
    // "file:x" counts even as a build script. The key workspaces counts although its list is
    // empty.
    for (const Case& c : std::initializer_list<Case>{
             {R"({"dependencies":{"a":"workspace:*"}})", true},
             {R"({"workspaces":[]})", true},
             {R"({"x":["link:../y"]})", true},
             {R"({"scripts":{"build":"file:x"}})", true},
             {R"({"file:a":1})", true},
             {R"({"dependencies":{"a":"^1.0.0","b":"file"}})", false},
             {R"({"a":"workspace"})", false},
             {R"("file:")", true},
             {R"([1,true,null])", false},
         }) {
        EXPECT_EQ(json_mentions_workspace_dependency(nlohmann::json::parse(c.json)), c.mentions) << c.json;
    }
    // The match sits five keys deep, under importers, so the YAML search has to descend as well.
    auto yaml_doc = yaml::parse("importers:\n  .:\n    dependencies:\n      a:\n        version: link:../a\n");
    ASSERT_TRUE(yaml_doc.ok());
    EXPECT_TRUE(yaml_mentions_workspace_dependency(*yaml_doc));
    auto plain_doc = yaml::parse("lockfileVersion: '9.0'\npackages:\n  a@1.0.0: {}\n");
    ASSERT_TRUE(plain_doc.ok());
    EXPECT_FALSE(yaml_mentions_workspace_dependency(*plain_doc));
}

}  // namespace
}  // namespace vlx
