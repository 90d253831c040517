// The JSON printers of the output layer and the reader of the program's own files.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fd_capture.h"
#include "json/file.h"
#include "output.h"
#include "support/temp_home.h"

namespace vlx::toy_out {

// A small record with one required field, one optional field and a path, which is the member that
// can fail to serialize.
struct Entry {
    std::string name;
    std::optional<std::string> note;
    std::filesystem::path path;
};
VLX_JSON_RECORD(Entry) {
    // `note` has no omission rule and is written as null when empty. `path` is marked as
    // defaulted, so reading accepts a record without it.
    static const auto d = json::record<Entry>("Entry", json::field("name", &Entry::name),
                                              json::field("note", &Entry::note),
                                              json::field("path", &Entry::path).defaulted());
    return d;
}

}  // namespace vlx::toy_out

namespace vlx {
namespace {

using toy_out::Entry;

// Checks the exact bytes of consecutive prints: two-space indentation, one newline after a
// document, and empty containers kept on one line as [] and {}.
TEST(JsonPrinter, RecordsAndValuesArePrettyWithOneNewline) {
    // Takes over file descriptor 1, so what the printers send to standard output can be compared
    // below.
    test::CaptureFd out(1);
    ASSERT_TRUE(print_json(Entry{"a", std::nullopt, "p"}, "Failed to serialize entry").ok());
    ASSERT_TRUE(print_json(std::vector<Entry>{}, "Failed to serialize entries").ok());
    ASSERT_TRUE(print_json_value(nlohmann::json::object(), "Failed to serialize value").ok());
    // "z" is set before "a" but printed after it, because nlohmann::json sorts its keys; a record
    // such as Entry keeps its declared order.
    nlohmann::json doc = nlohmann::json::object();
    doc["z"] = 1;
    doc["a"] = nlohmann::json::array({true, nullptr});
    {
        // One lock spans both writes, through the variants that take a lock from the caller. The
        // block releases it before the output is collected.
        StdoutLock lock;
        ASSERT_TRUE(write_json_value(lock, doc, "Failed to serialize value").ok());
        ASSERT_TRUE(write_json(lock, std::vector<std::string>{"x"}, "Failed to serialize list").ok());
    }
    EXPECT_EQ(out.take(),
              "{\n  \"name\": \"a\",\n  \"note\": null,\n  \"path\": \"p\"\n}\n"
              "[]\n{}\n"
              "{\n  \"a\": [\n    true,\n    null\n  ],\n  \"z\": 1\n}\n"
              "[\n  \"x\"\n]\n");
}

// The two ways to fail have different kinds: Json when the value cannot be turned into text, Io
// when the text cannot be written.
TEST(JsonPrinter, SerializeAndWriteFailures) {
    test::CaptureFd out(1);
    // A lone 0xff byte is not valid UTF-8, so the path has no JSON form. The caller's text becomes
    // the message and the specific reason becomes the cause.
    auto bad = print_json(Entry{"a", std::nullopt, std::filesystem::path("\xff")}, "Failed to serialize entry");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind(), CliError::Kind::Json);
    EXPECT_EQ(bad.error().message(), "Failed to serialize entry");
    ASSERT_TRUE(bad.error().cause());
    EXPECT_EQ(bad.error().cause()->text, "path contains invalid UTF-8 characters");
    // The record's name comes before the bad path, so empty output shows that the whole text is
    // built before writing starts.
    EXPECT_EQ(out.take(), "");  // nothing written

    // On Linux, writes to this device fail as if the disk were full, which gives a write error
    // without filling anything.
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Keeps a second handle on the current standard output so that it can be put back after the
    // call.
    int saved = ::dup(1);
    ::dup2(full, 1);
    auto failed = print_json_value(nlohmann::json::array(), "Failed to serialize value");
    ::dup2(saved, 1);
    ::close(saved);
    ::close(full);
    // Checked after descriptor 1 is restored, so that an early return from the test cannot leave
    // standard output pointing at the full device.
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(failed.error().message(), "Failed to write JSON output");
}

// Walks the reader through a missing file, damaged contents, a good file and a directory, using
// the record defined above.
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
    const Case cases[] = {
        {"", CliError::Kind::Json, "Failed to parse config.json", "EOF while parsing a value at line 1 column 0"},
        {"{}", CliError::Kind::Json, "Failed to parse config.json", "missing field `name` at line 1 column 2"},
        {"{\"name\":\"a\"} x", CliError::Kind::Json, "Failed to parse config.json",
         "trailing characters at line 1 column 14"},
        {"{\"name\":\"\xff\"}", CliError::Kind::Io, "Failed to read config.json", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        // The same path is rewritten for each row, so a row does not depend on the one before.
        test::write_file(path, c.content);
        auto r = json::read_owned_file<Entry>(path, "config.json");
        ASSERT_FALSE(r.ok()) << c.content;
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().message(), c.message);
        ASSERT_TRUE(r.error().cause());
        EXPECT_EQ(r.error().cause()->text, c.cause);
    }
    // The array form fills fields by position: "n" is the name and null an empty note. Two
    // elements are enough for three fields because the path is defaulted.
    test::write_file(path, "[\"n\", null]");
    auto ok = json::read_owned_file<Entry>(path, "config.json");
    // Both levels are checked: the read succeeded, and there was a file to read.
    ASSERT_TRUE(ok.ok() && ok->has_value());
    EXPECT_EQ((*ok)->name, "n");

    auto dir_read = json::read_owned_file<Entry>(dir.path(), "config.json");
    ASSERT_FALSE(dir_read.ok());
    EXPECT_EQ(dir_read.error().message(), "Failed to read config.json");
}

}  // namespace
}  // namespace vlx
