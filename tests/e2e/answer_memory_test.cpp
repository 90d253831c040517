// Reading an answer costs at most 4 times its size plus 64 MiB, whatever its shape: each row runs
// one command against an answer of a shape and size and checks the command's peak memory against
// that bound, over what the same command holds for a tiny answer of the same form. Members a
// command does not use cost nothing beyond their bytes; what it must hold it holds as text.
//
// Under the sanitizer the freed memory it keeps in quarantine does not count (quarantine_size_mb=0),
// and the sanitizer stops a run that goes far past the bound (hard_rss_limit_mb) before it can
// take the machine's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "e2e/command_tables.h"
#include "e2e/service_commands.h"
#include "support/fake_service.h"
#include "support/process.h"

namespace vlx::test {
namespace {

// A command, the route whose answer a row shapes, the other answers its run needs, and the answer
// around the bulk: `unused` puts it in a member the command does not read, `read` (when the
// command has such a member) where the command reads a list. A command that lists records has
// the smallest valid `item` of them and `items`, the answer around a list of them.
struct MemoryCommand {
    ServiceCommand command;
    std::string method;
    std::string path;
    std::map<std::string, std::string> others;  // "METHOD /path" -> answer
    std::string (*unused)(const std::string& bulk);
    std::string (*read)(const std::string& bulk) = nullptr;
    std::string item = {};
    std::string (*items)(const std::string& list) = nullptr;
};

const std::string kDataSource = std::string("/v1/data_sources/") + kServiceId;

const std::map<std::string, MemoryCommand>& memory_commands() {
    static const std::map<std::string, MemoryCommand> all = [] {
        std::map<std::string, MemoryCommand> all = {
            {"whoami",
             {{"whoami", {"whoami"}, ""},
              "GET",
              "/v1/users/me",
              {},
              [](const std::string& b) {
                  return R"({"object":"user","id":"u","name":"Ada","type":"person","x":)" + b + "}";
              }}},
            {"kelt jobs list",
             {{"kelt jobs list", {"kelt", "jobs", "list"}, ""},
              "POST",
              "/v1/tools/kelt_list_jobs",
              {},
              [](const std::string& b) { return R"({"jobs":[],"x":)" + b + "}"; },
              nullptr,
              R"({"id":"j","kind":"k","status":"s","createdAt":"c"})",
              [](const std::string& l) { return R"({"jobs":)" + l + "}"; }}},
            {"kelt catalog list",
             {{"kelt catalog list", {"kelt", "catalog", "list"}, ""},
              "POST",
              "/v1/tools/kelt_list_catalog",
              {},
              [](const std::string& b) { return R"({"items":[],"hasMore":false,"x":)" + b + "}"; },
              nullptr,
              R"({"id":"i","kind":"k","name":"n","title":"t","physicalName":"p","status":"s","generation":0,)"
              R"("updatedAt":"u"})",
              [](const std::string& l) { return R"({"items":)" + l + R"(,"hasMore":false})"; }}},
            {"kelt sql",
             {{"kelt sql", {"kelt", "sql", "select 1"}, ""},
              "POST",
              "/v1/tools/kelt_sql_query",
              {},
              [](const std::string& b) {
                  return R"({"columns":[{"name":"a","pgType":"int4"}],"rows":[[1]],"rowCount":1,"durationMs":1,"x":)" +
                         b + "}";
              },
              // Every element of the bulk a row of one cell.
              [](const std::string& b) {
                  std::string rows = "[";
                  for (std::size_t i = 1; i + 1 < b.size();) {
                      // The bulk's elements hold no comma of their own at the top level here, but
                      // objects and strings may hold one inside: split at the top level.
                      int depth = 0;
                      bool in_string = false;
                      std::size_t j = i;
                      for (; j + 1 < b.size(); ++j) {
                          char c = b[j];
                          if (in_string) {
                              if (c == '"') in_string = false;
                          } else if (c == '"') {
                              in_string = true;
                          } else if (c == '[' || c == '{') {
                              ++depth;
                          } else if (c == ']' || c == '}') {
                              --depth;
                          } else if (c == ',' && depth == 0) {
                              break;
                          }
                      }
                      if (rows.size() > 1) rows += ',';
                      rows += '[';
                      rows.append(b, i, j - i);
                      rows += ']';
                      i = j + 1;
                  }
                  rows += ']';
                  return R"({"columns":[{"name":"a","pgType":"jsonb"}],"rows":)" + rows +
                         R"(,"rowCount":1,"durationMs":1})";
              }}},
            {"workers list",
             {{"workers list", {"workers", "list"}, "worker"},
              "POST",
              "/api/v3/workersListWorkers",
              {},
              [](const std::string& b) { return R"({"workers":[],"x":)" + b + "}"; },
              nullptr,
              R"({"workerId":"w","name":"n","spaceId":"s","createdAt":"c","updatedAt":"u"})",
              [](const std::string& l) { return R"({"workers":)" + l + "}"; }}},
            {"datasources query",
             {{"datasources query", {"datasources", "query", kServiceId}, ""},
              "POST",
              kDataSource + "/query",
              {{"GET " + kDataSource, R"({"object":"data_source","properties":{}})"}},
              [](const std::string& b) { return R"({"results":[],"has_more":false,"x":)" + b + "}"; },
              // The pages: each element of the bulk a page (one that is no object has no properties).
              [](const std::string& b) { return R"({"results":)" + b + R"(,"has_more":false})"; }}},
        };
        // The same commands printing what they read as JSON.
        for (const char* name : {"whoami", "kelt sql"}) {
            MemoryCommand json = all.at(name);
            json.command.name += " --json";
            json.command.args.emplace_back("--json");
            all.emplace(json.command.name, std::move(json));
        }
        return all;
    }();
    return all;
}

// A row: the bulk of `shape` in the unused or the read member, or (`items`) the command's list of
// its smallest valid records, printed for people on a terminal or (`json`) as JSON.
struct CommandRow {
    std::string command;
    Shape shape;
    bool in_read_member;
    std::size_t size;
    bool items = false;
    bool json = false;
};

std::string describe(const CommandRow& row) {
    const std::string what = row.items
                                 ? std::string(row.json ? "items as JSON" : "items in a table")
                                 : std::string(shape_name(row.shape)) + (row.in_read_member ? " read" : " unused");
    return row.command + ", " + what + ", " + std::to_string(row.size / kMiB) + " MiB";
}

// The answer of a row.
std::string answer_of(const CommandRow& row, const MemoryCommand& command) {
    if (row.items) {
        std::string list;
        list.reserve(row.size);
        append_repeated(list, command.item, row.size);
        return command.items(list);
    }
    return (row.in_read_member ? command.read : command.unused)(bulk(row.shape, row.size));
}

std::vector<CommandRow> memory_rows() {
    std::vector<CommandRow> rows;
    for (const auto& [name, command] : memory_commands()) {
        for (Shape shape : {Shape::Numbers, Shape::Objects, Shape::Deep, Shape::Strings}) {
            rows.push_back({name, shape, false, kPositionBulk});
            // A list the command reads holds objects, deep values or long strings.
            if (command.read != nullptr && shape != Shape::Numbers) rows.push_back({name, shape, true, kPositionBulk});
        }
        // A long list of the smallest records the command lists, in a table; one also as JSON.
        if (command.items != nullptr) rows.push_back({name, Shape::Objects, true, kPositionBulk, true});
    }
    rows.push_back({"kelt jobs list", Shape::Objects, true, kPositionBulk, true, true});
    // The larger size for a few rows only: the table stays cheap. (At the table's own size they
    // are rows above.)
    if (kPositionBulk != 64 * kMiB) {
        rows.push_back({"whoami", Shape::Numbers, false, 64 * kMiB});
        rows.push_back({"kelt sql", Shape::Numbers, false, 64 * kMiB});
        // Rows of long strings printed as JSON: what is printed about the size of the answer.
        rows.push_back({"kelt sql --json", Shape::Strings, true, 64 * kMiB});
    }
    return rows;
}

// These commands join the memory table with the rows above.
const TableRows kMemoryRows(CommandTable::AnswerMemory, [] {
    CommandLines lines;
    for (const auto& [name, command] : memory_commands()) lines.push_back(command.command.args);
    return lines;
});

// One test of each command, so that each is scheduled on its own and ends well within a time-out.
class AnswerMemory : public ::testing::TestWithParam<std::string> {
protected:
    // A service answering `command` with `answer`, and the options of one run of it whose peak
    // memory is measured; the sanitizer ends the run past `limit_mib`.
    RunOptions measured(FakeService& svc, const MemoryCommand& command, const std::string& answer, long limit_mib,
                        const CommandRow* row = nullptr) const {
        for (const auto& [route, body] : command.others) {
            const auto space = route.find(' ');
            svc.on(route.substr(0, space), route.substr(space + 1), Reply::json(200, body));
        }
        svc.on(command.method, command.path, Reply::json(200, answer));
        RunOptions o = runs.options(command.command, svc);
        if (row != nullptr && row->items && row->json) o.args.push_back("--json");
        // A table for people is written only to a terminal.
        if (row != nullptr && row->items && !row->json) o.pty_stdout = true;
        o.measure_peak_memory = true;
        o.kept_output = kKeptOutput;
        // A large answer read by a debug build with the sanitizer on a busy machine takes long;
        // the run's time is not what is measured.
        o.timeout = std::chrono::seconds(240);
        o.env["ASAN_OPTIONS"] = "exitcode=" + std::to_string(kSanitizerExitCode) +
                                ":quarantine_size_mb=0:hard_rss_limit_mb=" + std::to_string(limit_mib);
        return o;
    }

    ServiceCommandRuns runs;
};

TEST_P(AnswerMemory, ReadingAnAnswerCostsAtMostFourTimesItsSizeOverATinyOne) {
    const std::string& name = GetParam();
    std::map<std::string, long> baseline_kib;
    {
        const MemoryCommand& command = memory_commands().at(name);
        FakeService svc;
        RunResult tiny = run(measured(svc, command, command.unused("[]"), 4096));
        ASSERT_EQ(tiny.exit_code, 0) << name << ": " << tiny.describe();
        baseline_kib[name] = tiny.peak_rss_kib;
    }
    // A few runs at once: each one's peak is its own.
    std::vector<CommandRow> rows = memory_rows();
    std::erase_if(rows, [&](const CommandRow& row) { return row.command != name; });
    ASSERT_FALSE(rows.empty());
    auto mode_of = [](const CommandRow& row) {
        return row.command + (row.items && !row.json ? " (terminal)" : row.json ? " --json" : "");
    };
    std::erase_if(rows, [&](const CommandRow& row) { return !table_row_chosen(mode_of(row), describe(row)); });
    for (const CommandRow& row : rows) report_table_plan(mode_of(row), describe(row));
    const std::size_t at_once = rows_at_once(2);
    for (std::size_t first = 0; first < rows.size(); first += at_once) {
        const std::size_t end = std::min(rows.size(), first + at_once);
        std::vector<std::unique_ptr<FakeService>> services;
        std::vector<RunOptions> options;
        std::vector<long> bounds_kib;
        std::vector<std::size_t> answer_sizes;
        for (std::size_t i = first; i < end; ++i) {
            const CommandRow& row = rows[i];
            const MemoryCommand& command = memory_commands().at(row.command);
            const std::string answer = answer_of(row, command);
            bounds_kib.push_back(static_cast<long>((4 * answer.size() + 64 * kMiB) / 1024));
            answer_sizes.push_back(answer.size());
            // Well past the bound the sanitizer ends the run: a fault shows as a failure, not as a
            // machine out of memory.
            const long limit_mib = (baseline_kib[row.command] + 2 * bounds_kib.back()) / 1024;
            options.push_back(
                measured(*services.emplace_back(std::make_unique<FakeService>()), command, answer, limit_mib, &row));
        }
        const std::vector<RunResult> results = run_all(options);
        for (std::size_t i = first; i < end; ++i) {
            SCOPED_TRACE(describe(rows[i]));
            const RunResult& r = results[i - first];
            const long baseline = baseline_kib[rows[i].command];
            EXPECT_EQ(r.exit_code, 0) << r.describe().substr(0, 2000);
            EXPECT_LE(r.peak_rss_kib - baseline, bounds_kib[i - first])
                << r.peak_rss_kib << " KiB against " << baseline << " KiB for a tiny answer";
            const CommandRow& row = rows[i];
            report_table_run(mode_of(row), describe(row), answer_sizes[i - first], baseline, r);
        }
    }
}

std::vector<std::string> memory_command_names() {
    std::vector<std::string> names;
    for (const auto& [name, command] : memory_commands()) names.push_back(name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Commands, AnswerMemory, ::testing::ValuesIn(memory_command_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string id;
                             bool upper = true;
                             for (char c : info.param) {
                                 if (c == ' ' || c == '-') {
                                     upper = true;
                                     continue;
                                 }
                                 id += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                                 upper = false;
                             }
                             return id;
                         });

}  // namespace
}  // namespace vlx::test
