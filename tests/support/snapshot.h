// Snapshot files: a text a test makes (a drawn frame, a terminal screen) compared with a file
// under tests/data.
//
//   EXPECT_TRUE(vlx::test::matches_snapshot("workers_tui/list.txt", drawn));
//
// With VLX_UPDATE_SNAPSHOTS set (to anything but an empty value), a snapshot that is missing or
// differs from the text is rewritten with it, and the check still fails, naming the file and
// showing both texts: a run with the variable is green only once every snapshot matched as it
// was, and the next run shows whether the rewritten ones now hold.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vlx::test {

// Whether VLX_UPDATE_SNAPSHOTS asks for differing snapshots to be rewritten.
bool updating_snapshots();

// The snapshot's text; nothing when there is no such file.
std::optional<std::string> read_snapshot(const std::string& relative);

// Compares `actual` with the snapshot tests/data/<relative> (see above for the update).
::testing::AssertionResult matches_snapshot(const std::string& relative, const std::string& actual);

}  // namespace vlx::test
