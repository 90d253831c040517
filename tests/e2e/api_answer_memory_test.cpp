// `vlx api` prints a large answer of any shape with a peak memory of at most 4 times its size
// plus 64 MiB over the same command on a tiny answer, and prints what it printed before: a JSON
// answer written anew in the compact layout (read whole, then written without a tree), any other
// answer as received (written as it arrives).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/command_tables.h"
#include "support/fake_service.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using test::FakeService;
using test::Reply;
using test::RunResult;

constexpr long kMiB = 1024 * 1024;

struct Answer {
    std::string body;
    std::string printed;  // what `vlx api` writes to standard output
};

// Repeats `element` (and its printed form) between `open` and `close` until the body holds
// about `size` bytes.
Answer repeated(std::size_t size, const std::string& open, const std::string& element, const std::string& printed,
                const std::string& close, const std::string& printed_open) {
    Answer a;
    const std::size_t count = size / (element.size() + 1) + 1;
    a.body.reserve(open.size() + count * (element.size() + 1) + close.size());
    a.printed.reserve(printed_open.size() + count * (printed.size() + 1) + close.size() + 1);
    a.body += open;
    a.printed += printed_open;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            a.body += ',';
            a.printed += ',';
        }
        a.body += element;
        a.printed += printed;
    }
    a.body += close;
    a.printed += close;
    a.printed += '\n';
    return a;
}

// An unused member holding a long array of small numbers beside the members a reader would use.
Answer unused_numbers(std::size_t size) {
    return repeated(size, R"({"items":[],"hasMore":false,"x":[)", "0", "0", "]}",
                    R"({"hasMore":false,"items":[],"x":[)");
}

Answer small_objects(std::size_t size) { return repeated(size, "[", R"({"b":0,"a":1})", R"({"a":1,"b":0})", "]", "["); }

// Elements nested 80 levels deep (within the reader's budget of 128), each level an object whose
// keys are printed in the other order.
Answer deep_nesting(std::size_t size) {
    std::string element = "0", printed = "0";
    for (int level = 0; level < 40; ++level) {
        element = R"({"b":0,"a":[)" + element + "]}";
        printed = R"({"a":[)" + printed + R"(],"b":0})";
    }
    return repeated(size, "[", element, printed, "]", "[");
}

// Strings of 1 MiB with an escape every 64 bytes, printed with the character itself.
Answer long_strings(std::size_t size) {
    std::string element = "\"", printed = "\"";
    while (element.size() < static_cast<std::size_t>(kMiB)) {
        element.append(58, 'a').append("\\u00e9");
        printed.append(58, 'a').append("\xc3\xa9");
    }
    element += '"';
    printed += '"';
    return repeated(size, "[", element, printed, "]", "[");
}

// Text printed as received.
Answer plain_text(std::size_t size) {
    Answer a;
    std::string line = "a line of text that is printed as it arrives\n";
    while (a.body.size() < size) a.body += line;
    a.printed = a.body;
    return a;
}

enum class Sent { Sized, Chunked, Text };

struct Shape {
    const char* name;
    Answer (*make)(std::size_t);
    Sent sent;
};

const Shape kShapes[] = {
    {"UnusedMemberOfNumbers", unused_numbers, Sent::Sized},
    {"SmallObjects", small_objects, Sent::Sized},
    {"DeepNesting", deep_nesting, Sent::Sized},
    {"LongStrings", long_strings, Sent::Sized},
    {"SmallObjectsChunked", small_objects, Sent::Chunked},  // no Content-Length: the body grows
    {"TextStreamed", plain_text, Sent::Text},
};

// One shape at one size each: the runs are spread over the test processes.
class ApiAnswerMemory : public ::testing::TestWithParam<std::tuple<Shape, long>> {
protected:
    RunResult run_measured() const {
        test::RunOptions o;
        o.args = {"api", "/v1/answer", "--vellix-version", "2026-03-11"};
        o.env = home_.env();
        o.env["VELLIX_API_BASE_URL"] = svc_.base_url();
        o.env["VELLIX_API_TOKEN"] = "tok-123";
        // Freed memory goes back to the sanitizer's allocator at once, as it would to malloc.
        std::string asan = "exitcode=" + std::to_string(test::kSanitizerExitCode) + ":quarantine_size_mb=0";
        if (const char* own = std::getenv("ASAN_OPTIONS"); own && *own) asan += std::string(":") + own;
        o.env["ASAN_OPTIONS"] = asan;
        o.cwd = home_.root().string();
        o.timeout = std::chrono::milliseconds(240000);
        o.measure_peak_memory = true;
        return test::run(o);
    }

    FakeService svc_;
    test::TempHome home_;
};

// `vlx api` joins the memory table with this suite's rows.
const test::TableRows kApiMemoryRows(test::CommandTable::AnswerMemory, [] {
    return test::CommandLines{{"api", "/v1/answer", "--vellix-version", "2026-03-11"}};
});

TEST_P(ApiAnswerMemory, PeakMemoryStaysWithinFourTimesTheAnswerPlus64MiB) {
    const auto& [shape, mib] = GetParam();
    svc_.on("GET", "/v1/answer", Reply::json(200, "{}"));
    RunResult baseline = run_measured();
    ASSERT_EQ(baseline.exit_code, 0) << baseline.describe();
    ASSERT_EQ(baseline.out, "{}\n");

    Answer answer = shape.make(static_cast<std::size_t>(mib * kMiB));
    const long size = static_cast<long>(answer.body.size());
    if (shape.sent == Sent::Sized) {
        svc_.on("GET", "/v1/answer", Reply::json(200, std::move(answer.body)));
    } else {
        std::vector<test::Chunk> chunks;
        for (std::size_t at = 0; at < answer.body.size(); at += 1 << 20)
            chunks.push_back({answer.body.substr(at, 1 << 20), std::chrono::milliseconds(0)});
        answer.body = std::string();
        svc_.on("GET", "/v1/answer",
                Reply::stream(200, shape.sent == Sent::Text ? "text/plain" : "application/json", std::move(chunks)));
    }
    RunResult r = run_measured();
    ASSERT_EQ(r.exit_code, 0) << r.describe().substr(0, 2000);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == answer.printed) << "the output differs (" << r.out.size() << " bytes, "
                                         << answer.printed.size() << " expected)";
    const long used_kib = r.peak_rss_kib - baseline.peak_rss_kib;
    EXPECT_LE(used_kib, (4 * size + 64 * kMiB) / 1024)
        << used_kib / 1024 << " MiB over the baseline for an answer of " << size / kMiB << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ApiAnswerMemory,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Values(8L, 64L)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "MiB";
                         });

}  // namespace
}  // namespace vlx
