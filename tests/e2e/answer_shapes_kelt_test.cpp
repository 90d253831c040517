// The Kelt commands and the data-source commands backed by Kelt, walked through every JSON shape of
// a tool's answer and through a closed standard output. A tool answer is read as a record: a whole
// answer or a list element that is neither an object nor a record's array form (its fields in
// their declared order) fails with the command's own parse message, and nothing more is sent. The
// table records are read straight from the answer's text: a key given twice in one object is
// refused, and an array form longer than the record has "trailing characters", each fault with its
// position. The other records are read as the JSON value parsed from the answer: of repeated keys
// the last counts, at every depth, and a long array form has "invalid length <count>, expected
// fewer elements in array".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/command_tables.h"
#include "e2e/shaped_runs.h"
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
#include "support/process.h"
#include "support/sleep_log.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

constexpr const char* kWorkspace = "11111111-1111-4111-8111-111111111111";
constexpr const char* kSource = "1a2b3c4d-1a2b-4c3d-8e9f-0a1b2c3d4e5f";
constexpr const char* kParent = "2b3c4d5e-2b3c-4d5e-9f0a-1b2c3d4e5f6a";

std::string tool(const std::string& name) { return "POST /v1/tools/" + name; }
Route answer(const std::string& name, std::string body) { return {"POST", "/v1/tools/" + name, std::move(body)}; }

// Good answers of the tools, one a tool.
const std::string kTable =
    R"({"id":"t1","name":"orders","title":"Orders","physicalName":"t_orders","status":"active","updatedAt":"u"})";
const std::string kTables = R"({"tables":[)" + kTable + R"(],"hasMore":false})";
const std::string kColumn =
    R"({"id":"c1","name":"order_id","title":"Order","physicalName":"c_o","type":"text","mutability":"read_write",)"
    R"("status":"active","selectOptions":[]})";
const std::string kSchema = R"({"table":)" + kTable + R"(,"columns":[)" + kColumn +
                            R"(],"uniqueConstraints":[{"id":"u1","columnIds":["c1"],"status":"active"}]})";
const std::string kPlan = R"({"currentFingerprint":"fp-old","planFingerprint":"fp-new","action":"update","changes":[],)"
                          R"("selectOptionChanges":[],"uniqueConstraintChanges":[],"destructive":false})";
const std::string kModelView = R"({"tableId":"t1","viewId":"v1"})";
const std::string kContext =
    R"({"table":{"id":"t1","name":"orders","title":"Orders"},"columns":[{"id":"c1","name":"n","title":"Name",)"
    R"("physicalName":"c_n","type":"text","compatibleIndexTypes":["btree"]}],"indexes":[],"views":[],"columnUsage":[]})";
const std::string kItem =
    R"({"id":"v1","kind":"view","name":"recent","title":"Recent","physicalName":"p_recent","status":"active",)"
    R"("generation":3,"updatedAt":"u"})";
const std::string kCatalog = R"({"items":[)" + kItem + R"(],"hasMore":false})";
const std::string kViewDetail =
    R"({"id":"v1","name":"recent","title":"Recent","physicalName":"p_recent","status":"active","generation":7,)"
    R"("updatedAt":"u","physicalSql":"SELECT 1","columns":[{"name":"a","pgType":"int4","keltType":"number"}]})";
const std::string kViewPlan =
    R"({"action":"create","name":"recent","title":"recent","columns":[],"hasVlxId":false,"breaking":false,)"
    R"("warnings":[]})";
const std::string kViewSummary =
    R"({"id":"v1","name":"recent","title":"Recent","physicalName":"p_recent","status":"archived","generation":2,)"
    R"("updatedAt":"u"})";
const std::string kJob = R"({"id":"j1","kind":"sync","status":"succeeded","createdAt":"c"})";
const std::string kJobs = R"({"jobs":[)" + kJob + "]}";
const std::string kCluster = std::string(R"({"spaceId":")") + kWorkspace +
                             R"(","status":"ready","availableSizes":["VLX_10"],"readRoleReady":true})";
const std::string kSizes =
    R"({"sizes":[{"name":"VLX_10","default":true,"vcpu":2,"memoryGb":8,"minStorageGb":10,"maxStorageGb":100}]})";
const std::string kSql = R"({"columns":[{"name":"id","pgType":"int4"}],"rows":[[1]],"rowCount":1,"durationMs":2})";
const std::string kMutated =
    R"({"id":"c1","name":"status","title":"Status","physicalName":"status","type":"select","config":{},)"
    R"("mutability":"read_only","status":"active","selectOptions":[]})";
const std::string kOptimization =
    R"({"tableId":"t1","columnId":"c1","ready":true,"indexes":[{"id":"ix1","name":"ix","accessMethod":"btree",)"
    R"("target":"value","status":"ready"}]})";
const std::string kRows =
    R"({"columns":[{"id":"c1","name":"name","title":"Name","physicalName":"name","type":"text"}],)"
    R"("rows":[{"id":"r1","cells":{"c1":"x"}}],"hasMore":false,"limit":100})";
const std::string kImported = R"({"accepted":1,"upserted":1,"deleted":0})";
const std::string kSync = std::string(R"({"data_source_id":")") + kSource +
                          R"(","sync_id":"s1","state":"succeeded","force_run_pending":false,"requested":true,)"
                          R"("scheduled":false,"limit":1000,"consecutive_failure_count":0})";
const std::string kCreated =
    R"({"created":true,"database_id":"db1","data_source_id":"ds1","view_id":"v1","model_view_id":"mv1",)"
    R"("table_id":"t1"})";
const std::string kSubsets =
    R"({"data_source_id":"ds1","table_id":"t1","model_view_id":"mv1","views":[{"view_id":"v1","name":"All",)"
    R"("limit":500,"state":"ok","problems":[]}]})";
const std::string kDetached = R"({"status":"detached","data_source_id":"ds1"})";
const std::string kViewColumn =
    R"({"id":"c1","name":"name","physicalName":"name","type":"text","source":"base","mutability":"read_only"})";
const std::string kViewRecord =
    R"({"id":"v1","tableId":"t1","name":"v","title":null,"role":"default","generation":1,"externalOwnerId":null,)"
    R"("queryAddressable":true,"sqlAddressable":false,"updatedAt":"u"})";
const std::string kView = R"({"view":)" + kViewRecord + R"(,"query":null,"columns":[)" + kViewColumn + "]}";

// `good` with its first `from` replaced by `to`.
std::string replaced(std::string good, const std::string& from, const std::string& to) {
    return good.replace(good.find(from), from.size(), to);
}

// The first list of objects in `good`, up to the end of its first element that closes it.
std::string list_of(const std::string& good) {
    const std::size_t start = good.find("[{");
    return good.substr(start, good.find("}]", start) + 2 - start);
}

// The command lines of the rows, each with the answers of a run that gets to its end.
std::map<std::string, ShapedCommand> build_commands() {
    auto one = [](std::vector<std::string> args, const std::string& name, const std::string& good) {
        args.insert(args.begin(), "kelt");
        return ShapedCommand{std::move(args), "", {}, tool(name), {tool(name)}, std::nullopt, false, {}, good};
    };
    auto with_json = [](ShapedCommand command) {
        command.args.push_back("--json");
        return command;
    };
    auto datasources = [](ShapedCommand command) {
        command.args.front() = "datasources";
        return command;
    };
    const ShapedCommand catalog = one({"catalog"}, "kelt_list_catalog", kCatalog);
    const ShapedCommand catalog_list = one({"catalog", "list"}, "kelt_list_catalog", kCatalog);
    const ShapedCommand tables_list = one({"tables", "list"}, "kelt_list_tables", kTables);
    const ShapedCommand tables_get = one({"tables", "get", "t1"}, "kelt_get_table_schema", kSchema);
    const ShapedCommand plan = one({"tables", "plan", "--file", "decl.json"}, "kelt_plan_table", kPlan);
    const ShapedCommand model_view = one({"tables", "ensure-model-view", "t1"}, "kelt_ensure_model_view", kModelView);
    const ShapedCommand optimizations =
        one({"tables", "optimizations", "t1"}, "kelt_get_table_optimization_context", kContext);
    const ShapedCommand views_list = one({"views", "list"}, "kelt_list_catalog", kCatalog);
    const ShapedCommand views_get = one({"views", "get", "recent"}, "kelt_get_sql_view", kViewDetail);
    const ShapedCommand views_plan =
        one({"views", "plan", "recent", "--sql", "select 1"}, "kelt_plan_sql_view", kViewPlan);
    const ShapedCommand views_delete =
        one({"views", "delete", "recent", "--yes"}, "kelt_delete_sql_view", kViewSummary);
    const ShapedCommand jobs_list = one({"jobs", "list"}, "kelt_list_jobs", kJobs);
    const ShapedCommand jobs_get = one({"jobs", "get", "j1"}, "kelt_get_job", kJob);
    const ShapedCommand jobs_wait = one({"jobs", "wait", "j1", "--timeout", "5"}, "kelt_get_job", kJob);
    const ShapedCommand sizes = one({"cluster", "sizes"}, "kelt_list_cluster_sizes", kSizes);
    const ShapedCommand status = one({"cluster", "status"}, "kelt_get_cluster_status", kCluster);
    const ShapedCommand provision = one({"cluster", "provision", "--wait"}, "kelt_provision_cluster", kCluster);
    const ShapedCommand sql = one({"sql", "SELECT 1"}, "kelt_sql_query", kSql);
    const ShapedCommand create_column =
        one({"columns", "create", "t1", "--name", "status", "--title", "Status", "--type", "text"}, "kelt_add_column",
            kMutated);
    const ShapedCommand update_column =
        one({"columns", "update", "t1", "c1", "--title", "New"}, "kelt_update_column_title", kMutated);
    const ShapedCommand delete_column = one({"columns", "delete", "t1", "c1", "--yes"}, "kelt_remove_column", kMutated);
    const ShapedCommand optimize =
        one({"columns", "optimize", "t1", "c1", "--wait"}, "kelt_optimize_column", kOptimization);
    const ShapedCommand unoptimize =
        one({"columns", "unoptimize", "t1", "c1", "--yes"}, "kelt_unoptimize_column", kOptimization);
    const ShapedCommand query = one({"rows", "query", "t1"}, "kelt_query_rows", kRows);
    const ShapedCommand get_row = one({"rows", "get", "t1", "r1"}, "kelt_query_rows", kRows);
    ShapedCommand get_view_row = one({"rows", "get", "t1", "r1", "--view-id", "v1"}, "kelt_get_view", kView);
    get_view_row.answers = {answer("kelt_query_view_rows", kRows)};
    get_view_row.requests.push_back(tool("kelt_query_view_rows"));
    const ShapedCommand sync = datasources(one({"sync", kSource, "--wait"}, "kelt_sync_data_source", kSync));
    const ShapedCommand created = datasources(
        one({"create-from-kelt", "orders", "--parent", kParent}, "create_database_from_kelt_table", kCreated));
    const ShapedCommand subsets = datasources(one({"subsets", "list", kSource}, "get_data_source_subsets", kSubsets));
    const ShapedCommand detach = datasources(one({"detach", kSource, "--yes"}, "kelt_detach_data_source", kDetached));

    ShapedCommand apply_plan = one({"tables", "apply", "--file", "decl.json"}, "kelt_plan_table", kPlan);
    apply_plan.answers = {answer("kelt_apply_table", R"({"tableId":"t9"})")};
    apply_plan.requests.push_back(tool("kelt_apply_table"));
    ShapedCommand apply = one({"tables", "apply", "--file", "decl.json"}, "kelt_apply_table", R"({"tableId":"t9"})");
    apply.answers = {answer("kelt_plan_table", kPlan)};
    apply.requests.insert(apply.requests.begin(), tool("kelt_plan_table"));

    ShapedCommand view_plan = one({"views", "apply", "recent", "--sql", "select 1"}, "kelt_plan_sql_view", kViewPlan);
    view_plan.answers = {answer("kelt_apply_sql_view", kViewDetail)};
    view_plan.requests.push_back(tool("kelt_apply_sql_view"));
    ShapedCommand view_apply =
        one({"views", "apply", "recent", "--sql", "select 1"}, "kelt_apply_sql_view", kViewDetail);
    view_apply.answers = {answer("kelt_plan_sql_view", kViewPlan)};
    view_apply.requests.insert(view_apply.requests.begin(), tool("kelt_plan_sql_view"));

    ShapedCommand import_schema = one({"rows", "import", "t1", "orders.csv"}, "kelt_get_table_schema", kSchema);
    import_schema.answers = {answer("kelt_apply_rows", kImported)};
    import_schema.requests.push_back(tool("kelt_apply_rows"));
    import_schema.env = {{"VLX_TEST_KELT_IMPORT_LIMITS", "5226496,100,0,0"}};
    ShapedCommand import_rows = one({"rows", "import", "t1", "orders.csv"}, "kelt_apply_rows", kImported);
    import_rows.answers = {answer("kelt_get_table_schema", kSchema)};
    import_rows.requests.insert(import_rows.requests.begin(), tool("kelt_get_table_schema"));
    import_rows.env = import_schema.env;

    ShapedCommand provision_poll = one({"cluster", "provision", "--wait"}, "kelt_get_cluster_status", kCluster);
    provision_poll.answers = {answer("kelt_provision_cluster", replaced(kCluster, R"("ready")", R"("provisioning")"))};
    provision_poll.requests.insert(provision_poll.requests.begin(), tool("kelt_provision_cluster"));
    ShapedCommand optimize_poll =
        one({"columns", "optimize", "t1", "c1", "--wait"}, "kelt_get_column_optimization", kOptimization);
    optimize_poll.answers = {answer("kelt_optimize_column", replaced(kOptimization, "true", "false"))};
    optimize_poll.requests.insert(optimize_poll.requests.begin(), tool("kelt_optimize_column"));

    // Each in its plain mode and with --json; a run whose shaped answer is a later one, and the import,
    // which prints nothing on standard output, in the plain mode only.
    const std::vector<std::pair<std::string, ShapedCommand>> plain = {
        {"catalog", catalog},
        {"catalog list", catalog_list},
        {"tables list", tables_list},
        {"tables get", tables_get},
        {"tables plan", plan},
        {"tables apply: plan", apply_plan},
        {"tables apply", apply},
        {"tables ensure-model-view", model_view},
        {"tables optimizations", optimizations},
        {"views list", views_list},
        {"views get", views_get},
        {"views plan", views_plan},
        {"views apply: plan", view_plan},
        {"views apply", view_apply},
        {"views delete", views_delete},
        {"jobs list", jobs_list},
        {"jobs get", jobs_get},
        {"jobs wait", jobs_wait},
        {"cluster sizes", sizes},
        {"cluster status", status},
        {"cluster provision", provision},
        {"cluster provision: poll", provision_poll},
        {"sql", sql},
        {"columns create", create_column},
        {"columns update", update_column},
        {"columns delete", delete_column},
        {"columns optimize", optimize},
        {"columns optimize: poll", optimize_poll},
        {"columns unoptimize", unoptimize},
        {"rows query", query},
        {"rows get", get_row},
        {"rows get: view", get_view_row},
        {"rows import: schema", import_schema},
        {"rows import", import_rows},
        {"datasources sync", sync},
        {"datasources create-from-kelt", created},
        {"datasources subsets list", subsets},
        {"datasources detach", detach},
    };
    std::map<std::string, ShapedCommand> all;
    for (const auto& [key, command] : plain) {
        all.emplace(key, command);
        if (key.find(':') == std::string::npos && key != "rows import")
            all.emplace(key + " --json", with_json(command));
    }
    return all;
}

// The record each tool's answer is read into.
const std::map<std::string, const json::TypeOps& (*)()>& answer_types() {
    namespace k = records::kelt;
    static const std::map<std::string, const json::TypeOps& (*)()> all = {
        {"kelt_list_catalog", &json::ops<k::CatalogListResponse>},
        {"kelt_list_tables", &json::ops<k::TableListResponse>},
        {"kelt_get_table_schema", &json::ops<k::TableSchemaResponse>},
        {"kelt_plan_table", &json::ops<k::TablePlanResponse>},
        {"kelt_apply_table", &json::ops<k::TableApplyResponse>},
        {"kelt_ensure_model_view", &json::ops<k::EnsureModelViewResponse>},
        {"kelt_get_table_optimization_context", &json::ops<k::TableOptimizationContextResponse>},
        {"kelt_get_view", &json::ops<k::ViewGetResponse>},
        {"kelt_query_rows", &json::ops<k::QueryResult>},
        {"kelt_query_view_rows", &json::ops<k::QueryResult>},
        {"kelt_add_column", &json::ops<k::MutationColumn>},
        {"kelt_update_column_title", &json::ops<k::MutationColumn>},
        {"kelt_remove_column", &json::ops<k::MutationColumn>},
        {"kelt_get_column_optimization", &json::ops<k::ColumnOptimization>},
        {"kelt_optimize_column", &json::ops<k::ColumnOptimization>},
        {"kelt_unoptimize_column", &json::ops<k::ColumnOptimization>},
        {"kelt_apply_rows", &json::ops<k::ApplyRowsResponse>},
        {"kelt_list_jobs", &json::ops<k::JobListResponse>},
        {"kelt_get_job", &json::ops<k::JobRecord>},
        {"kelt_get_sql_view", &json::ops<k::SqlViewDetail>},
        {"kelt_plan_sql_view", &json::ops<k::SqlViewPlan>},
        {"kelt_apply_sql_view", &json::ops<k::SqlViewDetail>},
        {"kelt_delete_sql_view", &json::ops<k::SqlViewSummary>},
        {"kelt_sql_query", &json::ops<k::SqlQueryResponse>},
        {"kelt_provision_cluster", &json::ops<k::ClusterStatus>},
        {"kelt_get_cluster_status", &json::ops<k::ClusterStatus>},
        {"kelt_list_cluster_sizes", &json::ops<k::ClusterSizesResponse>},
        {"kelt_sync_data_source", &json::ops<k::SyncDataSourceStatus>},
        {"kelt_detach_data_source", &json::ops<k::DetachDataSourceResponse>},
        {"get_data_source_subsets", &json::ops<k::DataSourceSubsets>},
        {"create_database_from_kelt_table", &json::ops<k::CreatedDatabase>},
    };
    return all;
}

const std::map<std::string, ShapedCommand>& commands() {
    static const std::map<std::string, ShapedCommand> all = [] {
        std::map<std::string, ShapedCommand> all = build_commands();
        for (auto& [key, command] : all)
            command.answer = answer_types().at(command.shaped.substr(command.shaped.rfind('/') + 1));
        return all;
    }();
    return all;
}

struct ShapeRow {
    std::string command;               // a key of commands()
    std::vector<std::string> answers;  // bodies of its shaped route, each a run with the same outcome
    int exit_code;
    std::string out;
    std::string err;
    std::size_t sent;  // how many of the command's requests it sends
    // The fields of the record in its array form, which reads as the record does: the command
    // gets to its end.
    std::string array_form = {};
    bool verbose = false;  // run with -v: `err` holds the causes too, the trace left out
};

// The answers that are no record: null, a string, a number.
std::vector<std::string> not_objects() { return {"null", R"("x")", "5"}; }

// `answers` and an array that ends before a field the record's array form must hold.
std::vector<std::string> short_array_too(std::vector<std::string> answers, const std::string& fields) {
    answers.push_back("[" + fields + "]");
    return answers;
}

// `good` with its first key given first as `bad` too: the record reads the last.
std::string repeat_first(const std::string& good, const std::string& bad) {
    return good.substr(0, good.find(':') + 1) + bad + "," + good.substr(1);
}

std::string parse_error(const std::string& what) { return "error: Failed to parse " + what + "\n"; }

const std::string kCatalogRow = "view\trecent\tp_recent\t-\tactive\tv1\n";
const std::string kViewLines = "v1\trecent\tp_recent\tactive\t7\ncolumn\ta\tint4\tnumber\n";
const std::string kJobRow = "j1\tsync\tsucceeded\t-\t-\t-\t\n";
const std::string kJobLines = "id\tj1\nkind\tsync\nstatus\tsucceeded\ncreated_at\tc\n";
const std::string kClusterLine = "ready\t\ttrue\n";
const std::string kRowLines = "column\tc1\tname\tName\tname\ttext\nrow\tr1\t{\"c1\":\"x\"}\n";

std::vector<ShapeRow> read_rows() {
    const std::string catalog = parse_error("Kelt catalog list response"), tables = parse_error("Kelt tables");
    const std::string schema = parse_error("Kelt table schema"), plan = parse_error("Kelt table plan");
    const std::string context = parse_error("Kelt table optimization context");
    const std::string jobs = parse_error("Kelt jobs response"), job = parse_error("Kelt job response");
    const std::string sizes = parse_error("Kelt cluster sizes"), sql = parse_error("Kelt SQL query response");
    const std::string optimization = parse_error("Kelt column optimization"), kelt_rows = parse_error("Kelt rows");
    const std::string subsets = parse_error("the data source subsets");
    const std::string provisioning = R"({"status":"provisioning",)" + kCluster.substr(1);
    return {
        {"catalog", not_objects(), 1, "", catalog, 1, "[" + kItem + "],null,false"},
        // An array form that ends before the defaulted fields.
        {"catalog", {"[[" + kItem + "]]"}, 0, kCatalogRow, "", 1},
        {"catalog", {R"({"items":[null],"hasMore":false})", R"({"items":[["v1","view"]]})"}, 1, "", catalog, 1},
        {"catalog",
         {repeat_first(kCatalog, "5"), R"({"items":[)" + repeat_first(kItem, "null") + "]}"},
         0,
         kCatalogRow,
         "",
         1},
        {"catalog list", not_objects(), 1, "", catalog, 1, "[" + kItem + "],null,false"},
        {"catalog list", {repeat_first(kCatalog, "{}")}, 0, kCatalogRow, "", 1},
        {"tables list", short_array_too(not_objects(), "[" + kTable + "]"), 5, "", tables, 1},
        {"tables list", {R"({"tables":[null],"hasMore":false})"}, 5, "", tables, 1},
        {"tables get", not_objects(), 5, "", schema, 1, kTable + ",[],[]"},
        {"tables get", {replaced(kSchema, R"("columns":[)", R"("columns":[null,)")}, 5, "", schema, 1},
        {"tables plan", not_objects(), 5, "", plan, 1, R"("fp-old","fp-new","update",null,[],[],[],false)"},
        {"tables plan", {replaced(kPlan, R"("changes":[])", R"("changes":[null])")}, 5, "", plan, 1},
        {"tables apply: plan", not_objects(), 5, "", plan, 1, R"("fp-old","fp-new","update",null,[],[],[],false)"},
        {"tables apply", not_objects(), 5, "", parse_error("Kelt table apply result"), 2, R"("t9")"},
        {"tables ensure-model-view", not_objects(), 5, "", parse_error("Kelt model view"), 1, R"("t1","v1")"},
        {"tables optimizations", not_objects(), 5, "", context, 1,
         R"({"id":"t1","name":"orders","title":"Orders"},[],[],[],[])"},
        {"tables optimizations", {replaced(kContext, R"("columns":[)", R"("columns":[null,)")}, 5, "", context, 1},
        {"views list", not_objects(), 1, "", catalog, 1, "[" + kItem + "],null,false"},
        {"views list", {R"({"items":["v1"],"hasMore":false})"}, 1, "", catalog, 1},
        {"views list", {repeat_first(kCatalog, "null")}, 0, "recent\tp_recent\tactive\t3\tv1\n", "", 1},
        {"views get",
         short_array_too(not_objects(), R"("v1","recent","Recent","p_recent","active",7,"u","SELECT 1",[])"), 1, "",
         parse_error("Kelt SQL view response"), 1},
        {"views get",
         {replaced(kViewDetail, R"("columns":[)", R"("columns":[5,)")},
         1,
         "",
         parse_error("Kelt SQL view response"),
         1},
        {"views get", {repeat_first(kViewDetail, "5")}, 0, kViewLines, "", 1},
        {"views plan", short_array_too(not_objects(), R"("create","recent","recent",[],false,false,[])"), 1, "",
         parse_error("Kelt SQL view plan response"), 1},
        {"views plan", {repeat_first(kViewPlan, "null")}, 0, "create\trecent\tfalse\tfalse\n", "", 1},
        {"views apply: plan", short_array_too(not_objects(), R"("create","recent","recent",[],false,false,[])"), 1, "",
         parse_error("Kelt SQL view plan response"), 1},
        {"views apply: plan", {repeat_first(kViewPlan, "null")}, 0, kViewLines, "", 2},
        {"views apply",
         short_array_too(not_objects(), R"("v1","recent","Recent","p_recent","active",7,"u","SELECT 1",[])"), 1, "",
         parse_error("Kelt SQL view apply response"), 2},
        {"views apply", {repeat_first(kViewDetail, "null")}, 0, kViewLines, "", 2},
        {"views delete", short_array_too(not_objects(), R"("v1","recent","Recent","p_recent","archived",2,"u")"), 1, "",
         parse_error("Kelt SQL view delete response"), 1,
         R"("v1","recent","Recent",null,"p_recent","archived",2,null,"u")"},
        {"views delete", {repeat_first(kViewSummary, "null")}, 0, "v1\trecent\tarchived\n", "", 1},
        {"jobs list", not_objects(), 1, "", jobs, 1, "[" + kJob + "]"},
        {"jobs list", {R"({"jobs":[null]})", R"({"jobs":[["j1","sync","succeeded"]]})"}, 1, "", jobs, 1},
        {"jobs list",
         {repeat_first(kJobs, "5"), R"({"jobs":[)" + repeat_first(kJob, "null") + "]}"},
         0,
         kJobRow,
         "",
         1},
        // The ID check looks at the ID that is used: the last.
        {"jobs list", {R"({"jobs":[)" + repeat_first(kJob, R"("j\u0007")") + "]}"}, 0, kJobRow, "", 1},
        {"jobs list",
         {R"({"jobs":[)" + replaced(kJob, R"("kind")", R"("id":"j\u0007","kind")") + "]}"},
         1,
         "",
         jobs,
         1},
        {"jobs list --json",
         {R"({"jobs":[)" + repeat_first(kJob, "null") + "]}"},
         0,
         "[\n  {\n    \"id\": \"j1\",\n    \"kind\": \"sync\",\n    \"status\": \"succeeded\",\n    \"createdAt\": "
         "\"c\"\n  }\n]\n",
         "",
         1},
        {"jobs get", short_array_too(not_objects(), R"("j1","sync","succeeded")"), 1, "", job, 1},
        {"jobs get", {repeat_first(kJob, "null")}, 0, kJobLines, "", 1},
        {"jobs wait", short_array_too(not_objects(), R"("j1","sync","succeeded")"), 1, "", job, 1},
        {"jobs wait", {repeat_first(kJob, "null")}, 0, kJobLines, "", 1},
        // The status that ends the wait is the last one.
        {"jobs wait",
         {R"({"id":"j1","kind":"sync","status":"running","status":"failed","createdAt":"c"})"},
         1,
         "id\tj1\nkind\tsync\nstatus\tfailed\ncreated_at\tc\n",
         "error: Job j1 failed: Job failed.\n",
         1},
        {"cluster sizes", not_objects(), 1, "", sizes, 1, kSizes.substr(9, kSizes.size() - 10)},
        {"cluster sizes", {R"({"sizes":[null]})"}, 1, "", sizes, 1},
        {"cluster sizes",
         {repeat_first(kSizes, "null"), replaced(kSizes, R"("name":)", R"("name":null,"name":)")},
         0,
         "VLX_10\tyes\t2\t8 GB\t10-100 GB\n",
         "",
         1},
        {"cluster status",
         short_array_too(not_objects(), std::string("\"") + kWorkspace + R"(","ready",["VLX_10"],true)"), 1, "",
         parse_error("Kelt cluster status"), 1},
        {"cluster status", {repeat_first(kCluster, "null")}, 0, kClusterLine, "", 1},
        {"cluster provision",
         short_array_too(not_objects(), std::string("\"") + kWorkspace + R"(","ready",["VLX_10"],true)"), 1, "",
         parse_error("Kelt cluster provision response"), 1},
        // A ready cluster, by the last of its statuses, is not waited for.
        {"cluster provision", {repeat_first(kCluster, "null"), provisioning}, 0, kClusterLine, "", 1},
        {"cluster provision: poll",
         short_array_too(not_objects(), std::string("\"") + kWorkspace + R"(","ready",["VLX_10"],true)"), 1, "",
         parse_error("Kelt cluster status response"), 2},
        {"cluster provision: poll", {repeat_first(kCluster, "null")}, 0, kClusterLine, "", 2},
        {"sql", not_objects(), 1, "", sql, 1, R"([{"name":"id","pgType":"int4"}],[[1]],1,2)"},
        {"sql", {replaced(kSql, R"("columns":[)", R"("columns":[null,)")}, 1, "", sql, 1},
        {"sql", {repeat_first(kSql, "null")}, 0, "1\n", "", 1},
        {"columns create", short_array_too(not_objects(), R"("c1","status","Status","status","select")"), 5, "",
         parse_error("Kelt column creation result"), 1},
        {"columns update", short_array_too(not_objects(), R"("c1","status","Status","status","select")"), 5, "",
         parse_error("Kelt column update result"), 1},
        {"columns delete", short_array_too(not_objects(), R"("c1","status","Status","status","select")"), 5, "",
         parse_error("Kelt column deletion result"), 1},
        {"columns optimize", not_objects(), 5, "", optimization, 1, R"("t1","c1",true,[])"},
        {"columns optimize",
         {replaced(kOptimization, R"("indexes":[)", R"("indexes":[null,)")},
         5,
         "",
         optimization,
         1},
        {"columns optimize: poll", not_objects(), 5, "", optimization, 2, R"("t1","c1",true,[])"},
        {"columns unoptimize", not_objects(), 5, "", optimization, 1, R"("t1","c1",true,[])"},
        {"rows query", not_objects(), 5, "", kelt_rows, 1, R"([],[],null,null,false,100)"},
        {"rows query", {replaced(kRows, R"("rows":[)", R"("rows":[null,)")}, 5, "", kelt_rows, 1},
        {"rows query", {repeat_first(kRows, "null")}, 0, kRowLines, "", 1},
        {"rows get", not_objects(), 5, "", kelt_rows, 1},
        // The array form of an answer with no rows.
        {"rows get", {R"([[],[],null,null,false,100])"}, 5, "", "error: Kelt row was not found.\n", 1},
        {"rows get", {repeat_first(kRows, "null")}, 0, kRowLines, "", 1},
        {"rows get: view", not_objects(), 5, "", parse_error("Kelt view"), 1, kViewRecord + ",null,[]"},
        {"rows import: schema", not_objects(), 5, "", schema, 1},
        // The array form of a schema without a unique constraint.
        {"rows import: schema",
         {"[" + kTable + ",[],[]]"},
         5,
         "",
         "error: Import requires exactly one active unique constraint; found 0.\n",
         1},
        {"rows import", not_objects(), 5, "", parse_error("Kelt row import result"), 2, "1,1,0"},
        {"datasources sync",
         short_array_too(not_objects(), std::string("\"") + kSource + R"(","s1","succeeded",false,true,false,1000)"), 1,
         "", parse_error("Kelt data source sync status"), 1},
        {"datasources sync",
         {replaced(kSync, "}", R"(,"unsupported_views":[null]})")},
         1,
         "",
         parse_error("Kelt data source sync status"),
         1},
        // A sync that is no longer pending, by the last of its flags, is not waited for.
        {"datasources sync",
         {replaced(kSync, R"("force_run_pending":false)", R"("force_run_pending":true,"force_run_pending":false)")},
         0,
         std::string(kSource) + "\tsucceeded\tfalse\t\n",
         "",
         1},
        {"datasources sync", {repeat_first(kSync, "null")}, 0, std::string(kSource) + "\tsucceeded\tfalse\t\n", "", 1},
        {"datasources create-from-kelt", not_objects(), 1, "", parse_error("the created database"), 1,
         R"(true,"db1","ds1","v1","mv1","t1")"},
        {"datasources create-from-kelt", {repeat_first(kCreated, "null")}, 0, "db1\tds1\tv1\tmv1\ttrue\n", "", 1},
        {"datasources subsets list", not_objects(), 1, "", subsets, 1, R"("ds1","t1","mv1",null,[])"},
        {"datasources subsets list", {replaced(kSubsets, R"("views":[)", R"("views":[null,)")}, 1, "", subsets, 1},
        {"datasources subsets list", {repeat_first(kSubsets, "null")}, 0, "v1\tAll\tok\t500\t\t\t\n", "", 1},
        {"datasources detach", not_objects(), 1, "", parse_error("Kelt data source detach response"), 1,
         R"("detached","ds1",null,null,null)"},
        {"datasources detach", {R"(["detached","ds1"])"}, 0, "ds1\tdetached\n", "", 1},
        {"datasources detach", {repeat_first(kDetached, "null")}, 0, "ds1\tdetached\n", "", 1},
    };
}

// A table record, read from its text: the command that reads it, what its parse message names, the
// expectation text of the answer's first field, an answer with a list element (empty: the
// command's good answer), that element (empty: none) and the expectation text of its first field,
// and whether that field takes null.
struct TableRecordAnswer {
    std::string command;  // a key of commands()
    std::string parsed;
    std::string top_type;
    std::string answer = {};
    std::string element = {};
    std::string element_type = {};
    bool element_takes_null = false;
};

// The one element of the first list of objects in `good`.
std::string element_of(const std::string& good) {
    const std::string list = list_of(good);
    return list.substr(1, list.size() - 2);
}

std::vector<TableRecordAnswer> table_record_answers() {
    const std::string change = R"({"action":"a","current":null,"desired":null})";
    const std::string planned = replaced(kPlan, R"("changes":[])", R"("changes":[)" + change + "]");
    const std::string option = R"({"id":"o1","name":"n","title":"N","color":"red"})";
    const std::string optioned = replaced(kMutated, R"("selectOptions":[])", R"("selectOptions":[)" + option + "]");
    const std::string table = "struct SchemaTable", text = "a string";
    return {
        {"tables list", "Kelt tables", "a sequence", "", kTable, text},
        {"tables get", "Kelt table schema", table, "", kColumn, text},
        {"rows import: schema", "Kelt table schema", table, "", kColumn, text},
        {"tables plan", "Kelt table plan", text, planned, change, text},
        {"tables apply: plan", "Kelt table plan", text, planned, change, text},
        {"tables apply", "Kelt table apply result", text},
        {"tables ensure-model-view", "Kelt model view", text},
        {"tables optimizations", "Kelt table optimization context", "struct OptimizationTable", "",
         element_of(kContext), text},
        {"columns create", "Kelt column creation result", text, optioned, option, text},
        {"columns update", "Kelt column update result", text, optioned, option, text},
        {"columns delete", "Kelt column deletion result", text, optioned, option, text},
        {"columns optimize", "Kelt column optimization", text, "", element_of(kOptimization), text, true},
        {"columns optimize: poll", "Kelt column optimization", text, "", element_of(kOptimization), text, true},
        {"columns unoptimize", "Kelt column optimization", text, "", element_of(kOptimization), text, true},
        {"rows get: view", "Kelt view", "struct ViewSummary", "", kViewColumn, text},
        {"rows import", "Kelt row import result", "u64"},
    };
}

// Where the JSON value that starts at `at` in compact `text` ends: one past its last byte.
std::size_t value_end(const std::string& text, std::size_t at) {
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            if (depth == 0) return i + 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth == 0) return i + 1;
            if (depth < 0) return i;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return text.size();
}

std::string verbose_error(const std::string& headline, const std::string& cause) {
    return headline + "  caused by: " + cause + "\n";
}

// Each table command answered with the first key of an object given twice, at the top and in a
// list element, its first value null, of another type, or equal to the second: refused, with the
// reader's first fault at its position (the first value's type, or else the repeated key). A
// record that another command reads the same way is given the equal values only.
std::vector<ShapeRow> repeated_key_rows() {
    std::vector<ShapeRow> out;
    std::set<std::string> answered;
    for (const TableRecordAnswer& t : table_record_answers()) {
        const ShapedCommand& command = commands().at(t.command);
        const std::string answer = t.answer.empty() ? command.good : t.answer;
        const bool every_first = answered.insert(answer).second;
        const auto shaped = std::find(command.requests.begin(), command.requests.end(), command.shaped);
        const auto sent = static_cast<std::size_t>(shaped - command.requests.begin()) + 1;
        const std::size_t element_at = t.element.empty() ? std::string::npos : answer.find(t.element);
        for (const std::size_t object : {std::size_t{0}, element_at}) {
            if (object == std::string::npos) continue;
            const std::string& type = object == 0 ? t.top_type : t.element_type;
            const bool takes_null = object != 0 && t.element_takes_null;
            const std::size_t colon = answer.find(':', object);
            const std::string key = answer.substr(object + 2, colon - object - 3);
            const std::string value = answer.substr(colon + 1, value_end(answer, colon + 1) - colon - 1);
            const std::string other = value.front() == '"' ? "5" : R"("x")";
            for (const std::string& first : {std::string("null"), other, value}) {
                if (!every_first && first != value) continue;
                std::string body = answer;
                body.insert(object + 1, answer.substr(object + 1, colon - object) + first + ",");
                const std::size_t at = colon + 1;  // the first value, 1 further on
                std::string fault;
                if (first == "null" && !takes_null) {
                    fault = "invalid type: null, expected " + type + " at line 1 column " + std::to_string(at + 4);
                } else if (first == other) {
                    fault = "invalid type: " + std::string(other == "5" ? "integer `5`" : R"(string "x")") +
                            ", expected " + type + " at line 1 column " + std::to_string(at + other.size());
                } else {
                    const std::size_t second = at + first.size() + 1;  // its opening quote
                    fault = "duplicate field `" + key + "` at line 1 column " + std::to_string(second + key.size() + 2);
                }
                out.push_back({t.command, {body}, 5, "", verbose_error(parse_error(t.parsed), fault), sent, "", true});
            }
        }
    }
    return out;
}

// Each answer's array form one element too long: a table record refuses the element after its
// last field ("trailing characters", where it stands), a record read as a parsed value the array's
// length.
std::vector<ShapeRow> long_array_rows(const std::vector<ShapeRow>& rows) {
    // A row query's answer is one of two records: the array fits neither.
    const std::string untagged = "data did not match any variant of untagged enum QueryResult";
    std::set<std::string> from_text;
    for (const TableRecordAnswer& t : table_record_answers()) from_text.insert(t.command);
    std::vector<ShapeRow> out;
    for (const ShapeRow& row : rows) {
        if (row.array_form.empty()) continue;
        const std::string body = "[" + row.array_form + ",0]";
        std::size_t count = 1;
        for (std::size_t at = 0; at < row.array_form.size(); at = value_end(row.array_form, at) + 1) ++count;
        std::string fault = "invalid length " + std::to_string(count) + ", expected fewer elements in array";
        if (from_text.contains(row.command))
            fault = "trailing characters at line 1 column " + std::to_string(body.size() - 1);
        if (row.command == "rows query") fault = untagged;
        out.push_back({row.command, {body}, row.exit_code, row.out, verbose_error(row.err, fault), row.sent, "", true});
    }
    return out;
}

std::vector<ShapeRow> rows() {
    std::vector<ShapeRow> out = read_rows();
    for (std::vector<ShapeRow> more : {long_array_rows(out), repeated_key_rows()})
        out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return out;
}

// The memory rows. Every answer with the bulk in a member no command reads; each list a command
// prints as a long list of its smallest elements, in a table and as JSON; the cells of a row
// query holding the bulk. `kelt jobs list`, `kelt catalog list` and `kelt sql` have their rows in
// the common memory table.
const std::set<std::string> kInCommonMemoryTable = {"jobs list", "catalog list", "sql"};

// The command a row runs, as the walk names it without "kelt": the key without its mode or the
// answer it shapes.
std::string memory_command(const std::string& key) {
    std::string command = key.substr(0, key.find(':'));
    if (command.ends_with(" --json")) command.resize(command.size() - 7);
    return command;
}

// A list a command prints: the smallest valid element, the good answer with the list in place, and
// how the command ends.
struct ListMember {
    std::string command;  // a key of commands() that has a " --json" twin
    std::string element;
    std::function<std::string(const std::string& list)> answer;
    int exit_code = 0;
    std::string list = {};  // which list, where the command prints more than one
};

std::vector<ListMember> list_members() {
    // `good` with its list `from` replaced by the long list.
    auto in = [](std::string good, std::string from) {
        return [good = std::move(good), from = std::move(from)](const std::string& list) {
            return replaced(good, from, list);
        };
    };
    const std::string item =
        R"({"id":"v","kind":"view","name":"n","title":"t","physicalName":"p","status":"active","generation":0,)"
        R"("updatedAt":"u"})";
    auto items = [](const std::string& list) { return R"({"items":)" + list + R"(,"hasMore":false})"; };
    const std::string view_column = R"({"name":"a","pgType":"int4","keltType":"number"})";
    return {
        {"catalog", item, items},
        {"views list", item, items},
        {"tables list", R"({"id":"t","name":"n","title":"t","physicalName":"p","status":"active","updatedAt":"u"})",
         [](const std::string& list) { return R"({"tables":)" + list + R"(,"hasMore":false})"; }},
        {"tables get",
         R"({"id":"c","name":"n","title":"t","physicalName":"p","type":"text","mutability":"read_write",)"
         R"("status":"active","selectOptions":[]})",
         in(kSchema, "[" + kColumn + "]")},
        {"tables optimizations",
         R"({"id":"c","name":"n","title":"t","physicalName":"p","type":"text","compatibleIndexTypes":[]})",
         in(kContext, list_of(kContext))},
        {"views get", view_column, in(kViewDetail, "[" + view_column + "]")},
        {"cluster sizes", R"({"name":"V","default":true,"vcpu":2,"memoryGb":8,"minStorageGb":1,"maxStorageGb":2})",
         [](const std::string& list) { return R"({"sizes":)" + list + "}"; }},
        {"cluster status", R"("V")", in(kCluster, R"(["VLX_10"])")},
        {"columns optimize", R"({"name":"i","accessMethod":"btree","target":"value","status":"ready"})",
         in(kOptimization, list_of(kOptimization))},
        {"datasources subsets list", R"({"view_id":"v","name":"n","limit":1,"state":"ok","problems":[]})",
         in(kSubsets, list_of(kSubsets))},
        {"tables plan", R"({"action":"a","current":null,"desired":null})",
         [](const std::string& list) { return replaced(kPlan, R"("changes":[])", R"("changes":)" + list); }},
        {"views plan", R"("")",
         [](const std::string& list) { return replaced(kViewPlan, R"("warnings":[])", R"("warnings":)" + list); }},
        {"tables get", R"("")", in(kSchema, R"(["c1"])"), 0, "a unique constraint's columns"},
        {"datasources sync", R"({"view_id":"v","name":"n","problems":[]})",
         [](const std::string& list) { return replaced(kSync, "}", R"(,"unsupported_views":)" + list + "}"); }},
        // More rows than a page asks for: refused once the page is read.
        {"rows query", R"({"id":"r","cells":{}})", in(kRows, R"([{"id":"r1","cells":{"c1":"x"}}])"), 5},
    };
}

// A data-source command: its rows are the data sources' own (datasources_memory_rows).
bool is_datasources(const std::string& key) { return key.starts_with("datasources "); }

// The rows of the lists whose commands `pick` takes.
std::vector<MemoryRow> list_rows(const std::function<bool(const std::string&)>& pick) {
    std::vector<MemoryRow> rows;
    for (const ListMember& list : list_members()) {
        if (!pick(list.command)) continue;
        for (bool json : {false, true}) {
            MemoryRow row;
            row.command = json ? list.command + " --json" : list.command;
            row.what = "a long list of its smallest elements" + (list.list.empty() ? "" : ": " + list.list);
            row.answer = [list] { return Reply::json(200, list.answer(repeated_list(list.element, 8 * kMiB))); };
            row.terminal = !json;
            row.exit_code = list.exit_code;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<MemoryRow> memory_rows() {
    std::vector<MemoryRow> rows;
    for (const auto& [key, command] : commands()) {
        if (key.ends_with(" --json") || kInCommonMemoryTable.contains(key) || is_datasources(key)) continue;
        for (MemoryRow& row : unused_member_rows(key, command)) rows.push_back(std::move(row));
    }
    for (MemoryRow& row : list_rows([](const std::string& key) { return !is_datasources(key); }))
        rows.push_back(std::move(row));
    // The cells a row query and a row lookup print: one cell holding the bulk.
    auto in_a_cell = [](const std::string& b) { return replaced(kRows, R"("c1":"x")", R"("c1":)" + b); };
    for (const char* key : {"rows query", "rows query --json", "rows get", "rows get --json"})
        for (Shape shape : {Shape::Objects, Shape::Deep, Shape::Strings})
            rows.push_back(bulk_row(key, "a cell", shape, in_a_cell));
    // A lookup's cell of 64 MiB, where the bound's 64 MiB of room no longer hides a cell held
    // five times (it is a row above at the table's own size).
    if (kPositionBulk != 64 * kMiB)
        rows.push_back(bulk_row("rows get", "a cell", Shape::Strings, in_a_cell, 64 * kMiB));
    // The bulk at each position of each answer's declaration; the other rows of the SQL query and
    // the lists of jobs and of the catalog are in the common table (answer_memory_test.cpp).
    rows = with_position_rows(std::move(rows), commands());
    for (const char* key :
         {"sql", "sql --json", "jobs list", "jobs list --json", "catalog list", "catalog list --json"})
        for (MemoryRow& row : position_rows(key, commands().at(key))) rows.push_back(std::move(row));
    return rows;
}

const TableRows kMemoryRows(CommandTable::AnswerMemory, [] { return memory_lines(commands(), memory_rows()); });

std::vector<std::string> memory_commands() {
    std::set<std::string> names;
    for (const MemoryRow& row : memory_rows()) names.insert(memory_command(row.command));
    return {names.begin(), names.end()};
}

// One home per row: the table declaration and the CSV file to import.
void prepare(const TempHome& home) {
    home.write("work/decl.json",
               R"({"table":{"name":"orders","title":"Orders","schema":{"columns":[{"name":"order_id",)"
               R"("title":"Order","type":"text"}],"uniqueConstraints":[]}}})");
    home.write("work/orders.csv", "order_id\nA-1\n");
}

// The data-source commands backed by Kelt within the memory bound (answer_memory_rows.h): the bulk
// in a member none of them reads, each list they print as a long list of its smallest elements, a
// long list of the smallest views that a subsets list prints, in a table and as JSON, and a view's
// filter.
std::vector<MemoryRow> datasources_memory_rows() {
    std::vector<MemoryRow> rows;
    for (const auto& [key, command] : commands()) {
        if (!is_datasources(key)) continue;
        std::vector<MemoryRow> unused = unused_member_rows(key, command);
        rows.insert(rows.end(), unused.begin(), unused.end());
    }
    for (MemoryRow& row : list_rows(is_datasources)) rows.push_back(std::move(row));
    // The filter of a subset, printed as JSON.
    for (Shape shape : {Shape::Objects, Shape::Deep, Shape::Strings}) {
        rows.push_back(bulk_row("datasources subsets list --json", "a view's filter", shape, [](const std::string& b) {
            return replaced(kSubsets, R"("limit":500,)", R"("limit":500,"filter":)" + b + ",");
        }));
    }
    for (bool terminal : {true, false}) {
        MemoryRow views;
        views.command = terminal ? "datasources subsets list" : "datasources subsets list --json";
        views.what = "a long list of the smallest views";
        views.answer = [] {
            return Reply::json(
                200, R"({"data_source_id":"ds1","table_id":"t1","model_view_id":"mv1","views":)" +
                         repeated_list(R"({"view_id":"v","name":"n","limit":0,"state":"s","problems":[]})", 8 * kMiB) +
                         "}");
        };
        views.terminal = terminal;
        rows.push_back(std::move(views));
    }
    return with_position_rows(std::move(rows), commands());
}

const TableRows kDatasourcesMemoryRows(CommandTable::AnswerMemory,
                                       [] { return memory_lines(commands(), datasources_memory_rows()); });

// One test of each command, so that each is scheduled on its own and ends well within a time-out.
class KeltDatasourcesAnswerMemory : public ::testing::TestWithParam<std::string> {};

TEST_P(KeltDatasourcesAnswerMemory, ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer) {
    std::vector<MemoryRow> rows = datasources_memory_rows();
    std::erase_if(rows, [&](const MemoryRow& row) { return row.command != GetParam(); });
    ASSERT_FALSE(rows.empty());
    // The good answer of a sync ends its wait at once: no pause to cut.
    expect_memory_within_bound(commands(), rows, prepare);
}

INSTANTIATE_TEST_SUITE_P(Commands, KeltDatasourcesAnswerMemory,
                         ::testing::ValuesIn(commands_of(datasources_memory_rows())),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test_name_of(info.param); });

TEST(KeltAnswerShapes, EveryShapeIsReadAsTheKeltCommandsReadIt) {
    ShapedRuns runs(prepare);
    const std::vector<ShapeRow> table = rows();
    auto add = [&](const ShapeRow& row, const std::string& body) {
        ShapedCommand command = commands().at(row.command);
        if (row.verbose) command.args.insert(command.args.begin(), "-v");
        const std::size_t i = runs.add(command, body);
        cut_sleeps(runs.options(i).env);  // a wait polls again at once
    };
    for (const ShapeRow& row : table) {
        for (const std::string& body : row.answers) add(row, body);
        if (!row.array_form.empty()) add(row, "[" + row.array_form + "]");
    }
    const std::vector<RunResult> results = runs.run_all();
    std::size_t i = 0;
    for (const ShapeRow& row : table) {
        const ShapedCommand& command = commands().at(row.command);
        for (const std::string& body : row.answers) {
            const RunResult& r = results[i];
            SCOPED_TRACE(row.command + " answered " + body);
            EXPECT_EQ(r.exit_code, row.exit_code) << r.describe();
            EXPECT_EQ(r.out, row.out);
            EXPECT_EQ(row.verbose ? without_trace(r.err) : r.err, row.err);
            const std::vector<std::string> expected(
                command.requests.begin(),
                command.requests.begin() + static_cast<std::ptrdiff_t>(std::min(row.sent, command.requests.size())));
            EXPECT_EQ(runs.sent(i), expected);
            ++i;
        }
        if (!row.array_form.empty()) {
            const RunResult& r = results[i];
            SCOPED_TRACE(row.command + " answered its array form [" + row.array_form + "]");
            EXPECT_EQ(r.exit_code, 0) << r.describe();
            EXPECT_EQ(runs.sent(i), command.requests);
            ++i;
        }
    }
}

const TableRows kShapeRows(CommandTable::AnswerShapes, [] { return lines_of(rows(), commands()); });

struct ClosedRow {
    std::string command;  // a key of commands(), run to its end with standard output closed
    std::string err;
};

const std::string kWriteFailed = "error: Failed to write output\n";
const std::string kJsonWriteFailed = "error: Failed to write JSON output\n";

std::vector<ClosedRow> closed_rows() {
    std::vector<ClosedRow> out;
    for (const auto& [key, command] : commands()) {
        if (key.find(':') != std::string::npos || key == "rows import") continue;
        // The jobs commands write their JSON text as any other output.
        const bool json_text = key.ends_with("--json") && !key.starts_with("jobs ");
        out.push_back({key, json_text ? kJsonWriteFailed : kWriteFailed});
    }
    return out;
}

TEST(KeltClosedOutput, EveryKeltCommandFailsWithItsOwnWriteError) {
    ShapedRuns runs(prepare);
    const std::vector<ClosedRow> table = closed_rows();
    for (const ClosedRow& row : table) {
        const ShapedCommand& command = commands().at(row.command);
        const std::size_t i = runs.add(command, command.good);
        cut_sleeps(runs.options(i).env);
        runs.options(i) = with_closed(runs.options(i), 1);
    }
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].command);
        EXPECT_EQ(results[i].exit_code, 1) << results[i].describe();
        EXPECT_EQ(results[i].err, table[i].err);
        EXPECT_EQ(runs.sent(i), commands().at(table[i].command).requests);
    }
}

const TableRows kClosedRows(CommandTable::ClosedOutput, [] { return lines_of(closed_rows(), commands()); });

// One test of each command, so that each is scheduled on its own and ends well within a time-out.
class KeltAnswerMemory : public ::testing::TestWithParam<std::string> {};

TEST_P(KeltAnswerMemory, ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer) {
    std::vector<MemoryRow> rows = memory_rows();
    std::erase_if(rows, [](const MemoryRow& row) { return memory_command(row.command) != GetParam(); });
    ASSERT_FALSE(rows.empty());
    expect_memory_within_bound(commands(), rows, prepare,
                               [](ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
                                   const std::size_t i = runs.add(command, std::move(answer));
                                   cut_sleeps(runs.options(i).env);
                                   return i;
                               });
}

INSTANTIATE_TEST_SUITE_P(Commands, KeltAnswerMemory, ::testing::ValuesIn(memory_commands()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string id = info.param;
                             std::replace_if(
                                 id.begin(), id.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return id;
                         });

}  // namespace
}  // namespace vlx::test
