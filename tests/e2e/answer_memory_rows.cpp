#include "e2e/answer_memory_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>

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

namespace {

// A run of `command` measured, with the sanitizer ending it past `limit_mib`.
void measure(RunOptions& o, long limit_mib) {
    o.measure_peak_memory = true;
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
                                const std::vector<MemoryRow>& rows, const ShapedRuns::Prepare& prepare,
                                const AddRun& add) {
    auto add_run = [&](ShapedRuns& runs, const ShapedCommand& command, Reply answer) {
        return add ? add(runs, command, std::move(answer)) : runs.add(command, std::move(answer));
    };
    // The baselines: each command of the rows, in each of its modes, on its good answer.
    std::map<std::string, long> baseline_kib;
    auto mode_of = [](const MemoryRow& row) {
        std::string mode = row.command + (row.terminal ? " (terminal)" : "");
        for (const std::string& arg : row.extra) mode += " " + arg;
        return mode;
    };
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
    ShapedRuns runs(prepare);
    std::vector<long> bounds_kib;
    for (const MemoryRow& row : rows) {
        const ShapedCommand& command = commands.at(row.command);
        Reply answer = row.answer();
        bounds_kib.push_back(static_cast<long>((4 * answer.body.size() + 64 * kMiB) / 1024));
        const std::size_t i = add_run(runs, command, std::move(answer));
        add_extra(runs.options(i), row);
        // Well past the bound the sanitizer ends the run: a fault shows as a failure, not as a
        // machine out of memory.
        measure(runs.options(i), (baseline_kib[mode_of(row)] + 2 * bounds_kib.back()) / 1024);
    }
    const std::vector<RunResult> results = runs.run_all();
    for (std::size_t i = 0; i < results.size(); ++i) {
        const MemoryRow& row = rows[i];
        SCOPED_TRACE(mode_of(row) + ", " + row.what);
        const RunResult& r = results[i];
        const long baseline = baseline_kib[mode_of(row)];
        EXPECT_EQ(r.exit_code, row.exit_code) << r.describe().substr(0, 2000);
        EXPECT_LE(r.peak_rss_kib - baseline, bounds_kib[i])
            << r.peak_rss_kib << " KiB against " << baseline << " KiB for its good answer";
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
