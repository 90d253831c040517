// The summary texts of a project-as-code apply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/apply.h"
#include "json/json.h"
#include "json/raw_value.h"

namespace vlx {
using namespace vellix_as_code;
namespace {

// The parse result is dereferenced without a check, so the text must be valid JSON holding
// unsigned counts.
json::RawMap<std::uint64_t> counts(const char* text) { return *json::deserialize<json::RawMap<std::uint64_t>>(text); }

TEST(VacApply, SummaryTexts) {
    EXPECT_EQ(created_counts_summary({}), "no new records");
    // The counts come out sorted by kind: "page" is given first, yet "database" is printed first.
    EXPECT_EQ(created_counts_summary(counts(R"({"page":5,"database":2})")), "2 database, 5 page");
    // A path that does not exist is shown as given, with its ".." left unresolved.
    EXPECT_EQ(script_display_path("/no/such/dir/../x.json"), "/no/such/dir/../x.json");
    RawState state;
    state.resource_id_to_resource_pointers = *json::deserialize<PointerMap>(R"({"a":1})");
    EXPECT_EQ(run_result_json(state, counts(R"({"page":1})"), "/s.json").value(),
              R"({"createdRecordCounts":{"page":1},"resourceIdToResourcePointers":{"a":1},"stateFile":"/s.json"})");
}

}  // namespace
}  // namespace vlx
