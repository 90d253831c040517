/*
 * Compares a text with a stored file and turns the outcome into a GoogleTest result. The stored
 * text is read first and an equal text succeeds at once; otherwise the environment variable
 * decides whether the file is rewritten, and both texts go into the failure message.
 */
#include "support/snapshot.h"

#include <cstdlib>
#include <filesystem>

#include "support/temp_home.h"

namespace vlx::test {

namespace {

std::filesystem::path snapshot_path(const std::string& relative) {
    return std::filesystem::path(VLX_TEST_DATA_DIR) / relative;
}

}  // namespace

bool updating_snapshots() {
    const char* update = std::getenv("VLX_UPDATE_SNAPSHOTS");
    return update != nullptr && *update != '\0';
}

std::optional<std::string> read_snapshot(const std::string& relative) {
    std::filesystem::path path = snapshot_path(relative);
    if (!std::filesystem::exists(path)) return std::nullopt;
    return read_file(path);
}

::testing::AssertionResult matches_snapshot(const std::string& relative, const std::string& actual) {
    std::optional<std::string> expected = read_snapshot(relative);
    // An optional without a value never equals a string, so a missing file fails even when
    // `actual` is empty.
    if (expected == actual) return ::testing::AssertionSuccess();
    std::filesystem::path path = snapshot_path(relative);
    auto failure = ::testing::AssertionFailure();
    if (updating_snapshots()) {
        // `expected` was read before this write, so the message below still shows the old text.
        write_file(path, actual);
        failure << "snapshot " << path.string() << (expected ? " differed" : " was missing")
                << "; rewritten (VLX_UPDATE_SNAPSHOTS): check the change and run again\n";
    } else {
        failure << "snapshot " << path.string() << (expected ? " differs" : " is missing")
                << " (VLX_UPDATE_SNAPSHOTS=1 rewrites it)\n";
    }
    if (expected) failure << "expected:\n" << *expected << "\n";
    return failure << "actual:\n" << actual;
}

}  // namespace vlx::test
