// The workflow list: type labels, table, detail and JSON.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/apps/workflows/list.h"
#include "json/raw_value.h"
#include "records/workflows.h"

namespace vlx {
namespace {

using namespace apps::workflows;

// Pins the text and JSON that workflows are shown as, from a short type label for a schema up to a
// table, a detail view and compact JSON. Sample workflows come from `summary`, go through a row,
// detail or serialize call, and are compared with literal text, so padding, key order and line
// ends all count. Schemas are held as raw JSON text, which lets the cases include repeated keys.
// The tests share no state and can run in any order.
TEST(JsonSchemaTypeLabel, Labels) {
    struct Case {
        const char* schema;
        const char* label;
    } cases[] = {
        {R"({"enum":["a",1,true]})", "a|1|true"},
        {R"({"type":["string","null"]})", "string|null"},
        {R"({"type":"array"})", "any[]"},
        {R"({"type":"array","items":{"type":"array","items":{"type":"string"}}})", "string[][]"},
        {R"({"type":[]})", ""},
        {R"({"type":[1,"x"]})", "x"},
        {R"({})", "any"},
        {R"({"type":7})", "any"},
        {R"("string")", "any"},
        {R"({"enum":"a","type":"integer"})", "integer"},
        {R"({"enum":[{"b":1,"a":null}],"type":"object"})", R"({"a":null,"b":1})"},
        // Of repeated keys the last stands, at every depth; what the label does not read is passed over.
        {R"({"type":"string","type":"integer"})", "integer"},
        {R"({"type":"array","items":{"type":"x","type":"boolean"},"items":{"type":"number","type":"null"}})", "null[]"},
        {R"({"x":[[[{"y":1}]]],"type":"array","items":null})", "any[]"},
        {R"({"enum":["a","a"],"enum":[]})", ""},
    };
    // An `enum` array wins over `type`: the object entry is labelled with its own compact JSON,
    // keys sorted, even though `type` says object. An `enum` that is not an array is passed over,
    // so `"enum":"a"` with type integer gives `integer`. Arrays add `[]` for each level, so string
    // inside two arrays becomes `string[][]`, and missing or null `items` counts as `any`.
    for (const Case& c : cases) {
        EXPECT_EQ(json_schema_type_label(*json::RawValue::parse(c.schema)), c.label) << c.schema;
    }
}

// Builds a sample with only a name, triggers and an optional schema. Leaving the schema out
// differs from passing `{}`: the first leaves `manual_input_schema` unset, the second sets it to
// an empty object, and the output tells the two apart.
WorkflowCapabilitySummary summary(const std::string& name, std::vector<std::string> triggers,
                                  std::optional<nlohmann::json> schema = std::nullopt) {
    WorkflowCapabilitySummary s;
    s.name = name;
    // The field takes a raw list rather than a vector, so the triggers are written as JSON and
    // read back. The result is dereferenced unchecked, which relies on a dumped string array
    // always parsing.
    s.trigger_types = *json::deserialize<json::RawList<std::string>>(nlohmann::json(triggers).dump());
    if (schema) s.manual_input_schema = json::RawValue(*schema);
    return s;
}

// Rows are added in the order given, and widths are settled over the whole table, so one long cell
// moves the columns of every row.
std::string table_of(const std::vector<WorkflowListItem>& items) {
    TextTable table = workflows_table();
    for (const WorkflowListItem& item : items) table.add_row(workflow_row(item));
    return table.render();
}

TEST(WorkflowsOutput, Table) {
    std::vector<WorkflowListItem> items = {
        {"k", false, summary("N", {})},
        {"nightly", true, summary("Nightly run", {"cron", "manual"}, nlohmann::json::object())},
    };
    // KEY is as wide as `nightly`, 7, plus a gap of 2, so `k` is followed by 8 spaces. A row
    // without triggers still keeps the padding of PAUSED, hence the six spaces after its last
    // `no`.
    EXPECT_EQ(table_of(items), "KEY      NAME         MANUAL  PAUSED  TRIGGERS\n"
                               "k        N            no      no      \n"
                               "nightly  Nightly run  yes     yes     cron, manual\n");
    // Width is counted in characters, not bytes: `é` takes two bytes in UTF-8 but one column, so 5
    // spaces follow it to fill NAME's 4 plus the gap of 2. Counting bytes would leave only 4.
    std::vector<WorkflowListItem> short_keys = {{"ab", false, summary("é", {"x"})}};
    EXPECT_EQ(table_of(short_keys), "KEY  NAME  MANUAL  PAUSED  TRIGGERS\n"
                                    "ab   é     no      no      x\n");
}

TEST(WorkflowsOutput, Detail) {
    // Without a schema the last line says the workflow cannot be triggered by hand. Values start
    // after 13 columns, so `Manual input`, 12 letters long, has a single space behind it.
    WorkflowDetailOutput none{"k", summary("Name", {})};
    EXPECT_EQ(format_workflow_detail(none), "Key          k\nName         Name\nDescription  -\nTriggers     \n"
                                            "Manual input not manually triggerable\n");

    // A schema that names no properties gives `none`, which is a different answer from having no
    // schema at all.
    WorkflowDetailOutput empty{"k", summary("Name", {"manual"}, nlohmann::json::parse(R"({"type":"object"})"))};
    empty.workflow.description = "Does things";
    EXPECT_EQ(format_workflow_detail(empty),
              "Key          k\nName         Name\nDescription  Does things\nTriggers     manual\nManual input none\n");

    // Rows sorted by name; `required` as a non-array marks nothing; a numeric description is empty.
    auto schema = nlohmann::json::parse(
        R"({"required":["zeta","nope"],"properties":{"zeta":{"type":"string","description":"Last"},)"
        R"("alpha":{"type":"integer","description":5},"mid":{"enum":["x","y"]}}})");
    // `nope` is required but has no property, so it gets no row. Unlike the workflow table, a row
    // with an empty last cell ends right after `no`, without trailing spaces.
    WorkflowDetailOutput fields{"k", summary("Name", {"manual", "cron"}, schema)};
    EXPECT_EQ(format_workflow_detail(fields),
              "Key          k\nName         Name\nDescription  -\nTriggers     manual, cron\n"
              "\nMANUAL INPUT\n"
              "FIELD  TYPE     REQUIRED  DESCRIPTION\n"
              "alpha  integer  no\n"
              "mid    x|y      no\n"
              "zeta   string   yes       Last\n");
    // Of repeated names the last stands, in the properties and in each one.
    WorkflowDetailOutput twice{"k", summary("Name", {})};
    // The raw text is set directly because a `nlohmann::json` object keeps one value per key and
    // would lose the repeats before the code under test saw them. The fields are listed although
    // the trigger list is empty, so the detail view goes by the schema here.
    twice.workflow.manual_input_schema = *json::RawValue::parse(
        R"({"properties":{"a":{"type":"string"},"a":{"type":"number","description":"x","description":"y"}},)"
        R"("required":["b"],"required":["a"]})");
    EXPECT_EQ(format_workflow_detail(twice), "Key          k\nName         Name\nDescription  -\nTriggers     \n"
                                             "\nMANUAL INPUT\n"
                                             "FIELD  TYPE    REQUIRED  DESCRIPTION\n"
                                             "a      number  yes       y\n");
    // The string equals a property name on purpose: `required` must be an array to mark a field,
    // so even `zeta` stays at `no`.
    schema["required"] = "zeta";
    EXPECT_EQ(format_workflow_detail({"k", summary("Name", {}, schema)}).find("yes"), std::string::npos);
}

TEST(WorkflowsOutput, JsonForms) {
    // The workflow's fields are written flat beside `key` and `paused`, not nested. Setting
    // `disabled` adds no key to the output, and an unset description comes out as an empty string.
    WorkflowListItem item{"k", true, summary("N", {"manual"}, nlohmann::json::object())};
    item.workflow.disabled = true;
    EXPECT_EQ(
        *json::serialize(item, json::Layout::Compact),
        R"({"key":"k","paused":true,"name":"N","description":"","triggerTypes":["manual"],"manualInputSchema":{}})");
    // An unset schema drops `manualInputSchema` altogether instead of writing null, while the
    // empty object above is kept as `{}`.
    EXPECT_EQ(*json::serialize(WorkflowDetailOutput{"k", summary("N", {})}, json::Layout::Compact),
              R"({"key":"k","name":"N","description":"","triggerTypes":[]})");
    EXPECT_EQ(*json::serialize(WorkflowPausedOutput{"k", false}, json::Layout::Compact),
              R"({"key":"k","paused":false})");
}

}  // namespace
}  // namespace vlx
