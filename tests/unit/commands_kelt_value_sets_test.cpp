// The command words of the Kelt value sets.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/kelt/value_sets.h"
#include "json/json.h"

namespace vlx::kelt {
namespace {

// The command line's column types and mutabilities are sent under the names
// the records read and write.
TEST(KeltValueSets, CommandWordsSendTheRecordNames) {
    for (const auto& t : COLUMN_TYPES) EXPECT_EQ(json::name_of(t.value), t.wire) << t.word;
    for (const auto& m : COLUMN_MUTABILITIES) EXPECT_EQ(json::name_of(m.value), m.wire) << m.word;
}

}  // namespace
}  // namespace vlx::kelt
