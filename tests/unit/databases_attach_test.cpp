// Attaching a database.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "commands/workers/databases/attach.h"

namespace vlx {
namespace {

using namespace workers;
using namespace workers::databases;

// Checks what an attach tells its user: the explanation, the refusal when nobody can be asked, the
// hints added to API errors and the JSON result. The texts are compared literally, down to line
// breaks and the flag a script has to pass.
TEST(DatabaseAttach, ExplanationAndRefusalWithoutATerminal) {
    const std::string worker = "123e4567-e89b-12d3-a456-426614174000";
    std::string text = workers::databases::attach_explanation(worker, "tasks");
    // With position 0 `rfind` can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("  Worker " + worker + " takes control of it as 'tasks'.\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n  `vlx workers databases detach tasks` releases the database, but\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    // Six newlines and none at the end make seven lines, leaving the last one for the caller to
    // end.
    EXPECT_NE(text.back(), '\n');

    // With the last argument false the call has to return an error and not wait for an answer.
    auto refused = workers::databases::confirm_attach("tasks", "01234567-89ab-cdef-0123-456789abcdef", worker, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CliError::Kind::Other);
    EXPECT_EQ(refused.error().message(), "Attaching database 'tasks' requires confirmation.");
    EXPECT_EQ(refused.error().hint(), "Use --yes to attach without confirmation in a non-interactive environment.");
    EXPECT_EQ(refused.error().exit_code(), 1);
}

TEST(DatabaseAttach, HintsOnlyForApiErrorsWithAStatusAndNoHint) {
    const std::string id = "01234567-89ab-cdef-0123-456789abcdef";
    auto hinted = [&](CliError e) { return workers::databases::add_attach_hint(std::move(e), id).hint(); };
    EXPECT_EQ(hinted(CliError::api("Not found").with_status(404)),
              "Check that `" + id +
                  "` is a database in this workspace and that the worker and database share the "
                  "same workspace.");
    EXPECT_EQ(hinted(CliError::api("Database was modified while attaching").with_status(409)),
              "Run the attach command again.");
    // The status alone does not decide for 409: the message about a modified database gets the
    // advice to run again, a plain conflict gets none.
    EXPECT_EQ(hinted(CliError::api("Conflict").with_status(409)), std::nullopt);
    EXPECT_EQ(hinted(CliError::api_with_hint("Not found", "own hint").with_status(404)), "own hint");
    EXPECT_EQ(hinted(CliError::api("no answer")), std::nullopt);  // no HTTP status
    EXPECT_EQ(hinted(CliError::other("Not found")), std::nullopt);
    EXPECT_EQ(hinted(CliError::api("Bad").with_status(500)), std::nullopt);
}

// Fixes the key names and their order, which scripts may read.
TEST(DatabaseAttach, ResultAsJson) {
    auto text = json::serialize(AttachedDatabaseOutput{"tasks", "01234567-89ab-cdef-0123-456789abcdef"});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, R"({"databaseKey":"tasks","collectionId":"01234567-89ab-cdef-0123-456789abcdef"})");
}

}  // namespace
}  // namespace vlx
