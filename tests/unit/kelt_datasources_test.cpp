// The Kelt data source records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/datasources.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_value_cases;
using test::RecordCase;

// Checks the records for data source subsets, sync status, detaching and created databases, mostly
// through tables of input and expected text given to expect_value_cases. The filter of a view is
// looked at separately, because its raw JSON has to be read from the field itself. The records
// differ in how they write absent values: subsets write them as null, while sync and detach
// records leave the member out.
TEST(KeltDataSources, SubsetsSyncDetachAndCreatedDatabases) {
    // Only the members a view cannot do without; the subsets table nests it to show what gets
    // filled in on writing.
    const std::string view_min = R"({"view_id":"v","name":"n","limit":10,"state":"spills","problems":[]})";
    // The same view once written: the six optional members appear as explicit nulls in their fixed
    // places, so filter stands between limit and state. Together with the five required ones that
    // makes the 11 elements of the array form.
    const std::string view_written =
        R"({"view_id":"v","name":"n","limit":10,"filter":null,"state":"spills","included_rows":null,"has_more_rows":null,)"
        R"("matching_rows_estimate":null,"spilling_since":null,"subset_edited_at":null,"problems":[]})";
    // The sync start time is signed, so -5 passes, while a view's limit is unsigned and -1 fails.
    // Errors inside a view come out without a path, and before the outer record's missing ids are
    // noticed, which is why those rows can omit them. The ten-element view array ends just before
    // problems, which is required, hence length 10.
    const RecordCase subsets[] = {
        {R"({"data_source_id":"d","table_id":"t","model_view_id":"m","views":[]})",
         R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":null,"views":[]})"},
        {R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":-5,"views":[)" +
             view_min + "]}",
         R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":-5,"views":[)" +
             view_written + "]}"},
        {R"({"data_source_id":"d","model_view_id":"m"})", "error: missing field `table_id`"},
        {R"({"data_source_id":"d","table_id":"t","model_view_id":"m"})", "error: missing field `views`"},
        {R"({"last_full_sync_started_at":1.5})", "error: invalid type: floating point `1.5`, expected i64"},
        {R"({"views":[{"limit":-1}]})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"views":[{"limit":10.0}]})", "error: invalid type: floating point `10.0`, expected u64"},
        {R"({"views":[{"has_more_rows":"yes"}]})", "error: invalid type: string \"yes\", expected a boolean"},
        {R"({"views":[{"problems":[1]}]})", "error: invalid type: integer `1`, expected a string"},
        {R"({"views":[{"problems":null}]})", "error: invalid type: null, expected a sequence"},
        {R"({"views":[["v","n",1,null,"s",null,null,null,null,null]]})",
         "error: invalid length 10, expected struct ViewSubset with 11 elements"},
        {R"({"views":[5]})", "error: invalid type: integer `5`, expected struct ViewSubset"},
    };
    expect_value_cases<DataSourceSubsets>(subsets);

    // A filter can be any kind of JSON value, and an empty array still counts as one. Only null
    // reads as no filter, shown here as "none".
    const RecordCase filters[] = {
        {R"({"view_id":"v","name":"n","limit":1,"filter":5,"state":"fits","problems":["p"]})", "5"},
        {R"({"view_id":"v","name":"n","limit":1,"filter":"x","state":"fits","problems":[]})", "\"x\""},
        {R"({"view_id":"v","name":"n","limit":1,"filter":[],"state":"fits","problems":[]})", "[]"},
        {R"({"view_id":"v","name":"n","limit":1,"filter":null,"state":"fits","problems":[]})", "none"},
    };
    for (const auto& c : filters) {
        // The parse result is dereferenced unchecked, so each input in this table must be
        // well-formed JSON; only the conversion to the record is asserted.
        auto v = json::from_json_value<ViewSubset>(*json::parse_value(c.input));
        ASSERT_TRUE(v.ok()) << c.input;
        // The comparison is on JSON text, not on a decoded value, so the string filter keeps its
        // quotes.
        EXPECT_EQ(v->filter ? std::string(v->filter->compact()) : "none", c.expected);
    }

    // Seven leading members without braces, shared by inputs and expected outputs. Rows add the
    // braces and continue with a comma.
    const std::string sync = R"("data_source_id":"d","sync_id":"s","state":"running","force_run_pending":false,)"
                             R"("requested":true,"scheduled":false,"limit":5)";
    // unsupported_views defaults to an empty list when absent and is then written as [], but null
    // is refused. The array rows show the same: eleven elements succeed without it. Nine elements
    // report length 10, since index 9 is optional and index 10, consecutive_failure_count, is not.
    // Thirteen exceed the twelve fields and fail.
    const RecordCase syncs[] = {
        {"{" + sync + R"(,"consecutive_failure_count":0,"last_error_message":null})",
         "{" + sync + R"(,"consecutive_failure_count":0,"unsupported_views":[]})"},
        {"{" + sync + R"(,"last_failed_at":"f","consecutive_failure_count":2,"unsupported_views":[["v","n",["p"]]]})",
         "{" + sync +
             R"(,"last_failed_at":"f","consecutive_failure_count":2,"unsupported_views":[{"view_id":"v","name":"n","problems":["p"]}]})"},
        {"{" + sync + R"(,"consecutive_failure_count":0,"unsupported_views":null})",
         "error: invalid type: null, expected a sequence"},
        {R"({"limit":-1})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"limit":2.5})", "error: invalid type: floating point `2.5`, expected u64"},
        {R"({"consecutive_failure_count":null})", "error: invalid type: null, expected u64"},
        {R"(["d","s","x",false,false,false,1,null,null])",
         "error: invalid length 10, expected struct SyncDataSourceStatus with 12 elements"},
        {R"(["d","s","x",false])", "error: invalid length 4, expected struct SyncDataSourceStatus with 12 elements"},
        {R"(["d","s","x",false,false,false,1,null,null,null,0])",
         R"({"data_source_id":"d","sync_id":"s","state":"x","force_run_pending":false,"requested":false,"scheduled":false,)"
         R"("limit":1,"consecutive_failure_count":0,"unsupported_views":[]})"},
        {R"(["d","s","x",false,false,false,1,null,null,null,0,[],1])",
         "error: invalid length 13, expected fewer elements in array"},
    };
    expect_value_cases<SyncDataSourceStatus>(syncs);

    // Two elements are enough because the other three fields are optional, and one is not because
    // data_source_id is required. A null cleanup_queued is accepted and then left out, but a
    // string is not taken for a boolean.
    const RecordCase detaches[] = {
        {R"(["alreadyDetached","d"])", R"({"status":"alreadyDetached","data_source_id":"d"})"},
        {R"({"status":"detached","data_source_id":"d","cleanup_queued":null,"sync_id":"s"})",
         R"({"status":"detached","data_source_id":"d","sync_id":"s"})"},
        {R"({"cleanup_queued":"yes"})", "error: invalid type: string \"yes\", expected a boolean"},
        {R"(["x"])", "error: invalid length 1, expected struct DetachDataSourceResponse with 5 elements"},
    };
    expect_value_cases<DetachDataSourceResponse>(detaches);

    // All six fields are required, so the five-element array fails at index 5, the place of
    // table_id.
    const RecordCase created[] = {
        {R"([true,"db","d","v","m","t"])",
         R"({"created":true,"database_id":"db","data_source_id":"d","view_id":"v","model_view_id":"m","table_id":"t"})"},
        {R"([true,"db","d","v","m"])", "error: invalid length 5, expected struct CreatedDatabase with 6 elements"},
        {R"({"created":false,"database_id":"db","data_source_id":"d","model_view_id":"m","table_id":"t"})",
         "error: missing field `view_id`"},
    };
    expect_value_cases<CreatedDatabase>(created);
}

}  // namespace
}  // namespace vlx::records::kelt
