// The public API, account, tools and diagnostics commands read an answer of any shape with a peak
// memory of at most 4 times its size plus 64 MiB over the same command on its good answer: the bulk
// in a member none of them reads, in the member a command prints or looks into, and a long list of
// the smallest records of a list the command prints, on a terminal and as JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/answer_types.h"
#include "e2e/command_tables.h"
#include "e2e/public_commands.h"
#include "json/json.h"
#include "records/data_sources.h"
#include "records/file_uploads.h"
#include "records/infra_as_code.h"
#include "records/pages.h"
#include "records/public_api.h"
#include "records/tokens.h"

namespace vlx::test {
namespace {

// The commands whose every answer of the shaped route gets an unused member of each shape.
constexpr const char* kUnusedMemberCommands[] = {
    "api ls",
    "api ls --json",
    "datasources query --json",
    "datasources resolve",
    "datasources resolve --json",
    "doctor",
    "files create",
    "files create: completed",
    "files get",
    "files get --json",
    "files list",
    "files list --json",
    "login",
    "pages create",
    "pages edit",
    "pages edit in the editor",
    "pages get --json",
    "pages get: markdown",
    "pages get: page",
    "skills create --json",
    "skills create: database",
    "skills create: page",
    "skills download",
    "skills upload",
    "skills upload --json",
    "tokens rotate",
    "tokens rotate --json",
    "tools call",
    "tools call --help",
    "tools call --help --json",
    "tools list",
    "tools list --json",
    "vellix-as-code apply --json",
    "vellix-as-code apply: submit",
    "vellix-as-code apply: task",
};

// The public commands with the record each reads its shaped route's answer into, and the data
// source a query reads before its pages as a shaped route of its own.
const std::map<std::string, ShapedCommand>& commands() {
    static const std::map<std::string, ShapedCommand> all = [] {
        std::map<std::string, ShapedCommand> all = public_commands();
        for (const char* key : {"datasources query", "datasources query --json"}) {
            ShapedCommand schema = all.at(key);
            const Route query{"POST", schema.shaped.substr(schema.shaped.find(' ') + 1), schema.good};
            schema.shaped = schema.answers.at(0).method + " " + schema.answers.at(0).path;
            schema.good = schema.answers.at(0).body;
            schema.answers = {query};
            all.emplace(std::string(key) + ": data source", std::move(schema));
        }
        const AnswerType query = &json::ops<DataSourceQueryPage>, source = &json::ops<DataSourceAnswer>;
        const AnswerType files = &json::ops<FileUploadList>, file = &json::ops<ShownFileUpload>;
        const AnswerType task = &json::ops<InfraTaskStatus>, submitted = &json::ops<SubmittedInfraTask>;
        return with_answer_types(std::move(all), {
                                                     {"datasources query", query},
                                                     {"datasources query --json", query},
                                                     {"datasources query: data source", source},
                                                     {"datasources query --json: data source", source},
                                                     {"files list", files},
                                                     {"files list --json", files},
                                                     {"files get", file},
                                                     {"files get --json", file},
                                                     {"pages get: page", &json::ops<PagePropertiesText>},
                                                     {"vellix-as-code apply: task", task},
                                                     {"vellix-as-code apply: submit", submitted},
                                                     {"vellix-as-code apply --json", submitted},
                                                     {"whoami", &json::ops<CurrentUser>},
                                                     {"whoami --json", &json::ops<CurrentUser>},
                                                     {"tokens rotate", &json::ops<ExchangedToken>},
                                                     {"tokens rotate --json", &json::ops<ExchangedToken>},
                                                 });
    }();
    return all;
}

// `open` + the bulk + `close`.
std::function<std::string(const std::string&)> around(std::string open, std::string close) {
    return [open = std::move(open), close = std::move(close)](const std::string& b) { return open + b + close; };
}

// A row of a list of copies of `element` (about 8 MiB) in the answer `open` + list + `close`.
MemoryRow list_row(const std::string& command, const std::string& element, const std::string& open,
                   const std::string& close, bool terminal) {
    MemoryRow row;
    row.command = command;
    row.what = "a long list of " + element + (terminal ? " in a table" : "");
    row.answer = [element, open, close] { return Reply::json(200, open + repeated_list(element, 8 * kMiB) + close); };
    row.terminal = terminal;
    return row;
}

std::vector<MemoryRow> memory_rows() {
    std::vector<MemoryRow> rows;
    for (const char* command : kUnusedMemberCommands) {
        std::vector<MemoryRow> unused = unused_member_rows(command, commands().at(command));
        rows.insert(rows.end(), unused.begin(), unused.end());
    }
    // The members a command prints or looks into, holding the bulk: its shapes but the numbers,
    // which the objects stand for.
    const std::string upload = R"({"id":"fu-1","status":"uploaded","filename":)";
    const std::string page = R"({"results":[{"object":"page","id":"p1","properties":{"P":)";
    for (Shape shape : {Shape::Objects, Shape::Deep, Shape::Strings}) {
        for (const char* command : {"files get", "files get --json", "files create: completed"})
            rows.push_back(bulk_row(command, "the filename", shape, around(upload, "}")));
        rows.push_back(bulk_row("tools call", "the result", shape, around(R"({"result":)", "}")));
        for (const char* command : {"datasources query", "datasources query --json"})
            rows.push_back(bulk_row(command, "a property", shape, around(page, R"(}}],"has_more":false})")));
        rows.push_back(bulk_row("pages get --json", "the page", shape,
                                around(R"({"object":"page","id":"p1","properties":{},"y":)", "}")));
        // The front matter written from one property, and the page printed as it came.
        for (bool json : {false, true}) {
            MemoryRow row = bulk_row("pages get: page", "a page property", shape,
                                     around(R"({"object":"page","id":"p1","properties":{"P":)", "}}"));
            if (json) row.extra = {"--json"};
            rows.push_back(std::move(row));
        }
    }
    // The lists, of their smallest records.
    for (bool terminal : {true, false}) {
        rows.push_back(list_row(terminal ? "files list" : "files list --json", R"({"id":"u"})", R"({"results":)",
                                R"(,"has_more":false})", terminal));
        rows.push_back(list_row(terminal ? "tools list" : "tools list --json",
                                R"({"functionName":"f","description":"","mutating":false})", R"({"functions":)", "}",
                                terminal));
    }
    // The bulk at each position of each answer's declaration: of the commands above, of the data
    // source a query reads, of the task an apply waits for in JSON too, of the user.
    for (const char* key :
         {"datasources query: data source", "datasources query --json: data source", "whoami", "whoami --json"})
        rows.push_back(unused_member_rows(key, commands().at(key)).front());
    rows = with_position_rows(std::move(rows), commands());
    for (MemoryRow& row :
         position_rows("vellix-as-code apply: task", commands().at("vellix-as-code apply: task"), {"--json"}))
        rows.push_back(std::move(row));
    return rows;
}

const TableRows kMemoryRows(CommandTable::AnswerMemory, [] { return memory_lines(commands(), memory_rows()); });

// One test of each command, so that each is scheduled on its own and ends well within a time-out.
class PublicAnswerMemory : public ::testing::TestWithParam<std::string> {};

TEST_P(PublicAnswerMemory, ReadingAnAnswerCostsAtMostFourTimesItsSizeOverItsGoodAnswer) {
    std::vector<MemoryRow> rows = memory_rows();
    std::erase_if(rows, [&](const MemoryRow& row) { return row.command != GetParam(); });
    ASSERT_FALSE(rows.empty());
    expect_memory_within_bound(commands(), rows, prepare_public_home,
                               [](ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
                                   return add_public_run(runs, command, std::move(answer));
                               });
}

INSTANTIATE_TEST_SUITE_P(Commands, PublicAnswerMemory, ::testing::ValuesIn(commands_of(memory_rows())),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test_name_of(info.param); });

}  // namespace
}  // namespace vlx::test
