// Kelt records read from a parsed tool answer: SQL views, jobs, the cluster,
// the catalog (and its completion cache, read from text) and the Kelt-backed
// data-source records. Each table holds the record's own rules: defaults that
// an array form may leave off, what the writer leaves out or writes as null.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/catalog.h"
#include "records/kelt/cluster.h"
#include "records/kelt/datasources.h"
#include "records/kelt/jobs.h"
#include "records/kelt/sql_views.h"
#include "support/record_cases.h"

namespace vlx::kelt {
namespace {

using test::expect_value_cases;
using test::RecordCase;

// Pins down how loosely or strictly the record readers take JSON, and what the writers make of it.
// A RecordCase pairs an input with either the text the record is written as or the error that
// stops the read; the case tables go to test::expect_value_cases, which reads from a parsed value,
// or for the cache to test::expect_messages. Records may come as objects or as arrays in field
// order. Output follows the record's own field order, whatever the input's. In an object, a bad
// value is reported before a missing field, so many error inputs are just a fragment.
TEST(KeltSqlView, DetailPlanSummaryAndDiff) {
    // Has no braces, so the cases can append fields and close the object themselves. The status
    // weird and the generation -1 show that neither is checked against known values.
    const std::string base = R"("id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"updatedAt":"u")";
    // An unset description, flag or archive date is left out of the output, and so is an empty
    // column list. The array form fills fields by position, here up to the SQL, with columns and
    // the flag left off the end. Columns may be absent but not null: the default covers a missing
    // key, while an explicit null is refused.
    const RecordCase details[] = {
        {"{" + base + R"(,"physicalSql":"select 1"})",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"updatedAt":"u","physicalSql":"select 1"})"},
        {"{" + base + R"(,"physicalSql":"s","columns":[],"hasVlxId":null,"description":null})",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"updatedAt":"u","physicalSql":"s"})"},
        {"{" + base + R"(,"physicalSql":"s","columns":[["c","int4","mystery"]],"hasVlxId":true,"archivedAt":"a"})",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"weird","generation":-1,"archivedAt":"a","updatedAt":"u",)"
         R"("physicalSql":"s","columns":[{"name":"c","pgType":"int4","keltType":"mystery"}],"hasVlxId":true})"},
        {R"(["v","n","T",null,"p","s",1,null,"u","q"])",
         R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"s","generation":1,"updatedAt":"u","physicalSql":"q"})"},
        {"{" + base + R"(,"physicalSql":"s","columns":null})", "error: invalid type: null, expected a sequence"},
        {"{" + base + R"(,"physicalSql":"s","hasVlxId":1})", "error: invalid type: integer `1`, expected a boolean"},
        {R"({"id":"v","generation":3.5})", "error: invalid type: floating point `3.5`, expected i64"},
    };
    expect_value_cases<SqlViewDetail>(details);

    // The length in the message is the position of the first required element that is missing, not
    // the number given. With three elements, the fourth, description, may default, so the read
    // stops at physicalName: invalid length 4. With eight, it stops at updatedAt, after eight
    // elements.
    const RecordCase summaries[] = {
        {"{" + base + "}", "{" + base + "}"},
        {R"(["v","n","T"])", "error: invalid length 4, expected struct SqlViewSummary with 9 elements"},
        {R"(["v","n","T",null,"p","s",1,null])", "error: invalid length 8, expected struct SqlViewSummary with 9 elements"},
    };
    expect_value_cases<SqlViewSummary>(summaries);

    const std::string plan = R"("action":"create","name":"n","title":"T","columns":[],"hasVlxId":false,"breaking":true)";
    // A plan is stricter than a detail: hasVlxId may not be null, and an empty column list is
    // written. Existing ID and physical name are optional, so three elements give length 5, where
    // columns is due. In the diff, a retyped entry may be just a name, but an added one is a full
    // column and needs pgType, so an entry shaped for removed doesn't fit there.
    const RecordCase plans[] = {
        {"{" + plan + R"(,"warnings":[],"diff":null})", "{" + plan + R"(,"warnings":[]})"},
        {R"(["a","n","T",null,"p",[],true,false,["w"]])",
         R"({"action":"a","name":"n","title":"T","physicalName":"p","columns":[],"hasVlxId":true,"breaking":false,"warnings":["w"]})"},
        {R"(["a","n","T"])", "error: invalid length 5, expected struct SqlViewPlan with 10 elements"},
        {R"(["a","n","T",null,null,[],true,false])", "error: invalid length 8, expected struct SqlViewPlan with 10 elements"},
        {"{" + plan + "}", "error: missing field `warnings`"},
        {R"({"action":"a","title":"T"})", "error: missing field `name`"},
        {R"({"hasVlxId":null})", "error: invalid type: null, expected a boolean"},
        {"{" + plan + R"(,"warnings":[],"diff":{"added":[{"name":"a","pgType":"t","keltType":"k"}],)"
                      R"("removed":[{"name":"b","previousType":"int"}],"retyped":[["c"]],"unchanged":[]}})",
         "{" + plan + R"(,"warnings":[],"diff":{"added":[{"name":"a","pgType":"t","keltType":"k"}],)"
                      R"("removed":[{"name":"b","previousType":"int"}],"retyped":[{"name":"c"}],"unchanged":[]}})"},
        {"{" + plan + R"(,"warnings":[],"diff":{"added":[{"name":"b","previousType":"int"}]}})",
         "error: missing field `pgType`"},
    };
    expect_value_cases<SqlViewPlan>(plans);
}

TEST(KeltJobs, OptionalFieldsProgressAndArrayForms) {
    const std::string job = R"({"id":"j","kind":"backfill","status":"queued_somehow","createdAt":"c"})";
    // Progress has two empty forms: null leaves the field out, whereas an empty array makes a
    // progress record without values, written as {}. Integer fields refuse 3.0 though it is whole,
    // and 9223372036854775808 is one above the signed 64-bit limit, so its value is at fault and
    // not its type. Key names are case-sensitive: ID is ignored as unknown, and id is then
    // missing.
    const RecordCase cases[] = {
        {R"({"createdAt":"c","status":"queued_somehow","label":null,"kind":"backfill","id":"j","progress":null})", job},
        {R"({"id":"j","kind":"k","status":"s","createdAt":"c","attempts":-1,"maxAttempts":3,"progress":[],"error":"boom","pgSqlstate":"23505"})",
         R"({"id":"j","kind":"k","status":"s","attempts":-1,"maxAttempts":3,"progress":{},"error":"boom","pgSqlstate":"23505","createdAt":"c"})"},
        {R"({"id":"j","kind":"k","status":"s","createdAt":"c","progress":{"rowsWritten":5,"stage":"copy"}})",
         R"({"id":"j","kind":"k","status":"s","progress":{"rowsWritten":5,"stage":"copy"},"createdAt":"c"})"},
        {R"({"kind":"k","status":"s"})", "error: missing field `id`"},
        {R"({"id":null})", "error: invalid type: null, expected a string"},
        {R"({"attempts":3.0})", "error: invalid type: floating point `3.0`, expected i64"},
        {R"({"durationMs":9223372036854775808})", "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"progress":5})", "error: invalid type: integer `5`, expected struct JobProgress"},
        {R"({"progress":[1,2,"s",4]})", "error: invalid length 4, expected fewer elements in array"},
        {R"(["j","k","s"])", "error: invalid length 16, expected struct JobRecord with 20 elements"},
        {"[]", "error: invalid length 0, expected struct JobRecord with 20 elements"},
        {R"(["j","k","s",null,null,null,null,null,null,null,null,null,null,null,null,null,"c"])",
         R"({"id":"j","kind":"k","status":"s","createdAt":"c"})"},
        {R"({"ID":"j","kind":"k","status":"s","createdAt":"c"})", "error: missing field `id`"},
    };
    // Counted from 0, array positions 3 to 15 may default and 16 is createdAt, so three elements
    // give invalid length 16 and an empty array gives 0. With 17 elements the last three of the 20
    // fields are left to their defaults.
    expect_value_cases<JobRecord>(cases);

    // Even a record with one field has an array form, so [] lacks its jobs element and [[],[]] has
    // one too many. One bad job fails the whole list.
    const RecordCase lists[] = {
        {R"({"jobs":[]})", R"({"jobs":[]})"},
        {"{}", "error: missing field `jobs`"},
        {R"({"jobs":null})", "error: invalid type: null, expected a sequence"},
        {R"({"jobs":[)" + job + R"(,{"id":"x"}]})", "error: missing field `kind`"},
        {"[]", "error: invalid length 0, expected struct JobListResponse with 1 element"},
        {"[[],[]]", "error: invalid length 2, expected fewer elements in array"},
    };
    expect_value_cases<JobListResponse>(lists);

    auto read = json::from_json_value<JobListResponse>(*json::parse_value(R"({"jobs":[)" + job + "]}"));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*json::serialize(read->jobs, json::Layout::Pretty),
              "[\n  {\n    \"id\": \"j\",\n    \"kind\": \"backfill\",\n    \"status\": \"queued_somehow\",\n"
              "    \"createdAt\": \"c\"\n  }\n]");
    JobRecord with_progress{};
    with_progress.id = "j";
    with_progress.kind = "k";
    with_progress.status = "s";
    // A progress that is set but empty has to print as {} on one line, even in the pretty layout.
    with_progress.progress = JobProgress{};
    with_progress.created_at = "c";
    EXPECT_EQ(*json::serialize(with_progress, json::Layout::Pretty),
              "{\n  \"id\": \"j\",\n  \"kind\": \"k\",\n  \"status\": \"s\",\n  \"progress\": {},\n  \"createdAt\": \"c\"\n}");
}

TEST(KeltCluster, StatusAndSizes) {
    // The status is read from a plain name or from a one-key object whose value is null, and is
    // written as the name. It is a closed, case-sensitive set, unlike the job status. An object
    // without a key and one with a value other than null fail with their own messages. The
    // six-element array stops at 6 because readRoleReady has no default.
    const RecordCase statuses[] = {
        {R"({"spaceId":"s","status":{"ready":null},"availableSizes":[],"readRoleReady":false,"provider":null})",
         R"({"spaceId":"s","status":"ready","availableSizes":[],"readRoleReady":false})"},
        {R"(["s","provisioning","aws","small",["small","large"],"j",true])",
         R"({"spaceId":"s","status":"provisioning","provider":"aws","size":"small","availableSizes":["small","large"],"jobId":"j","readRoleReady":true})"},
        {R"({"spaceId":"s","status":"READY"})",
         "error: unknown variant `READY`, expected one of `not_provisioned`, `provisioning`, `ready`, `failed`"},
        {R"({"spaceId":"s","status":{}})", "error: invalid value: map, expected map with a single key"},
        {R"({"spaceId":"s","status":{"ready":1}})", "error: invalid type: integer `1`, expected unit"},
        {R"({"spaceId":"s","status":3})", "error: invalid type: integer `3`, expected string or map"},
        {R"({"spaceId":"s","status":null})", "error: invalid type: null, expected string or map"},
        {R"({"spaceId":null})", "error: invalid type: null, expected a string"},
        {R"({"spaceId":"s","status":"ready","readRoleReady":true})", "error: missing field `availableSizes`"},
        {R"({"readRoleReady":true})", "error: missing field `spaceId`"},
        {R"({"availableSizes":[1]})", "error: invalid type: integer `1`, expected a string"},
        {R"(["s","ready",null,null,[],null])", "error: invalid length 6, expected struct ClusterStatus with 7 elements"},
    };
    expect_value_cases<ClusterStatus>(statuses);

    // An unknown key such as price is dropped. The memory size is unsigned, and the messages tell
    // a wrong type from a wrong value: 8.0 and the string 8 are of the wrong type, while -1 is an
    // integer out of range.
    const RecordCase sizes[] = {
        {R"({"sizes":[{"name":"small","default":true,"vcpu":2,"memoryGb":8,"minStorageGb":10,"maxStorageGb":100,"price":1}]})",
         R"({"sizes":[{"name":"small","default":true,"vcpu":2,"memoryGb":8,"minStorageGb":10,"maxStorageGb":100}]})"},
        {R"({"sizes":[["m",false,1,2,3,4]]})",
         R"({"sizes":[{"name":"m","default":false,"vcpu":1,"memoryGb":2,"minStorageGb":3,"maxStorageGb":4}]})"},
        {R"({"sizes":[["m",false,1,2,3]]})", "error: invalid length 5, expected struct ClusterSizeTier with 6 elements"},
        {R"({"sizes":[{"memoryGb":8.0}]})", "error: invalid type: floating point `8.0`, expected u64"},
        {R"({"sizes":[{"memoryGb":-1}]})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"sizes":[{"memoryGb":"8"}]})", "error: invalid type: string \"8\", expected u64"},
        {R"({"sizes":null})", "error: invalid type: null, expected a sequence"},
        {"[]", "error: invalid length 0, expected struct ClusterSizesResponse with 1 element"},
    };
    expect_value_cases<ClusterSizesResponse>(sizes);
}

TEST(KeltCatalog, PagesItemsAndTheCompletionCache) {
    const std::string item = R"({"id":"i","kind":"index","name":"n","title":"T","physicalName":"p","status":"s","generation":2,"updatedAt":"u"})";
    // hasMore defaults to false and is written even then, but an explicit null is refused;
    // nextCursor takes null and is left out when unset. In array form both may be left off, so
    // [[]] is an empty page and [] lacks its items.
    const RecordCase pages[] = {
        {R"({"items":[]})", R"({"items":[],"hasMore":false})"},
        {R"({"items":[],"nextCursor":null,"hasMore":true})", R"({"items":[],"hasMore":true})"},
        {R"([[]])", R"({"items":[],"hasMore":false})"},
        {R"([[],"c"])", R"({"items":[],"nextCursor":"c","hasMore":false})"},
        {R"({"items":[],"hasMore":null})", "error: invalid type: null, expected a boolean"},
        {"{}", "error: missing field `items`"},
        {R"({"items":null})", "error: invalid type: null, expected a sequence"},
        {"[]", "error: invalid length 0, expected struct CatalogListResponse with 3 elements"},
        {R"([[],null,false,1])", "error: invalid length 4, expected fewer elements in array"},
        {R"({"items":[)" + item + R"(,{"id":"x"}]})", "error: missing field `kind`"},
    };
    expect_value_cases<CatalogListResponse>(pages);

    // The estimate is signed here, so -3 is kept. Counted from 0, array position 4 is description
    // and 8 to 11 are optional too: four elements stop at physicalName with length 5, and eight
    // stop at updatedAt with length 12.
    const RecordCase items[] = {
        {item, item},
        {R"({"id":"i","kind":"view","name":"n","title":"T","physicalName":"p","status":"s","generation":2,"updatedAt":"u",)"
         R"("description":"d","rowCountEstimate":-3,"sourceId":null,"viewPhysicalName":"vp","archivedAt":"a"})",
         R"({"id":"i","kind":"view","name":"n","title":"T","description":"d","physicalName":"p","status":"s","generation":2,)"
         R"("rowCountEstimate":-3,"viewPhysicalName":"vp","archivedAt":"a","updatedAt":"u"})"},
        {R"({"id":"i","name":"n"})", "error: missing field `kind`"},
        {R"({"id":"i","kind":"k","name":"n","title":"T","physicalName":"p","status":"s","updatedAt":"u"})",
         "error: missing field `generation`"},
        {R"({"rowCountEstimate":2.0})", "error: invalid type: floating point `2.0`, expected i64"},
        {R"({"generation":9223372036854775808})", "error: invalid value: integer `9223372036854775808`, expected i64"},
        {R"(["i","k","n","T"])", "error: invalid length 5, expected struct CatalogItemSummary with 13 elements"},
        {R"(["i","k","n","T",null,"p","s",1])", "error: invalid length 12, expected struct CatalogItemSummary with 13 elements"},
    };
    expect_value_cases<CatalogItemSummary>(items);

    // The cache: read from text, written compact, read back in the same order.
    using Cache = std::vector<CachedCatalogItem>;
    // Errors come from the text reader here, so they differ from the tables above: a fifth element
    // of an item is reported as trailing characters, as is a second value after the list. A
    // repeated key is an error, but repeated items are kept. The title may be empty but not
    // absent, and an extra physicalName is ignored.
    const RecordCase cache[] = {
        {"[]", "[]"},
        {"[]\n", "[]"},
        {R"([{"kind":"view","title":"","name":"n","id":"i","physicalName":"p"},["j","m","M","table"],["j","m","M","table"]])",
         R"([{"id":"i","name":"n","title":"","kind":"view"},{"id":"j","name":"m","title":"M","kind":"table"},)"
         R"({"id":"j","name":"m","title":"M","kind":"table"}])"},
        {"", "error: EOF while parsing a value"},
        {"[] []", "error: trailing characters"},
        {R"({"items":[]})", "error: invalid type: map, expected a sequence"},
        {R"([{"id":"i","name":"n","kind":"view"}])", "error: missing field `title`"},
        {R"([{"id":"i","name":"n","title":"","kind":null}])", "error: invalid type: null, expected a string"},
        {R"([["i","n","T"]])", "error: invalid length 3, expected struct CachedCatalogItem with 4 elements"},
        {R"([["i","n","T","k","x"]])", "error: trailing characters"},
        {R"([{"id":"i","name":"n","name":"m"}])", "error: duplicate field `name`"},
        {R"([5])", "error: invalid type: integer `5`, expected struct CachedCatalogItem"},
    };
    test::expect_messages<Cache>(cache);
}

TEST(KeltDataSources, SubsetsSyncDetachAndCreatedDatabases) {
    const std::string view_min = R"({"view_id":"v","name":"n","limit":10,"state":"spills","problems":[]})";
    // A subset writes null for a value that isn't set, where the SQL views and jobs leave the key
    // out. The minimal view therefore comes back with six nulls.
    const std::string view_written =
        R"({"view_id":"v","name":"n","limit":10,"filter":null,"state":"spills","included_rows":null,"has_more_rows":null,)"
        R"("matching_rows_estimate":null,"spilling_since":null,"subset_edited_at":null,"problems":[]})";
    // Signed times and unsigned limits differ: last_full_sync_started_at takes -5, while a limit
    // of -1 is refused. An absent last sync time is no error, so the missing field reported after
    // the IDs is views. A view in array form needs its full 11 elements, since problems comes last
    // and has no default.
    const RecordCase subsets[] = {
        {R"({"data_source_id":"d","table_id":"t","model_view_id":"m","views":[]})",
         R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":null,"views":[]})"},
        {R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":-5,"views":[)" + view_min + "]}",
         R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":-5,"views":[)" + view_written + "]}"},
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

    const RecordCase filters[] = {
        {R"({"view_id":"v","name":"n","limit":1,"filter":5,"state":"fits","problems":["p"]})", "5"},
        {R"({"view_id":"v","name":"n","limit":1,"filter":"x","state":"fits","problems":[]})", "\"x\""},
        {R"({"view_id":"v","name":"n","limit":1,"filter":[],"state":"fits","problems":[]})", "[]"},
        {R"({"view_id":"v","name":"n","limit":1,"filter":null,"state":"fits","problems":[]})", "none"},
    };
    for (const auto& c : filters) {
        auto v = json::from_json_value<ViewSubset>(*json::parse_value(c.input));
        ASSERT_TRUE(v.ok()) << c.input;
        // A null filter becomes an unset optional, shown as none; the number, the string and the
        // empty list are kept as they are, and dump keeps the quotes around x.
        EXPECT_EQ(v->filter ? v->filter->dump() : "none", c.expected);
    }

    const std::string sync = R"("data_source_id":"d","sync_id":"s","state":"running","force_run_pending":false,)"
                             R"("requested":true,"scheduled":false,"limit":5)";
    // Unlike the subsets, this record leaves unset values out, except that unsupported_views is
    // written as an empty list. Counted from 0, array positions 7 to 9 are optional: nine elements
    // stop at the failure count with length 10, four stop at requested, and eleven are enough
    // because the views may be left off. Thirteen is one too many.
    const RecordCase syncs[] = {
        {"{" + sync + R"(,"consecutive_failure_count":0,"last_error_message":null})",
         "{" + sync + R"(,"consecutive_failure_count":0,"unsupported_views":[]})"},
        {"{" + sync + R"(,"last_failed_at":"f","consecutive_failure_count":2,"unsupported_views":[["v","n",["p"]]]})",
         "{" + sync + R"(,"last_failed_at":"f","consecutive_failure_count":2,"unsupported_views":[{"view_id":"v","name":"n","problems":["p"]}]})"},
        {"{" + sync + R"(,"consecutive_failure_count":0,"unsupported_views":null})", "error: invalid type: null, expected a sequence"},
        {R"({"limit":-1})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"limit":2.5})", "error: invalid type: floating point `2.5`, expected u64"},
        {R"({"consecutive_failure_count":null})", "error: invalid type: null, expected u64"},
        {R"(["d","s","x",false,false,false,1,null,null])",
         "error: invalid length 10, expected struct SyncDataSourceStatus with 12 elements"},
        {R"(["d","s","x",false])", "error: invalid length 4, expected struct SyncDataSourceStatus with 12 elements"},
        {R"(["d","s","x",false,false,false,1,null,null,null,0])",
         R"({"data_source_id":"d","sync_id":"s","state":"x","force_run_pending":false,"requested":false,"scheduled":false,)"
         R"("limit":1,"consecutive_failure_count":0,"unsupported_views":[]})"},
        {R"(["d","s","x",false,false,false,1,null,null,null,0,[],1])", "error: invalid length 13, expected fewer elements in array"},
    };
    expect_value_cases<SyncDataSourceStatus>(syncs);

    // The three fields after the data source ID may be left off, so two elements make a full
    // answer and one gives length 1. A null cleanup_queued is treated as unset.
    const RecordCase detaches[] = {
        {R"(["alreadyDetached","d"])", R"({"status":"alreadyDetached","data_source_id":"d"})"},
        {R"({"status":"detached","data_source_id":"d","cleanup_queued":null,"sync_id":"s"})",
         R"({"status":"detached","data_source_id":"d","sync_id":"s"})"},
        {R"({"cleanup_queued":"yes"})", "error: invalid type: string \"yes\", expected a boolean"},
        {R"(["x"])", "error: invalid length 1, expected struct DetachDataSourceResponse with 5 elements"},
    };
    expect_value_cases<DetachDataSourceResponse>(detaches);

    // The IDs tried here have no default: five elements stop at table_id, and an object without
    // view_id is refused.
    const RecordCase created[] = {
        {R"([true,"db","d","v","m","t"])",
         R"({"created":true,"database_id":"db","data_source_id":"d","view_id":"v","model_view_id":"m","table_id":"t"})"},
        {R"([true,"db","d","v","m"])", "error: invalid length 5, expected struct CreatedDatabase with 6 elements"},
        {R"({"created":false,"database_id":"db","data_source_id":"d","model_view_id":"m","table_id":"t"})",
         "error: missing field `view_id`"},
    };
    expect_value_cases<CreatedDatabase>(created);

    auto refs = database_data_source_refs(
        nlohmann::json::parse(R"({"data_sources":[{"id":5,"name":"N"},{"id":"a","x":1},"junk",{"id":"b","name":"B"}]})"));
    // This reader is lenient where the others fail: a missing id or name, or an id that is a
    // number, becomes an empty string, and an entry that isn't an object gives an empty pair. Such
    // entries are not skipped, so the result keeps the input's count and order.
    EXPECT_EQ(refs, (std::vector<DatabaseDataSourceRef>{{"", "N"}, {"a", ""}, {"", ""}, {"b", "B"}}));
    EXPECT_TRUE(database_data_source_refs(nlohmann::json::parse(R"({"data_sources":null})")).empty());
}

}  // namespace
}  // namespace vlx::kelt
