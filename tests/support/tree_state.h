// What a directory tree holds, for checks that a run left it exactly as it was.
//
//   auto before = vlx::test::tree_state(dir);
//   ... run vlx ...
//   EXPECT_EQ(vlx::test::tree_state(dir), before);
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vlx::test {

// Every entry of the tree at `root` ("." for the root itself, then relative paths with '/'),
// described by its type and permission bits and by its content (a file: the bytes when short,
// else the size and a hash) or target (a link). Links are not followed. A missing root gives an
// empty map; entries at the paths in `excluded` are left out with everything below them.
using TreeState = std::map<std::string, std::string>;
TreeState tree_state(const std::filesystem::path& root, const std::vector<std::filesystem::path>& excluded = {});

}  // namespace vlx::test
