// Instance bindings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/instance_bindings.h"

namespace vlx {
namespace {

using namespace workers;
namespace fs = std::filesystem;

// The same ID in compact upper case and in canonical form, so equality with the second shows that
// the input was normalized.
constexpr const char* kCompact = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char* kCanonical = "01234567-89ab-cdef-0123-456789abcdef";

// An empty array is a valid input and gives no bindings. IDs may be compact or padded with spaces
// and are stored in canonical form.
TEST(InstanceBindings, AcceptedInputs) {
    auto empty = parse_instance_bindings("[]");
    ASSERT_TRUE(empty) << empty.error().message();
    EXPECT_TRUE(empty->empty());

    // The keys "tasks" and " tasks " differ just by spaces and both pass, so uniqueness is judged
    // on the text as typed, and the key is stored that way too.
    auto parsed = parse_instance_bindings(
        std::string(R"([{"key":"tasks","data_source_id":")") + kCompact +
        R"(","property_ids_by_key":{"title":"p1"}},{"key":" tasks ","data_source_id":" )" + kCanonical + R"( "}])");
    ASSERT_TRUE(parsed) << parsed.error().message();
    // The size must be settled before the elements are indexed below.
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].data_source_id, kCanonical);
    EXPECT_EQ((*parsed)[0].property_ids_by_key->at("title"), "p1");
    EXPECT_EQ((*parsed)[1].key, " tasks ");
    EXPECT_EQ((*parsed)[1].data_source_id, kCanonical);
}

// Failures fall into stages: reading the file, parsing the JSON into an array of bindings, then
// checking keys and IDs. The error kind tells them apart as Io, Json and Other.
TEST(InstanceBindings, Refusals) {
    // One valid binding without the array around it. On its own it is refused, and inside brackets
    // it is the building block of the longer rows.
    const std::string good = std::string(R"({"key":"a","data_source_id":")") + kCanonical + "\"}";
    struct Case {
        std::string text;
        CliError::Kind kind;
        std::string message;
    };
    const std::string invalid_json = "Invalid --bindings JSON. Expected an array of data-source bindings";
    const std::string unique = "Binding keys must be nonempty and unique.";
    // A key made of spaces counts as empty, although spaces around other text are kept. An ID may
    // be neither nil nor buried in a link. A missing "data_source_id" is already a JSON error,
    // since the field is required.
    std::vector<Case> cases = {
        {"", CliError::Kind::Json, invalid_json},
        {good, CliError::Kind::Json, invalid_json},
        {"[" + good + "] x", CliError::Kind::Json, invalid_json},
        {R"([{"key":"a"}])", CliError::Kind::Json, invalid_json},
        {"[" + good + "," + good + "]", CliError::Kind::Other, unique},
        {std::string(R"([{"key":"  ","data_source_id":")") + kCanonical + "\"}]", CliError::Kind::Other, unique},
        {R"([{"key":"k","data_source_id":"00000000000000000000000000000000"}])", CliError::Kind::Other,
         "Invalid data_source_id for binding `k`."},
        {R"([{"key":"k","data_source_id":"00000000-0000-0000-0000-000000000000"}])", CliError::Kind::Other,
         "Invalid data_source_id for binding `k`."},
        {std::string(R"([{"key":"k","data_source_id":"https://app.vellix.com/db-)") + kCompact + "\"}]",
         CliError::Kind::Other, "Invalid data_source_id for binding `k`."},
        // The checks run in array order: the repeated key comes before the bad ID.
        {"[" + good + "," + good + R"(,{"key":"z","data_source_id":"nope"}])", CliError::Kind::Other, unique},
        {"@", CliError::Kind::Other, "`--bindings @` is missing a file path."},
        {"@/nonexistent/bindings.json", CliError::Kind::Io, "Failed to read bindings from /nonexistent/bindings.json"},
    };
    for (const Case& c : cases) {
        auto r = parse_instance_bindings(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind(), c.kind) << c.text;
        EXPECT_EQ(r.error().message(), c.message) << c.text;
    }
    // Hints are kept apart from the message, so the table above does not cover them.
    auto bad_id = parse_instance_bindings(R"([{"key":"k","data_source_id":"x"}])");
    EXPECT_EQ(bad_id.error().hint().value_or(""),
              "Use a data source UUID. Run `vlx datasources resolve <database-id>` if you have a database ID.");
    EXPECT_EQ(parse_instance_bindings("@").error().hint().value_or(""),
              "Use `--bindings @bindings.json` or pass a JSON array.");
}

TEST(InstanceBindings, ReadsAFileNamedAfterTheAt) {
    // The process ID in the name keeps test runs at the same time from sharing a file.
    fs::path file = fs::temp_directory_path() / ("vlx-bindings-" + std::to_string(::getpid()) + ".json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is parsed.
    std::ofstream(file) << R"([{"key":"k","data_source_id":")" << kCompact << "\"}]";
    auto parsed = parse_instance_bindings("@" + file.string());
    // Removed ahead of the assertions, so a failed parse leaves no file behind.
    fs::remove(file);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->at(0).data_source_id, kCanonical);
}

}  // namespace
}  // namespace vlx
