// The memory rows of the commands whose answer is a union: the login redeem answer (tagged by
// `status`), a line of the exec stream and of the build stream (tagged by `_tag`), and the rows
// of a Kelt query (untagged). The tag is found by skimming and the variant read from the text, so
// the bulk in a member the variant does not declare, or in one a record of the variant does not
// declare, is passed over unbuilt, wherever the tag stands; a log line's text is printed.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/answer_types.h"
#include "e2e/command_tables.h"
#include "e2e/public_commands.h"
#include "e2e/shaped_runs.h"
#include "json/json.h"
#include "records/build_stream.h"
#include "records/exec_stream.h"
#include "records/kelt/queries.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace vlx::test {
namespace {

std::string rpc(const std::string& operation) { return "POST /api/v3/" + operation; }
Route rpc_answer(const std::string& operation, std::string body) {
    return {"POST", "/api/v3/" + operation, std::move(body)};
}

// A log line of the exec stream; its text is what the command prints.
std::string log_line(const std::string& data) {
    return R"({"_tag":"log","event":{"stream":"stdout","data":)" + data + "}}";
}

std::map<std::string, ShapedCommand> commands() {
    const std::string list = rpc("workersListCapabilities"), status = rpc("workersGetSyncStatus");
    const std::string update = rpc("workersUpdateWorker"), build = rpc("workersBuildWorker");
    const std::string fetch = rpc("workersFetchAndSaveCapabilities"), run = rpc("workersRunCapability");
    const std::string kelt_rows =
        R"({"columns":[{"id":"c1","name":"name","title":"Name","physicalName":"name","type":"text"}],)"
        R"("rows":[{"id":"r1","cells":{"c1":"x"}}],"hasMore":false,"limit":100})";
    ShapedCommand login = public_commands().at("login poll");
    ShapedCommand exec{{"workers", "exec", "search", "--data", "{}", "--stream"}, "proj", {}, run, {run}};
    exec.good = log_line(R"("hi")");
    // An update of the project's worker whose upload goes to the run's own service.
    ShapedCommand deploy{{"workers", "deploy", "--plain"},
                         "proj",
                         {rpc_answer("workersListCapabilities", R"({"capabilities":[]})"),
                          rpc_answer("workersGetSyncStatus", R"({"syncTasks":[]})"),
                          rpc_answer("workersUpdateWorker", R"({"url":"{base}/upload","fields":{"key":"k"}})"),
                          {"POST", "/upload", "", 200, Reply::empty(204)},
                          rpc_answer("workersFetchAndSaveCapabilities",
                                     R"({"capabilities":[{"_tag":"tool","key":"search","state":null}]})")},
                         build,
                         {list, status, update, "POST /upload", build, fetch}};
    deploy.good = R"({"_tag":"result","result":{"ok":true,"runId":"run-1"}})";
    ShapedCommand query{{"kelt", "rows", "query", "t1"}, "", {}, "POST /v1/tools/kelt_query_rows", {}};
    query.requests = {query.shaped};
    query.good = kelt_rows;
    return with_answer_types({{"login poll", login},
                              {"workers exec --stream", exec},
                              {"workers deploy", deploy},
                              {"kelt rows query", query}},
                             {{"workers exec --stream", &json::ops<ExecStreamLine>},
                              {"workers deploy", &json::ops<BuildStreamLine<BuildResult>>},
                              {"kelt rows query", &json::ops<records::kelt::QueryResult>}});
}

// The commands that read their answer as a stream of lines: a row's answer is their one line.
bool streamed(const ShapedCommand& command) {
    return command.shaped == rpc("workersRunCapability") || command.shaped == rpc("workersBuildWorker");
}

// The homes of the public commands (a pending login, a worker project) with the worker's sources.
void prepare(const TempHome& home) {
    prepare_public_home(home);
    home.write("proj/package.json", R"({"name":"demo"})");
    home.write("proj/src/index.ts", "export {}\n");
}

std::size_t add_run(ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
    if (streamed(command)) {
        answer =
            Reply::stream(200, "application/x-ndjson", {{std::move(answer.body) + "\n", std::chrono::milliseconds(0)}});
    }
    const std::size_t i = runs.add(command, std::move(answer));
    // The login keeps its token in the home, not in a keyring.
    runs.options(i).env["VELLIX_KEYRING"] = "0";
    return i;
}

std::vector<MemoryRow> memory_rows() {
    const std::map<std::string, ShapedCommand> all = commands();
    std::vector<MemoryRow> rows;
    for (const auto& [key, command] : all) {
        const std::vector<MemoryRow> unused = unused_member_rows(key, command);
        rows.insert(rows.end(), unused.begin(), unused.end());
    }
    // The bulk in a member of a record the variant declares: a log line's event, a build's result.
    for (Shape shape : kShapes) {
        rows.push_back(
            bulk_row("workers exec --stream", "a log event's unused member", shape, [](const std::string& b) {
                return R"({"_tag":"log","event":{"x":)" + b + R"(,"stream":"stdout","data":"hi"}})";
            }));
        rows.push_back(bulk_row("workers deploy", "a build result's unused member", shape, [](const std::string& b) {
            return R"({"_tag":"result","result":{"x":)" + b + R"(,"ok":true,"runId":"run-1"}})";
        }));
    }
    // The text of a log line, printed.
    MemoryRow printed;
    printed.command = "workers exec --stream";
    printed.what = "a log line's text of 8 MiB";
    printed.answer = [] { return Reply::json(200, log_line("\"" + std::string(8 * kMiB, 'd') + "\"")); };
    rows.push_back(printed);
    return with_position_rows(std::move(rows), all);
}

const TableRows kMemoryRows(CommandTable::AnswerMemory, [] { return memory_lines(commands(), memory_rows()); });

class UnionAnswerMemory : public ::testing::TestWithParam<std::string> {};

TEST_P(UnionAnswerMemory, ReadingTheAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer) {
    std::vector<MemoryRow> rows = memory_rows();
    std::erase_if(rows, [&](const MemoryRow& row) { return row.command != GetParam(); });
    ASSERT_FALSE(rows.empty());
    expect_memory_within_bound(commands(), rows, prepare, add_run);
}

std::vector<std::string> command_keys() {
    std::vector<std::string> keys;
    for (const auto& [key, command] : commands()) keys.push_back(key);
    return keys;
}

// A command's test name: its words run together ("loginpoll").
std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string id = info.param;
    std::erase_if(id, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; });
    return id;
}

INSTANTIATE_TEST_SUITE_P(Commands, UnionAnswerMemory, ::testing::ValuesIn(command_keys()), test_name);

}  // namespace
}  // namespace vlx::test
