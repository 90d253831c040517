// The summary texts of a project-as-code apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/apply.h"
#include "json/json.h"

namespace vlx {
using namespace vellix_as_code;
namespace {

TEST(VacApply, SummaryTexts) {
    EXPECT_EQ(created_counts_summary({}), "no new records");
    EXPECT_EQ(created_counts_summary({{"page", 5}, {"database", 2}}), "2 database, 5 page");
    EXPECT_EQ(script_display_path("/no/such/dir/../x.json"), "/no/such/dir/../x.json");
    RawState state;
    state.resource_id_to_resource_pointers["a"] = 1;
    EXPECT_EQ(json::write_value(run_result_json(state, {{"page", 1}}, "/s.json"), json::Layout::Compact),
              R"({"createdRecordCounts":{"page":1},"resourceIdToResourcePointers":{"a":1},"stateFile":"/s.json"})");
}

}  // namespace
}  // namespace vlx
