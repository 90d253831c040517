// Every top-level Kelt record, filled in full, is written (compact and pretty)
// and read back into an equal record: from text for the records read from
// text, from a parsed value for those read from a tool's parsed answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/catalog.h"
#include "records/kelt/cluster.h"
#include "records/kelt/datasources.h"
#include "records/kelt/jobs.h"
#include "records/kelt/optimization.h"
#include "records/kelt/plans.h"
#include "records/kelt/queries.h"
#include "records/kelt/sql_views.h"
#include "records/kelt/tables.h"
#include "records/kelt/views.h"
#include "support/record_cases.h"

namespace vlx::kelt {
namespace {

// Guards against values that change or vanish between reading a record and writing it again.
// from_text reads a sample straight into the record and leaves the rest to
// test::expect_round_trip; from_value goes through a parsed JSON value both times and compares the
// two layouts itself. The result is compared with the first record, not with the sample, so key
// order and spacing of a sample are free, and a key that the reader ignores would go unnoticed.
// The samples fill optional fields and also use number limits, nulls and partly filled objects.
template <class T>
void from_text(const std::string& sample) {
    auto value = json::deserialize<T>(sample);
    // A failed ASSERT leaves just this helper, so the samples after it in the same test are still
    // tried.
    ASSERT_TRUE(value.ok()) << value.error().message() << "\n" << sample;
    test::expect_round_trip(*value);
}

template <class T>
void from_value(const std::string& sample) {
    auto value = json::from_json_value<T>(*json::parse_value(sample));
    ASSERT_TRUE(value.ok()) << value.error().message() << "\n" << sample;
    for (json::Layout layout : {json::Layout::Compact, json::Layout::Pretty}) {
        auto text = json::serialize(*value, layout);
        ASSERT_TRUE(text.ok());
        auto back = json::from_json_value<T>(*json::parse_value(*text));
        ASSERT_TRUE(back.ok()) << *text;
        // Uses == inside EXPECT_TRUE with the written text as the message, so that a lost or
        // changed field can be seen in it after a failure.
        EXPECT_TRUE(*back == *value) << *text;
    }
}

// Goes into both the declaration and the plan samples. One option has a color and the other none,
// so both a set and an unset color are carried through.
const std::string kDesiredColumn =
    R"({"name":"a","title":"A","type":"multi_select","config":{"entity_type":"collection","id":"c"},)"
    R"("mutability":"read_write","selectOptions":[{"name":"o","title":"O","color":"blue"},{"name":"p","title":"P"}]})";
// Here the config has an id but no entity_type; the view sample below has the reverse, so both
// halves of a config are tried alone.
const std::string kSchemaColumn =
    R"({"id":"c","name":"a","title":"A","physicalName":"p","type":"relation","config":{"id":"x"},)"
    R"("mutability":"read_only","status":"provisioning","selectOptions":[{"id":"o","name":"n","title":"T","color":"c"}]})";

TEST(KeltRoundTrip, RecordsReadFromText) {
    from_text<TableDeclaration>(R"({"table":{"name":"t","title":"T","schema":{"columns":[)" + kDesiredColumn +
                                R"(],"uniqueConstraints":[{"columns":["a"]}]}}})");
    from_text<TableSchemaResponse>(R"({"table":{"id":"t","name":"n","title":"T","physicalName":"p","status":"error"},)"
                                   R"("columns":[)" + kSchemaColumn + R"(],"uniqueConstraints":[{"id":"u","columnIds":["c"],"status":"archived"}]})");
    // One side of a change can be missing: the column change has no desired column and the option
    // change no current option, and the gap has to survive on the side where it was.
    from_text<TablePlanResponse>(R"({"currentFingerprint":"c","planFingerprint":"p","action":"a","tableTitleChange":{"action":"r","current":"A","desired":"B"},)"
                                 R"("changes":[{"action":"x","current":)" + kDesiredColumn + R"(,"desired":null}],)"
                                 R"("selectOptionChanges":[{"action":"y","columnName":"a","current":null,"desired":{"name":"o","title":"O"}}],)"
                                 R"("uniqueConstraintChanges":[{"action":"z","columns":["a","b"]}],"destructive":true})");
    from_text<TableApplyResponse>(R"({"tableId":"t"})");
    // The row estimate is 2^64 - 1, the largest unsigned 64-bit number. A detour through a signed
    // integer or a double would change it, as a double has 53 bits of precision.
    from_text<TableListResponse>(R"({"tables":[{"id":"t","name":"n","title":"T","physicalName":"p","description":"d","status":"active",)"
                                 R"("rowCountEstimate":18446744073709551615,"updatedAt":"u"}],"nextCursor":"c","hasMore":true})");
    from_text<MutationColumn>(kSchemaColumn);
    from_text<ApplyRowsResponse>(R"({"accepted":1,"upserted":2,"deleted":3})");
    // The filter is free-form JSON: a number, and an object whose null has to survive as a value,
    // unlike the null of an unset optional field.
    from_text<ViewGetResponse>(R"({"view":{"id":"v","tableId":"t","name":"n","title":"T","role":"default","generation":1,)"
                               R"("externalOwnerId":"o","queryAddressable":true,"sqlAddressable":true,"updatedAt":"u"},)"
                               R"("query":{"filter":[1,{"a":null}],"sorts":[{"columnId":"c","direction":"asc"}]},)"
                               R"("columns":[{"id":"c","name":"a","physicalName":"p","type":"json","config":{"entity_type":"collection"},)"
                               R"("source":"view_column","mutability":"read_only"}]})");
    from_text<EnsureModelViewResponse>(R"({"tableId":"t","viewId":"v"})");
    from_text<TableOptimizationContextResponse>(
        R"({"table":{"id":"t","name":"n","title":"T"},)"
        R"("columns":[{"id":"c","name":"a","title":"A","physicalName":"p","type":"text","compatibleIndexTypes":["trigram","btree"]}],)"
        R"("indexes":[{"id":"i","tableId":"t","columns":[{"id":"c","name":"a","title":"A","type":"text","target":"value",)"
        R"("sortDirection":"asc","nullsPosition":"first"}],"name":"n","indexType":"option_sort_key","accessMethod":"m","status":"s",)"
        R"("summaryStatus":"ss","generation":18446744073709551615,"physicalState":"invalid","errorCode":"e","createdAt":"c","updatedAt":"u"}],)"
        R"("views":[{"id":"v","name":"n","title":"T","columnMetadataAvailability":"unavailable","columns":[{"id":"c","name":"a",)"
        R"("title":"A","type":"date","source":"base","indexable":false}],"filterOperator":"and","filters":[{"columnId":"c","operator":"eq"}],)"
        R"("sorts":[{"columnId":"c","direction":"desc"}],"unresolvedFilterCount":1,"unresolvedSortCount":2}],)"
        R"("columnUsage":[{"columnId":"c","filters":{"eq":1,"a":0},"sorts":{"desc":3},"viewIds":["v"]}]})");
    from_text<ColumnOptimization>(R"({"tableId":"t","columnId":"c","ready":true,"indexes":[{"id":"i","name":"n","accessMethod":"gin",)"
                                  R"("target":"option_sort_key","status":"ready"},{"name":"m","accessMethod":"b","target":"v","status":"s"}]})");
    from_text<QueryResult>(R"({"columns":[{"id":"c","name":"a","title":"A","physicalName":"p","type":"array_person"}],)"
                           R"("rows":[{"id":"r","cells":{"c":[1,"x",{"k":true}]}}],"nextCursor":"n","nextOffset":4,"hasMore":true,"limit":5})");
    // The same record type also holds an error answer, without columns or rows. The path steps
    // cover a key, an index, both together and neither, so an empty step must come back as a step
    // and not be dropped.
    from_text<QueryResult>(R"({"status":"error","code":"query_invalid","message":"m","diagnostics":[{"code":"c","message":"m",)"
                           R"("path":[{"key":"k"},{"index":2},{"key":"both","index":0},{}]}],"requestId":"r"})");
    // An empty title is a value of its own and has to be written, not left out like an unset
    // field.
    from_text<std::vector<CachedCatalogItem>>(R"([{"id":"i","name":"n","title":"","kind":"view"}])");
}

TEST(KeltRoundTrip, RecordsReadFromParsedAnswers) {
    // The row count is the smallest signed 64-bit number, and the row mixes null, integers, a
    // fraction, text, an empty list and an object, which have to keep their JSON types.
    from_value<SqlQueryResponse>(R"({"columns":[{"name":"a","pgType":"text"}],"rows":[[null,1,-2,1.5,"s",[],{"b":1,"a":2}]],)"
                                 R"("rowCount":-9223372036854775808,"durationMs":12})");
    from_value<SqlViewDetail>(R"({"id":"v","name":"n","title":"T","description":"d","physicalName":"p","status":"s","generation":-4,)"
                              R"("archivedAt":"a","updatedAt":"u","physicalSql":"select 1","columns":[{"name":"c","pgType":"int","keltType":"k"}],"hasVlxId":false})");
    from_value<SqlViewSummary>(R"({"id":"v","name":"n","title":"T","physicalName":"p","status":"s","generation":1,"updatedAt":"u"})");
    // The diff's lists hold different shapes: added has full columns, removed just the previous
    // type, and retyped the previous and the next one; the empty unchanged list has to come back
    // too.
    from_value<SqlViewPlan>(R"({"action":"a","name":"n","title":"T","existingId":"e","physicalName":"p","columns":[],"hasVlxId":true,)"
                            R"("breaking":true,"warnings":["w"],"diff":{"added":[{"name":"c","pgType":"int","keltType":"k"}],)"
                            R"("removed":[{"name":"r","previousType":"int"}],"retyped":[{"name":"t","previousType":"int","nextType":"text"}],"unchanged":[]}})");
    from_value<JobListResponse>(R"({"jobs":[{"id":"j","kind":"k","status":"s","label":"l","targetKind":"tk","targetId":"ti","columnId":"c",)"
                                R"("columnTitle":"C","attempts":1,"maxAttempts":3,"durationMs":-5,"leaseExpiresAt":"x","progress":{"rowsWritten":1,)"
                                R"("rowsDeleted":2,"stage":"s"},"error":"e","pgSqlstate":"23505","actorKind":"a","createdAt":"c","updatedAt":"u",)"
                                R"("startedAt":"s","completedAt":"d"}]})");
    // The status has to be one of a fixed set of names here, whereas the job above gets by with s.
    from_value<ClusterStatus>(R"({"spaceId":"s","status":"failed","provider":"p","size":"m","availableSizes":["m"],"jobId":"j","readRoleReady":true})");
    // The key default is a C++ keyword, so the struct's member needs another name, and the mapping
    // between them is tried here.
    from_value<ClusterSizesResponse>(R"({"sizes":[{"name":"m","default":true,"vcpu":1,"memoryGb":2,"minStorageGb":3,"maxStorageGb":4}]})");
    from_value<CatalogListResponse>(R"({"items":[{"id":"i","kind":"matview","name":"n","title":"T","description":"d","physicalName":"p",)"
                                    R"("status":"s","generation":1,"rowCountEstimate":2,"sourceId":"x","viewPhysicalName":"v","archivedAt":"a",)"
                                    R"("updatedAt":"u"}],"nextCursor":"c","hasMore":true})");
    // These records use keys with underscores, unlike the camel-case ones above, and the filter is
    // kept as free JSON with its null.
    from_value<DataSourceSubsets>(R"({"data_source_id":"d","table_id":"t","model_view_id":"m","last_full_sync_started_at":1,)"
                                  R"("views":[{"view_id":"v","name":"n","limit":1,"filter":{"b":[1],"a":null},"state":"fits","included_rows":1,)"
                                  R"("has_more_rows":false,"matching_rows_estimate":2,"spilling_since":-1,"subset_edited_at":3,"problems":["p"]}]})");
    from_value<SyncDataSourceStatus>(R"({"data_source_id":"d","sync_id":"s","state":"neverRun","force_run_pending":true,"requested":true,)"
                                     R"("scheduled":true,"limit":9,"last_succeeded_at":"a","last_failed_at":"b","last_error_message":"m",)"
                                     R"("consecutive_failure_count":2,"unsupported_views":[{"view_id":"v","name":"n","problems":[]}]})");
    from_value<DetachDataSourceResponse>(R"({"status":"detached","data_source_id":"d","sync_id":"s","view_id":"v","cleanup_queued":true})");
    from_value<CreatedDatabase>(R"({"created":true,"database_id":"db","data_source_id":"d","view_id":"v","model_view_id":"m","table_id":"t"})");
}

}  // namespace
}  // namespace vlx::kelt
