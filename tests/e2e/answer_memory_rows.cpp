#include "e2e/answer_memory_rows.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "support/process.h"

namespace vlx::test {

std::string_view shape_name(Shape shape) {
    switch (shape) {
        case Shape::Numbers: return "numbers";
        case Shape::Objects: return "objects";
        case Shape::Deep: return "deep";
        case Shape::Strings: return "strings";
    }
    return "";
}

std::string test_name_of(const std::string& command) {
    std::string name;
    for (char c : command) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

void append_repeated(std::string& out, std::string_view element, std::size_t room) {
    out += '[';
    const std::size_t first = out.size();
    while (out.size() + element.size() + 1 < room) {
        if (out.size() > first) out += ',';
        out += element;
    }
    out += ']';
}

std::string bulk(Shape shape, std::size_t size) {
    std::string out;
    out.reserve(size + 64);
    switch (shape) {
        case Shape::Numbers: append_repeated(out, "0", size); break;
        case Shape::Objects: append_repeated(out, R"({"a":0})", size); break;
        case Shape::Deep:
            // 100 levels of arrays and objects (within the nesting budget) around the numbers.
            for (int i = 0; i < 50; ++i) out += R"([{"d":)";
            append_repeated(out, "0", size);
            for (int i = 0; i < 50; ++i) out += "}]";
            break;
        case Shape::Strings: append_repeated(out, "\"" + std::string(kMiB, 's') + "\"", size); break;
    }
    return out;
}

std::string repeated_list(std::string_view element, std::size_t size) {
    std::string out;
    out.reserve(size + 64);
    append_repeated(out, element, size);
    return out;
}

std::string with_member(const std::string& good, const std::string& member, std::string_view key) {
    const std::size_t open = good.find('{');
    EXPECT_NE(open, std::string::npos) << "not an object: " << good;
    if (open == std::string::npos) return good;
    std::string out;
    out.reserve(good.size() + member.size() + key.size() + 4);
    out.append(good, 0, open + 1);
    out += '"';
    out += key;
    out += "\":";
    out += member;
    const std::size_t rest = good.find_first_not_of(" \t\r\n", open + 1);
    if (rest != std::string::npos && good[rest] != '}') out += ',';
    out.append(good, open + 1, std::string::npos);
    return out;
}

MemoryRow bulk_row(const std::string& command, const std::string& what, Shape shape,
                   std::function<std::string(const std::string&)> body, std::size_t size) {
    MemoryRow row;
    row.command = command;
    row.what = what + " (" + std::string(shape_name(shape)) + ", " + std::to_string(size / kMiB) + " MiB)";
    row.answer = [shape, size, body = std::move(body)] { return Reply::json(200, body(bulk(shape, size))); };
    return row;
}

MemoryRow list_row(const std::string& command, std::string answer, bool terminal, std::vector<std::string> extra) {
    MemoryRow row;
    row.command = command;
    row.what = "a long list of its smallest records";
    row.answer = [answer = std::move(answer)] { return Reply::json(200, answer); };
    row.terminal = terminal;
    row.extra = std::move(extra);
    return row;
}

std::vector<MemoryRow> unused_member_rows(const std::string& command, const ShapedCommand& shaped, std::size_t size) {
    std::vector<MemoryRow> rows;
    for (Shape shape : kShapes) {
        const std::string good = shaped.good;
        rows.push_back(bulk_row(
            command, "unused member", shape, [good](const std::string& b) { return with_member(good, b); }, size));
    }
    return rows;
}

// The size of a generated row's bulk: 8 MiB, at which a reader that holds 12 times what it reads
// goes past the bound (4 times plus 64 MiB). About 630 rows are generated, each a run of about 0.6
// s of processor time under the sanitizer (most of them end at once, the numbers refused where a
// list of records or a map is declared): some 3.5 minutes on two cores, beside about 7 for the
// rest of the table. The positions of strings, numbers, booleans and value sets, where the read of
// an array fails at its first byte and so proves nothing, have no row. bench/answer_table.sh runs
// the table at another size (VLX_TABLE_BULK_MIB).
const std::size_t kPositionBulk = [] {
    const char* mib = std::getenv("VLX_TABLE_BULK_MIB");
    const long size = mib != nullptr ? std::atol(mib) : 0;
    return size > 0 ? static_cast<std::size_t>(size) * kMiB : 8 * kMiB;
}();

std::size_t rows_at_once(std::size_t usual) {
    const char* at_once = std::getenv("VLX_TABLE_AT_ONCE");
    const long n = at_once != nullptr ? std::atol(at_once) : 0;
    return n > 0 ? static_cast<std::size_t>(n) : usual;
}

namespace {

// Appends `fields` to the report of bench/answer_table.sh (VLX_TABLE_REPORT) as one line, the fields
// separated by tabs (a tab or a line break within one written as a space).
void append_to_report(const std::vector<std::string>& fields) {
    const char* path = std::getenv("VLX_TABLE_REPORT");
    if (path == nullptr || *path == '\0') return;
    std::string line;
    for (const std::string& field : fields) {
        if (!line.empty()) line += '\t';
        for (char c : field) line += c == '\n' || c == '\t' ? ' ' : c;
    }
    line += '\n';
    // One append of a short line: runs of several processes at once do not mix their lines.
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

// The report's name of a row's mode: the test suite it runs in, then the mode, as two groups may
// have commands of one name ("env pull" of the apps and of the workers).
std::string reported_mode(const std::string& mode) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return mode;
    std::string suite = test->test_suite_name();
    suite.erase(0, suite.rfind('/') + 1);
    return suite + ": " + mode;
}

}  // namespace

void report_table_run(const std::string& mode, const std::string& what, std::size_t answer_bytes, long baseline_kib,
                      const RunResult& r) {
    append_to_report({reported_mode(mode), what, std::to_string(answer_bytes), std::to_string(baseline_kib),
                      std::to_string(r.peak_rss_kib), std::to_string(r.cpu_seconds),
                      r.signal != 0 ? "signal " + std::to_string(r.signal) : std::to_string(r.exit_code)});
}

void report_table_plan(const std::string& mode, const std::string& what) {
    append_to_report({"planned", reported_mode(mode), what});
}

bool table_row_chosen(const std::string& mode, const std::string& what) {
    static const std::optional<std::set<std::string>> chosen = []() -> std::optional<std::set<std::string>> {
        const char* path = std::getenv("VLX_TABLE_ROWS");
        if (path == nullptr || *path == '\0') return std::nullopt;
        std::set<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.insert(line);
        return lines;
    }();
    return !chosen || chosen->contains(reported_mode(mode) + "\t" + what);
}

namespace {

using json::TypeKind;
using json::TypeOps;
using Json = nlohmann::ordered_json;

const TypeOps& unwrapped(const TypeOps& type) {
    const TypeOps* t = &type;
    while (t->kind == TypeKind::Optional) t = t->inner();
    return *t;
}

const json::RecordDesc& record_of(const TypeOps& t) { return *static_cast<const json::RecordDesc*>(t.desc()); }
const json::UnionDesc& union_of(const TypeOps& t) { return *static_cast<const json::UnionDesc*>(t.desc()); }

// A list, whose elements are of `inner()`.
bool is_list(TypeKind kind) { return kind == TypeKind::List || kind == TypeKind::RawList; }
// A map, whose values are of `inner()`.
bool is_map(TypeKind kind) { return kind == TypeKind::Map || kind == TypeKind::RawMap; }

std::string type_name(const TypeOps& type) {
    const TypeOps& t = unwrapped(type);
    switch (t.kind) {
        case TypeKind::Record: return record_of(t).name;
        case TypeKind::Union: return union_of(t).name;
        default:
            if (is_list(t.kind)) return type_name(*t.inner()) + "[]";
            if (is_map(t.kind)) return type_name(*t.inner()) + "{}";
            return "value";
    }
}

Json least_of(const TypeOps& type, std::set<const void*>& open);

// A record's required members, each the least of its type.
Json least_record(const json::RecordDesc& record, std::set<const void*>& open) {
    Json out = Json::object();
    if (!open.insert(&record).second) return out;
    for (const json::FieldDesc& field : record.fields)
        if (field.presence == json::Presence::Required && !field.flatten)
            out[std::string(field.key)] = least_of(*field.type, open);
    open.erase(&record);
    return out;
}

Json least_variant(const json::UnionDesc& u, std::size_t i, std::set<const void*>& open) {
    const json::VariantDesc& v = u.variants[i];
    if (u.tag_key.empty()) return least_of(*v.type(), open);
    Json out = Json::object();
    out[std::string(u.tag_key)] = std::string(v.tag);
    const Json members = least_record(v.record, open);
    for (const auto& [key, value] : members.items()) out[key] = value;
    return out;
}

// The least value a declaration accepts: "s", 0, false, the first name of a value set, the first
// variant of a union, a record's required members.
Json least_of(const TypeOps& type, std::set<const void*>& open) {
    const TypeOps& t = unwrapped(type);
    switch (t.kind) {
        case TypeKind::String:
        case TypeKind::Path: return "s";
        case TypeKind::Bool: return false;
        case TypeKind::Any:
        case TypeKind::Raw:
        case TypeKind::Optional: return nullptr;
        case TypeKind::Record: return least_record(record_of(t), open);
        case TypeKind::ValueSet: {
            const auto& names = static_cast<const json::ValueSetDesc*>(t.desc())->names;
            return names.empty() ? Json("s") : Json(std::string(names.front()));
        }
        case TypeKind::Union: {
            const json::UnionDesc& u = union_of(t);
            return u.variants.empty() ? Json(nullptr) : least_variant(u, 0, open);
        }
        default:
            if (is_list(t.kind)) return Json::array();
            if (is_map(t.kind)) return Json::object();
            return 0;  // the numbers
    }
}

Json least_of(const TypeOps& type) {
    std::set<const void*> open;
    return least_of(type, open);
}

Json least_record(const json::RecordDesc& record) {
    std::set<const void*> open;
    return least_record(record, open);
}

struct Walk {
    std::vector<AnswerPosition>& out;
    std::set<const void*> open;  // the records and unions on the way: each once

    void add(const std::string& name, const std::vector<AnswerStep>& steps, const TypeOps& type) {
        out.push_back({name, steps, &type});
        walk(type, name, steps);
    }

    void members(const json::RecordDesc& record, const std::string& name, std::vector<AnswerStep> steps,
                 std::string_view skip = {}) {
        if (!open.insert(&record).second) return;
        for (const json::FieldDesc& field : record.fields) {
            if (field.flatten || field.key == skip) continue;
            std::vector<AnswerStep> to = steps;
            to.push_back({AnswerStep::Member, &record, nullptr, std::string(field.key)});
            add(name + "." + std::string(field.key), to, *field.type);
        }
        open.erase(&record);
    }

    void walk(const TypeOps& type, const std::string& name, const std::vector<AnswerStep>& steps) {
        const TypeOps& t = unwrapped(type);
        if (t.kind == TypeKind::Record) return members(record_of(t), name, steps);
        if (t.kind == TypeKind::Union) {
            const json::UnionDesc& u = union_of(t);
            if (!open.insert(&u).second) return;
            for (std::size_t i = 0; i < u.variants.size(); ++i) {
                const json::VariantDesc& v = u.variants[i];
                std::vector<AnswerStep> to = steps;
                if (u.tag_key.empty()) {
                    to.push_back({AnswerStep::Alternative, &u, nullptr, {}, i});
                    walk(*v.type(), name + "|" + type_name(*v.type()), to);
                } else {
                    to.push_back({AnswerStep::Variant, &u, nullptr, {}, i});
                    members(v.record, name + "(" + std::string(u.tag_key) + "=" + std::string(v.tag) + ")", to,
                            u.tag_key);
                }
            }
            open.erase(&u);
            return;
        }
        if (is_list(t.kind) || is_map(t.kind)) {
            std::vector<AnswerStep> to = steps;
            const bool list = is_list(t.kind);
            to.push_back({list ? AnswerStep::Element : AnswerStep::Value, nullptr, t.inner()});
            add(name + (list ? "[]" : "{}"), to, *t.inner());
        }
    }
};

// `at` made to hold `steps` (from `i` on), the bulk's marker at their end.
void place(Json& at, const std::vector<AnswerStep>& steps, std::size_t i, const std::string& marker) {
    if (i == steps.size()) {
        at = marker;
        return;
    }
    const AnswerStep& step = steps[i];
    switch (step.kind) {
        case AnswerStep::Member: {
            if (!at.is_object()) at = least_record(*static_cast<const json::RecordDesc*>(step.desc));
            return place(at[step.key], steps, i + 1, marker);
        }
        case AnswerStep::Element:
            if (!at.is_array() || at.empty()) at = Json::array({least_of(*step.type)});
            return place(at[0], steps, i + 1, marker);
        case AnswerStep::Value:
            if (!at.is_object() || at.empty()) at = Json::object({{"k", least_of(*step.type)}});
            return place(at.begin().value(), steps, i + 1, marker);
        case AnswerStep::Variant: {
            const auto& u = *static_cast<const json::UnionDesc*>(step.desc);
            const std::string tag(u.variants[step.variant].tag);
            const std::string key(u.tag_key);
            if (!at.is_object() || !at.contains(key) || at[key] != tag) {
                std::set<const void*> open;
                at = least_variant(u, step.variant, open);
            }
            return place(at, steps, i + 1, marker);
        }
        case AnswerStep::Alternative: {
            const auto& u = *static_cast<const json::UnionDesc*>(step.desc);
            const TypeOps& alternative = unwrapped(*u.variants[step.variant].type());
            const bool fits = alternative.kind == TypeKind::Record || is_map(alternative.kind) ? at.is_object()
                              : is_list(alternative.kind)                                      ? at.is_array()
                                                                                               : false;
            if (!fits) at = least_of(alternative);
            return place(at, steps, i + 1, marker);
        }
    }
}

}  // namespace

std::vector<AnswerPosition> positions_of(const TypeOps& answer) {
    std::vector<AnswerPosition> out;
    Walk walk{out, {}};
    walk.walk(answer, type_name(answer), {});
    return out;
}

bool refuses_array(const TypeOps& type) {
    switch (unwrapped(type).kind) {
        case TypeKind::String:
        case TypeKind::Path:
        case TypeKind::Bool:
        case TypeKind::U8:
        case TypeKind::U16:
        case TypeKind::U32:
        case TypeKind::U64:
        case TypeKind::I8:
        case TypeKind::I16:
        case TypeKind::I32:
        case TypeKind::I64:
        case TypeKind::F64:
        case TypeKind::ValueSet: return true;
        default: return false;
    }
}

std::string with_bulk_at(const std::string& good, const AnswerPosition& position, const std::string& bulk) {
    Json answer = Json::parse(good, nullptr, false);
    EXPECT_FALSE(answer.is_discarded()) << "the good answer is no JSON: " << good;
    if (answer.is_discarded()) return good;
    const std::string marker = "<the bulk of this row>";
    place(answer, position.steps, 0, marker);
    std::string text = answer.dump();
    const std::size_t at = text.find('"' + marker + '"');
    std::string out;
    out.reserve(text.size() + bulk.size());
    out.append(text, 0, at);
    out += bulk;
    out.append(text, at + marker.size() + 2, std::string::npos);
    return out;
}

std::vector<MemoryRow> position_rows(const std::string& command, const ShapedCommand& shaped,
                                     const std::vector<std::string>& extra, std::size_t size) {
    std::vector<MemoryRow> rows;
    if (shaped.answer == nullptr) return rows;
    auto json = [](const std::vector<std::string>& args) {
        return std::find(args.begin(), args.end(), "--json") != args.end();
    };
    for (const AnswerPosition& position : positions_of(shaped.answer())) {
        if (refuses_array(*position.type)) continue;
        const std::string good = shaped.good;
        MemoryRow row = bulk_row(
            command, position.name, Shape::Numbers,
            [good, position](const std::string& b) { return with_bulk_at(good, position, b); }, size);
        row.terminal = !json(shaped.args) && !json(extra);
        row.extra = extra;
        row.any_exit = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<MemoryRow> with_position_rows(std::vector<MemoryRow> rows,
                                          const std::map<std::string, ShapedCommand>& commands) {
    std::vector<std::pair<std::string, std::vector<std::string>>> modes;
    for (const MemoryRow& row : rows) {
        std::pair<std::string, std::vector<std::string>> mode{row.command, row.extra};
        if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(std::move(mode));
    }
    // A command line with the same shaped route and good answer as one before it runs once.
    std::set<std::vector<std::string>> runs;
    for (const auto& [command, extra] : modes) {
        const ShapedCommand& shaped = commands.at(command);
        std::vector<std::string> run = shaped.args;
        run.insert(run.end(), extra.begin(), extra.end());
        run.push_back(shaped.shaped);
        run.push_back(shaped.good);
        if (!runs.insert(run).second) continue;
        for (MemoryRow& row : position_rows(command, shaped, extra)) rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

// A run of `command` measured, with the sanitizer ending it past `limit_mib`.
void measure(RunOptions& o, long limit_mib) {
    o.measure_peak_memory = true;
    // What a run prints is not what is measured: a row may print gigabytes to a terminal, and a
    // table of them held whole would take the test's own memory.
    o.kept_output = kKeptOutput;
    // A large answer read by a debug build with the sanitizer on a busy machine takes long; the
    // run's time is not what is measured.
    o.timeout = std::chrono::seconds(240);
    o.env["ASAN_OPTIONS"] = "exitcode=" + std::to_string(kSanitizerExitCode) +
                            ":quarantine_size_mb=0:hard_rss_limit_mb=" + std::to_string(limit_mib);
    // A library the row preloads (support/sleep_log.h) comes before the sanitizer's runtime.
    if (o.env.contains("LD_PRELOAD")) o.env["ASAN_OPTIONS"] += ":verify_asan_link_order=0";
}

void add_extra(RunOptions& o, const MemoryRow& row) {
    o.args.insert(o.args.end(), row.extra.begin(), row.extra.end());
    if (row.terminal) o.pty_stdout = true;
}

}  // namespace

void expect_memory_within_bound(const std::map<std::string, ShapedCommand>& commands,
                                const std::vector<MemoryRow>& all_rows, const ShapedRuns::Prepare& prepare,
                                const AddRun& add) {
    auto add_run = [&](ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
        return add ? add(runs, command, std::move(answer)) : runs.add(command, std::move(answer));
    };
    auto mode_of = [](const MemoryRow& row) {
        std::string mode = row.command + (row.terminal ? " (terminal)" : "");
        for (const std::string& arg : row.extra) mode += " " + arg;
        return mode;
    };
    std::vector<MemoryRow> rows;
    for (const MemoryRow& row : all_rows) {
        if (table_row_chosen(mode_of(row), row.what)) rows.push_back(row);
    }
    // The baselines: each command of the rows, in each of its modes, on its good answer.
    std::map<std::string, long> baseline_kib;
    {
        ShapedRuns runs(prepare);
        std::vector<std::string> modes;
        for (const MemoryRow& row : rows) {
            const std::string mode = mode_of(row);
            if (baseline_kib.contains(mode)) continue;
            baseline_kib[mode] = 0;
            const ShapedCommand& command = commands.at(row.command);
            const std::size_t i = add_run(runs, command, Reply::json(200, command.good));
            add_extra(runs.options(i), row);
            measure(runs.options(i), 4096);
            modes.push_back(mode);
        }
        const std::vector<RunResult> results = runs.run_all();
        for (std::size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].exit_code, 0) << modes[i] << " on its good answer: " << results[i].describe();
            baseline_kib[modes[i]] = results[i].peak_rss_kib;
        }
    }
    for (const MemoryRow& row : rows) report_table_plan(mode_of(row), row.what);
    // A few rows at a time, each with its own service: the answers of the rows held at once are a
    // batch's, not the table's.
    const std::size_t batch = rows_at_once(8);
    for (std::size_t first = 0; first < rows.size(); first += batch) {
        const std::size_t end = std::min(rows.size(), first + batch);
        ShapedRuns runs(prepare);
        std::vector<long> bounds_kib;
        std::vector<std::size_t> answer_sizes;
        for (std::size_t k = first; k < end; ++k) {
            const MemoryRow& row = rows[k];
            const ShapedCommand& command = commands.at(row.command);
            Reply answer = row.answer();
            bounds_kib.push_back(static_cast<long>((4 * answer.body.size() + 64 * kMiB) / 1024));
            answer_sizes.push_back(answer.body.size());
            const std::size_t i = add_run(runs, command, std::move(answer));
            add_extra(runs.options(i), row);
            // Well past the bound the sanitizer ends the run: a fault shows as a failure, not as a
            // machine out of memory.
            measure(runs.options(i), (baseline_kib[mode_of(row)] + 2 * bounds_kib.back()) / 1024);
        }
        const std::vector<RunResult> results = runs.run_all();
        for (std::size_t i = 0; i < results.size(); ++i) {
            const MemoryRow& row = rows[first + i];
            SCOPED_TRACE(mode_of(row) + ", " + row.what);
            const RunResult& r = results[i];
            const long baseline = baseline_kib[mode_of(row)];
            if (row.any_exit) {
                EXPECT_TRUE(r.signal == 0 && !r.timed_out && r.exit_code != kSanitizerExitCode)
                    << r.describe().substr(0, 2000);
            } else {
                EXPECT_EQ(r.exit_code, row.exit_code) << r.describe().substr(0, 2000);
            }
            EXPECT_LE(r.peak_rss_kib - baseline, bounds_kib[i])
                << r.peak_rss_kib << " KiB against " << baseline << " KiB for its good answer";
            report_table_run(mode_of(row), row.what, answer_sizes[i], baseline, r);
        }
    }
}

std::vector<std::string> commands_of(const std::vector<MemoryRow>& rows) {
    std::vector<std::string> names;
    for (const MemoryRow& row : rows)
        if (std::find(names.begin(), names.end(), row.command) == names.end()) names.push_back(row.command);
    return names;
}

CommandLines memory_lines(const std::map<std::string, ShapedCommand>& commands, const std::vector<MemoryRow>& rows) {
    CommandLines out;
    for (const MemoryRow& row : rows) out.push_back(commands.at(row.command).args);
    return out;
}

}  // namespace vlx::test
