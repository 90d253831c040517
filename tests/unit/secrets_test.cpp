// The secret records.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "records/secrets.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::body;
using test::expect_cases;

// Pins the exact JSON that the secret records accept and emit. The first test feeds response texts
// through a parse and compares either the re-serialized record or the full error, position
// included. The second serializes request records, then feeds one request's list back through the
// response type, so both directions have to agree on escaping.
TEST(SecretRecords, RequiredKeysAndForms) {
    expect_cases<ListSecretsResponse>({
        {"{}", "error: missing field `secrets` at line 1 column 2"},
        {R"({"secrets":null})", "error: invalid type: null, expected a sequence at line 1 column 15"},
        {R"({"secrets":[]})", R"({"secrets":[]})"},
        {R"({"secrets":[{"key":"A"}]})", "error: missing field `createdAt` at line 1 column 23"},
        {R"({"secrets":[{"key":"A","updatedAt":"x","createdAt":"c"},["B","d"]]})",
         R"({"secrets":[{"key":"A","createdAt":"c"},{"key":"B","createdAt":"d"}]})"},
        {R"({"secrets":[["B"]]})",
         "error: invalid length 1, expected struct Secret with 2 elements at line 1 column 17"},
    });
    // The column is where the faulty element ends: `{"env":[` takes 8 characters and `{"key":"A"}`
    // the next 11, hence 19.
    expect_cases<PullEnvResponse>({
        {R"({"env":[{"key":"A","value":""}]})", R"({"env":[{"key":"A","value":""}]})"},
        {R"({"env":[{"key":"A"}]})", "error: missing field `value` at line 1 column 19"},
    });
    EXPECT_EQ(json::serialize(ListSecretsResponse{}.secrets, json::Layout::Pretty).value(), "[]");
}

TEST(SecretRecords, RequestBodies) {
    UpsertSecretsRequest upsert{"w", {{"A", "line1\nsaid \"hi\""}, {"B", "b\\c"}}};
    EXPECT_EQ(body(upsert),
              R"({"workerId":"w","secrets":[{"key":"A","value":"line1\nsaid \"hi\""},{"key":"B","value":"b\\c"}]})");
    // Values travel escaped and come back unchanged.
    PullEnvResponse pulled = json::deserialize<PullEnvResponse>(R"({"env":)" + body(upsert.secrets) + "}").value();
    // The quotes, newline and backslash set above must survive both escaping and `decoded()`.
    EXPECT_EQ(pulled.env.decoded().value(), upsert.secrets);
    EXPECT_EQ(body(UpsertSecretsRequest{"w", {}}), R"({"workerId":"w","secrets":[]})");
    EXPECT_EQ(body(DeleteSecretRequest{"w", "A"}), R"({"workerId":"w","key":"A"})");
}

}  // namespace
}  // namespace vlx
