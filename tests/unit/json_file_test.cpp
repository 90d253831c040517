// JSON files the program owns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "json/file.h"
#include "support/temp_home.h"
#include "toy_entry.h"

namespace vlx {
namespace {

using toy_out::Entry;

// A missing file is a success with an empty optional, which lets callers tell "not there yet" from
// a file that exists but cannot be used.
TEST(JsonOwnedFile, MissingUnreadableAndUnparsable) {
    test::TempDir dir;
    auto path = dir.path() / "config.json";
    auto missing = json::read_owned_file<Entry>(path, "config.json");
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());

    struct Case {
        std::string content;
        CliError::Kind kind;
        std::string message;
        std::string cause;
    };
    // Content that is not UTF-8 fails as a read error, while the other rows fail as parse errors.
    // Columns count from 1: `{"name":"a"}` takes 12 characters and the space is the 13th, so the
    // stray `x` is reported at column 14.
    const Case cases[] = {
        {"", CliError::Kind::Json, "Failed to parse config.json", "EOF while parsing a value at line 1 column 0"},
        {"{}", CliError::Kind::Json, "Failed to parse config.json", "missing field `name` at line 1 column 2"},
        {"{\"name\":\"a\"} x", CliError::Kind::Json, "Failed to parse config.json",
         "trailing characters at line 1 column 14"},
        {"{\"name\":\"\xff\"}", CliError::Kind::Io, "Failed to read config.json", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        test::write_file(path, c.content);
        auto r = json::read_owned_file<Entry>(path, "config.json");
        ASSERT_FALSE(r.ok()) << c.content;
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().message(), c.message);
        // The cause is optional, so its presence is settled before its text is read.
        ASSERT_TRUE(r.error().cause());
        EXPECT_EQ(r.error().cause()->text, c.cause);
    }
    test::write_file(path, "[\"n\", null]");
    auto ok = json::read_owned_file<Entry>(path, "config.json");
    ASSERT_TRUE(ok.ok() && ok->has_value());
    EXPECT_EQ((*ok)->name, "n");

    // A directory exists, so it must give a read error and not the empty result of a missing file.
    auto dir_read = json::read_owned_file<Entry>(dir.path(), "config.json");
    ASSERT_FALSE(dir_read.ok());
    EXPECT_EQ(dir_read.error().message(), "Failed to read config.json");
}

}  // namespace
}  // namespace vlx
