// Custom blocks: planning the write of a sample file, and what a data-source document is.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/workers/customblocks/sample_plan.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

using nlohmann::json;

// Turns a plan into one line of text, so that errors and every kind of plan can be compared with a
// plain string in the table.
std::string describe(const Result<SampleWritePlan>& plan) {
    if (!plan) return "error: " + plan.error().message();
    return std::visit(
        [](const auto& p) -> std::string {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, sample_plan::Write>) {
                return "write " + std::to_string(p.rows) + " " + p.document.dump();
            } else if constexpr (std::is_same_v<P, sample_plan::Unchanged>) {
                return "unchanged";
            } else if constexpr (std::is_same_v<P, sample_plan::Append>) {
                // The counts read appended/skipped, so `append 1/1` means one new row and one
                // already known.
                return "append " + std::to_string(p.appended) + "/" + std::to_string(p.skipped) + " " +
                       p.document.dump();
            } else if constexpr (std::is_same_v<P, sample_plan::Overwrite>) {
                return "overwrite " + std::to_string(p.rows) + " " + p.document.dump();
            } else {
                // The last branch takes whichever alternative is not named above, so a new kind of
                // plan with `rows` and `document` would also print as `replace`.
                return "replace " + std::to_string(p.rows) + " " + p.document.dump();
            }
        },
        plan.value());
}

TEST(CustomBlockSamplePlan, DecidesFromFileSampleAndFlags) {
    const json schema = json::parse(R"({"Name":{"type":"title"},"Done":{"type":"checkbox"}})");
    const json other_schema = json::parse(R"({"Name":{"type":"title"}})");
    const json a = {{"id", "a"}, {"Name", "A"}};
    const json b = {{"id", "b"}, {"Name", "B"}};
    // A part that is not given is left out of the object instead of being set to null, since a
    // missing schema is allowed and a null one is not.
    auto doc = [](std::optional<json> s, std::optional<json> rows) {
        json d = json::object();
        if (s) d["schema"] = *s;
        if (rows) d["rows"] = *rows;
        return d;
    };
    struct Case {
        std::string name;
        // No value means that the target file does not exist, which is not the same as an empty
        // document: with rows only, the first is an error and the second is written.
        std::optional<json> existing;
        json sample;
        // The sample brings rows without a schema, and the file's own schema decides whether they
        // fit.
        bool row_only;
        bool overwrite;
        std::string expected;
    };
    // Rows in the file are what makes a schema difference a conflict; a file with only a schema is
    // overwritten without the flag. When the schemas agree, rows are matched by string `id`: the
    // file has `a`, the sample `a` and `b`, so `b` is appended and `a` skipped, giving 1/1. The
    // number 1 does not match the string `"1"`, and a row without an `id` matches nothing, so both
    // are appended, 2/0. With rows only, overwriting exchanges `rows` and keeps the schema and
    // `x`, but it does not excuse a file that has rows and no schema.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, doc(schema, json{a}), false, false, "write 1 " + doc(schema, json{a}).dump()},
        {"no file, rows only", std::nullopt, doc(std::nullopt, json{a}), true, false,
         "error: The target file does not exist, so there is no schema to append rows to."},
        {"schema without rows is overwritten even when it differs", doc(other_schema, std::nullopt),
         doc(schema, json{a}), false, false, "overwrite 1 " + doc(schema, json{a}).dump()},
        {"rows and a different schema", doc(other_schema, json{a}), doc(schema, json{b}), false, false,
         "error: The sampled schema conflicts with the target file's schema."},
        {"one side without a schema conflicts", doc(std::nullopt, json{a}), doc(schema, json{b}), false, false,
         "error: The sampled schema conflicts with the target file's schema."},
        {"--overwrite replaces a conflicting file", doc(other_schema, json{a}), doc(schema, json{b}), false, true,
         "overwrite 1 " + doc(schema, json{b}).dump()},
        {"equal schema appends new ids, skips known ones", doc(schema, json{a}), doc(schema, json({a, b})), false,
         false, "append 1/1 " + doc(schema, json({a, b})).dump()},
        {"every row known: rewritten with zero appended", doc(schema, json{a}), doc(schema, json{a}), false, false,
         "append 0/1 " + doc(schema, json{a}).dump()},
        {"no sampled rows: nothing to write", doc(schema, json{a}), doc(schema, json::array()), false, false,
         "unchanged"},
        {"ids that are not strings are always appended", doc(schema, json({{{"id", "1"}}})),
         doc(schema, json({{{"id", 1}}, {{"Name", "x"}}})), false, false,
         "append 2/0 " + doc(schema, json({{{"id", "1"}}, {{"id", 1}}, {{"Name", "x"}}})).dump()},
        {"rows only: a key the schema lacks", doc(schema, json{a}), doc(std::nullopt, json({{{"id", "c"}, {"X", 1}}})),
         true, false, "error: The sampled rows do not match the target file's schema."},
        {"rows only: a row that is no object", doc(schema, json{a}), doc(std::nullopt, json({1})), true, false,
         "error: The sampled rows do not match the target file's schema."},
        {"rows only: id is always allowed, rows appended", doc(schema, json{a}), doc(std::nullopt, json{b}), true,
         false, "append 1/0 " + doc(schema, json({a, b})).dump()},
        {"rows only + overwrite keeps the schema and other keys", json{{"schema", schema}, {"rows", {a}}, {"x", 1}},
         doc(std::nullopt, json{b}), true, true,
         "replace 1 " + json{{"schema", schema}, {"rows", {b}}, {"x", 1}}.dump()},
        {"rows only on rows without schema", doc(std::nullopt, json{a}), doc(std::nullopt, json{b}), true, true,
         "error: The target file has rows but no schema; appending rows would keep it unbindable."},
        {"rows only on an empty document", json::object(), doc(std::nullopt, json{b}), true, false,
         "write 1 " + doc(std::nullopt, json{b}).dump()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing dumped text is reliable because `nlohmann::json` keeps object keys sorted, so
        // the order in which a document was built does not show. Row order does, and appended rows
        // must follow the existing ones.
        EXPECT_EQ(describe(plan_sample_write(c.existing, c.sample, c.row_only, c.overwrite)), c.expected);
    }
}

// Both keys are optional, so an empty object qualifies. A key that is present must have its type,
// an array for `rows` and an object for `schema`, and null does not count as absent.
TEST(CustomBlockSamplePlan, DataSourceDocuments) {
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{{R"({})", true},
                                                                            {R"({"rows":[],"schema":{}})", true},
                                                                            {R"([])", false},
                                                                            {R"({"rows":{}})", false},
                                                                            {R"({"schema":[]})", false},
                                                                            {R"({"schema":null})", false}}) {
        EXPECT_EQ(is_data_source_document(json::parse(text)), ok) << text;
    }
}

}  // namespace
}  // namespace vlx
