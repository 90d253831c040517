// The database records.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "records/databases.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::body;
using test::expect_cases;

// Pins how database declarations and replies are read, and the JSON text that records and requests
// are written as. Each case pairs an input with the exact text written back or the exact error, so
// key order, null handling and column numbers are part of the contract. Objects and arrays are
// both accepted as input; an array gives the members by position. Request bodies are only written,
// so they are compared directly.
TEST(DatabaseRecords, DeclarationsAndReplies) {
    // A declaration's last two members may be left off the array form, but `type` may not: `["k"]`
    // stops at index 1 and reports length 1. The column for a bad variant is the closing quote of
    // its value, 27 for `Managed`.
    expect_cases<DatabaseDeclaration>({
        {R"({"key":"k","type":"managed"})", R"({"key":"k","type":"managed","collectionId":null})"},
        {R"({"key":"k","type":{"attached":null},"collectionId":null,"primaryKeyProperty":"p"})",
         R"({"key":"k","type":"attached","primaryKeyProperty":"p","collectionId":null})"},
        {R"({"key":"k","type":"Managed"})",
         "error: unknown variant `Managed`, expected `managed` or `attached` at line 1 column 27"},
        {R"({"key":"k","type":null})", "error: expected value at line 1 column 19"},
        {R"(["k","attached"])", R"({"key":"k","type":"attached","collectionId":null})"},
        {R"(["k"])", "error: invalid length 1, expected struct DatabaseDeclaration with 4 elements at line 1 column 5"},
    });
    // The second `databases` key is refused at its own closing quote, column 27, before its value
    // is read.
    expect_cases<ListDatabasesResponse>({
        {R"({"databases":[],"databases":[]})", "error: duplicate field `databases` at line 1 column 27"},
        {R"({"databases":[{"key":"k","type":"other"}]})",
         "error: unknown variant `other`, expected `managed` or `attached` at line 1 column 39"},
    });
    expect_cases<AttachDatabaseResponse>({
        {"{}", "error: missing field `collectionId` at line 1 column 2"},
    });
    expect_cases<DetachDatabaseResponse>({
        {R"({"collectionId":"c","released":true})", R"({"databaseKey":null,"collectionId":"c","released":true})"},
        {R"({"collectionId":"c"})", "error: missing field `released` at line 1 column 20"},
        {R"({"collectionId":"c","released":"yes"})",
         "error: invalid type: string \"yes\", expected a boolean at line 1 column 36"},
        // The defaulted first field is passed over: the count names `collectionId`.
        {"[]", "error: invalid length 1, expected struct DetachDatabaseResponse with 3 elements at line 1 column 2"},
        {R"(["k","c"])",
         "error: invalid length 2, expected struct DetachDatabaseResponse with 3 elements at line 1 column 9"},
    });
    // The two absent options differ on writing: `collectionId` is kept as null, while
    // `primaryKeyProperty` is dropped.
    DatabaseDeclaration bare{"k", DatabaseDeclarationType::Managed, std::nullopt, std::nullopt};
    EXPECT_EQ(json::serialize(std::vector<DatabaseDeclaration>{bare}, json::Layout::Pretty).value(),
              "[\n  {\n    \"key\": \"k\",\n    \"type\": \"managed\",\n    \"collectionId\": null\n  }\n]");
}

// In requests an absent option drops its key, unlike the detach reply, which writes a missing
// `databaseKey` as null.
TEST(DatabaseRecords, RequestBodies) {
    EXPECT_EQ(body(AttachDatabaseRequest{"w", "db", "c"}), R"({"workerId":"w","databaseKey":"db","collectionId":"c"})");
    EXPECT_EQ(body(DetachDatabaseRequest{"w", "db", std::nullopt}), R"({"workerId":"w","databaseKey":"db"})");
    EXPECT_EQ(body(DetachDatabaseRequest{"w", std::nullopt, "c"}), R"({"workerId":"w","collectionId":"c"})");
}

}  // namespace
}  // namespace vlx
