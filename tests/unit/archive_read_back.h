// The entries of an archive read back, for the tests of the code that writes archives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/archive.h"

namespace vlx::test {

// Reads an archive from start to end into plain structs, one per entry in archive order, so that a
// test can compare them field by field. Failures are reported as non-fatal expectations, and what
// was read up to then is still returned.
struct ReadEntry {
    std::string path;
    ArchiveReader::EntryType type;
    std::string content;
    std::string link;
    std::uint32_t perm;
};

inline std::vector<ReadEntry> read_back(const std::filesystem::path& archive) {
    std::vector<ReadEntry> out;
    auto reader = ArchiveReader::open(archive, "open");
    EXPECT_TRUE(reader.ok());
    if (!reader) return out;
    while (true) {
        auto entry = reader->next("next");
        EXPECT_TRUE(entry.ok());
        // An error and the end of the archive both leave the loop; only the error has already
        // failed the expectation above.
        if (!entry || !*entry) break;
        // An entry without a link target gets an empty link.
        ReadEntry e{(*entry)->path, (*entry)->type, "", (*entry)->link_target.value_or(""), (*entry)->perm};
        EXPECT_TRUE(reader
                        ->read_data(
                            [&](std::string_view piece) -> Status {
                                e.content += piece;
                                return {};
                            },
                            "data")
                        .ok());
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace vlx::test
