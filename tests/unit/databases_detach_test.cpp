// The result and the question of a detach.
#include <gtest/gtest.h>

#include <string>

#include "commands/workers/databases/detach.h"

namespace vlx {
namespace {

using namespace workers::databases;

// Pins the JSON keys of a detach result and the refusal that `confirm_detach` gives when no
// question can be asked.
TEST(WorkersDatabasesDetach, ResultJsonAndRefusalWithoutTerminal) {
    // `released` is written even when false, so a reader can tell it from a missing field.
    EXPECT_EQ(json::serialize(DetachedDatabaseOutput{"k", "ds-1", false}).value(),
              R"({"databaseKey":"k","collectionId":"ds-1","released":false})");
    auto refusal = workers::databases::confirm_detach("k", "w-1", false);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().message(), "Detaching database 'k' requires confirmation.");
    EXPECT_EQ(refusal.error().hint().value_or(""),
              "Use --yes to detach without confirmation in a non-interactive environment.");
}

}  // namespace
}  // namespace vlx
