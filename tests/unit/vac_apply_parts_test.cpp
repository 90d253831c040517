// The pure parts of an as-code apply: task status answers, the workspace
// binding of intents and states, and the texts of the success line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/vellix_as_code/apply.h"
#include "commands/vellix_as_code/binding.h"
#include "commands/vellix_as_code/task_status.h"
#include "json/json.h"

namespace vlx {
using namespace vellix_as_code;
namespace {

// Takes the value without checking for failure, so the texts in the tables below have to be valid
// JSON.
nlohmann::json parse(std::string_view text) { return json::parse_value(text).value(); }

// The three possible outcomes of a poll are flattened into one string, which keeps every row to an
// answer and a text.
struct StatusCase {
    std::string answer;
    std::string expected;  // "pending", "pending <wait>", "ok <pointers> <counts>", or the error message
};

TEST(VacTaskStatus, InterpretsEveryAnswer) {
    // A failed task reports code and message joined by a colon, leaving out one that is not
    // usable: a message of 7 leaves just C. With neither usable, the whole error value is printed
    // as JSON, hence the quotes around boom and the null for an absent error. A success may carry
    // ready-made pointers, which win even when resourceIdToPointerMappings is 5, or the two
    // mapping objects, which are merged. An ID found in both mappings is malformed, and so is a
    // negative or fractional count.
    const std::vector<StatusCase> cases = {
        {R"({"status":5})", "Vellix-as-Code task t1 returned a response without a status"},
        {R"({})", "Vellix-as-Code task t1 returned a response without a status"},
        {R"({"status":"paused"})", "Vellix-as-Code task t1 returned unknown status: paused"},
        {R"({"status":"retrying"})", "pending"},
        {R"({"status":"running","poll_after_seconds":3})", "pending 3"},
        {R"({"status":"queued","poll_after_seconds":"2"})", "pending"},
        {R"({"status":"failed","error":{"code":"C","message":"M"}})", "Vellix-as-Code task t1 failed: C: M"},
        {R"({"status":"failed","error":{"message":"M"}})", "Vellix-as-Code task t1 failed: M"},
        {R"({"status":"failed","error":{"code":"","x":1}})", R"(Vellix-as-Code task t1 failed: {"code":"","x":1})"},
        {R"({"status":"failed","error":"boom"})", R"(Vellix-as-Code task t1 failed: "boom")"},
        {R"({"status":"failed"})", "Vellix-as-Code task t1 failed: null"},
        {R"({"status":"succeeded"})", "Vellix-as-Code task t1 succeeded with a malformed result"},
        // A map that is there but null is malformed, as a map of another type is.
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":null,
             "resourceIdToPropertyIdMappings":{"P1":"X"},"createdRecordCounts":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToPointerMappings":null,
             "resourceIdToPropertyIdMappings":{"P1":"X"},"createdRecordCounts":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"failed","error":{"code":"C","message":7}})", "Vellix-as-Code task t1 failed: C"},
        {R"({"status":"succeeded","result":{"object":"other","resourceIdToResourcePointers":{},"createdRecordCounts":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{},"createdRecordCounts":{"page":-1}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{},"createdRecordCounts":{"page":1.5}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{"r":{"id":"x"}},"createdRecordCounts":{}},"x":1})",
         R"(ok {"r":{"id":"x"}} {})"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","resourceIdToResourcePointers":{},
             "resourceIdToPointerMappings":5,"createdRecordCounts":{"page":2,"database":1}}})",
         R"(ok {} {"database":1,"page":2})"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPointerMappings":{"R1":{"table":"T","id":"B","spaceId":"S"}},
             "resourceIdToPropertyIdMappings":{"P1":"X"}}})",
         R"(ok {"P1":{"id":"X","spaceId":"ws","type":"collection_property"},"R1":{"id":"B","spaceId":"S","type":"T"}} {})"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPointerMappings":{"R1":{"table":"","id":"B","spaceId":"S"}}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPropertyIdMappings":{"P1":3}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
        {R"({"status":"succeeded","result":{"object":"infra_as_code_result","createdRecordCounts":{},
             "resourceIdToPointerMappings":{"R1":{"table":"T","id":"B","spaceId":"S"}},
             "resourceIdToPropertyIdMappings":{"R1":"X"}}})",
         "Vellix-as-Code task t1 succeeded with a malformed result"},
    };
    for (const StatusCase& c : cases) {
        // The second argument supplies the spaceId of pointers built from property mappings, since
        // those give just an ID: P1 mapped to X becomes a collection_property in ws.
        auto poll = interpret_task_status("t1", "ws", parse(c.answer));
        std::string got;
        if (!poll) {
            got = poll.error().message();
            // Every failure in the table, whether a failed task or a malformed answer, has to be
            // an Api error with exit code 5 and no status attached.
            EXPECT_EQ(poll.error().kind(), CliError::Kind::Api) << c.answer;
            EXPECT_FALSE(poll.error().status().has_value());
            EXPECT_EQ(poll.error().exit_code(), 5);
        } else if (auto* pending = std::get_if<vellix_as_code::TaskPending>(&*poll)) {
            // The wait is optional even on a pending answer: a poll_after_seconds of "2" is a
            // string, so it is ignored and the text is plain "pending".
            got = pending->wait_seconds ? "pending " + json::write_value(*pending->wait_seconds, json::Layout::Compact)
                                        : "pending";
            // A whole number of seconds held as a double may be written as 3.0; cutting the suffix
            // lets the table say "pending 3".
            if (got.ends_with(".0")) got.resize(got.size() - 2);
        } else {
            const auto& result = std::get<vellix_as_code::RunResult>(*poll);
            // Starts as an object because a default-constructed json value is null, and an empty
            // map would then print as null instead of {}. Objects keep their keys sorted, so
            // database comes before page whatever the order in the answer.
            nlohmann::json pointers = nlohmann::json::object();
            for (const auto& [k, v] : result.resource_pointers) pointers[k] = v;
            nlohmann::json counts = nlohmann::json::object();
            for (const auto& [k, v] : result.created_record_counts) counts[k] = v;
            got = "ok " + json::write_value(pointers, json::Layout::Compact) + " " +
                  json::write_value(counts, json::Layout::Compact);
        }
        EXPECT_EQ(got, c.expected) << c.answer;
    }
}

// The wait stays between 0 and 300 seconds, and an answer that names none gets 1 second.
TEST(VacTaskStatus, ClampsTheWait) {
    EXPECT_EQ(poll_wait_seconds(std::nullopt), 1.0);
    EXPECT_EQ(poll_wait_seconds(0.0), 0.0);
    EXPECT_EQ(poll_wait_seconds(-3.0), 0.0);
    EXPECT_EQ(poll_wait_seconds(2.5), 2.5);
    EXPECT_EQ(poll_wait_seconds(1e300), 300.0);
    EXPECT_EQ(poll_wait_seconds(std::numeric_limits<double>::infinity()), 300.0);
    // NaN compares false with both limits, so an ordinary clamp would pass it through; it has to
    // end up at the upper limit.
    EXPECT_EQ(poll_wait_seconds(std::numeric_limits<double>::quiet_NaN()), 300.0);
}

// The label is printed when a row fails, since the intents alone don't tell which rule the row is
// about.
struct AnchorCase {
    std::string label;
    std::string intents;
    std::string expected;  // the anchor resource ID, or the error message
};

TEST(VacBinding, FindsTheWorkspaceAnchor) {
    // Distinct IDs are what count, so one space declared twice is still a single anchor. A parent
    // is a candidate for pages and databases when no intent declares it: in the nested export a is
    // declared, which leaves P1, and D is declared through the database's dataSources, which
    // leaves P. An empty parent ID counts as a second parent for teamspaces but is passed over for
    // pages. Conflicting parents are listed in sorted order, so P2 then P1 reads "P1, P2".
    const std::vector<AnchorCase> cases = {
        {"one space wins over teamspaces",
         R"([{"type":"space","resourceId":"S"},{"type":"teamspace","parent":{"type":"resourceId","resourceId":"A"}},
             {"type":"teamspace","parent":{"type":"resourceId","resourceId":"B"}}])",
         "S"},
        {"two spaces", R"([{"type":"space","resourceId":"S1"},{"type":"space","resourceId":"S2"}])",
         "The script declares multiple spaces. Keep one workspace anchor in the script."},
        {"same space twice", R"([{"type":"space","resourceId":"S"},{"type":"space","resourceId":"S"}])", "S"},
        {"teamspace parent", R"([{"type":"teamspace","parent":{"type":"resourceId","resourceId":"T"}}])", "T"},
        {"teamspace parents",
         R"([{"type":"teamspace","parent":{"type":"resourceId","resourceId":"A"}},
             {"type":"teamspace","parent":{"type":"resourceId","resourceId":""}}])",
         "The script declares teamspaces with multiple parent resourceIds. Keep one workspace anchor in the script."},
        {"two undeclared parents",
         R"([{"type":"page","resourceId":"a","parent":{"type":"resourceId","resourceId":"P2"}},
             {"type":"page","resourceId":"b","parent":{"type":"resourceId","resourceId":"P1"}}])",
         "Cannot determine the workspace: exported pages and databases have multiple undeclared parents: P1, P2."},
        {"nested export",
         R"([{"type":"page","resourceId":"a","parent":{"type":"resourceId","resourceId":"P1"}},
             {"type":"page","resourceId":"b","parent":{"type":"resourceId","resourceId":"a"}}])",
         "P1"},
        {"data source declared",
         R"([{"type":"database","resourceId":"db","parent":{"type":"resourceId","resourceId":"P"},"dataSources":[{"resourceId":"D"}]},
             {"type":"page","resourceId":"row","parent":{"type":"resourceId","resourceId":"D"}}])",
         "P"},
        {"no candidate",
         R"([{"type":"page","resourceId":"a","parent":{"type":"page_id","resourceId":"X"}},
             {"type":"page","resourceId":"b","parent":{"type":"resourceId","resourceId":""}}, 5])",
         "No workspace anchor found in the intents."},
    };
    for (const AnchorCase& c : cases) {
        // No earlier state is passed, so whatever the result contains was put there by the
        // anchoring itself.
        auto anchored = anchor_workspace(std::nullopt, "ws1", parse(c.intents));
        if (!anchored) {
            EXPECT_EQ(anchored.error().message(), c.expected) << c.label;
            continue;
        }
        // Guards the dereference of begin() below, and shows that anchoring adds the anchor and no
        // entry for other intents.
        ASSERT_EQ(anchored->resource_id_to_resource_pointers.size(), 1u) << c.label;
        const auto& [id, pointer] = *anchored->resource_id_to_resource_pointers.begin();
        EXPECT_EQ(id, c.expected) << c.label;
        // A workspace is its own space, so id and spaceId are both the current workspace ID.
        EXPECT_EQ(pointer, parse(R"({"type":"space","id":"ws1","spaceId":"ws1"})")) << c.label;
    }

    // A rerun keeps the anchor's stored pointer.
    RawState state;
    // A plain string can't be mistaken for a freshly built pointer object, so an overwrite would
    // show in the last check.
    state.resource_id_to_resource_pointers["S"] = "kept";
    auto rerun = anchor_workspace(state, "ws1", parse(R"([{"type":"space","resourceId":"S"}])"));
    ASSERT_TRUE(rerun);
    EXPECT_EQ(rerun->resource_id_to_resource_pointers["S"], "kept");
}

// Two things tie a state to a workspace: the ID in its meta and the spaceId of its pointers of
// type space. A page pointer from another space is no reason to refuse.
TEST(VacBinding, RefusesStatesOfOtherWorkspaces) {
    RawState state;
    state.meta = StateMeta{"ws1", 1, std::nullopt, {}};
    state.resource_id_to_resource_pointers["pg"] = parse(R"({"type":"page","id":"p","spaceId":"other"})");
    EXPECT_TRUE(check_state_workspace(state, "ws1"));
    // The same state passes for ws1 and fails for ws2, so the meta alone decides here.
    auto other_meta = check_state_workspace(state, "ws2");
    ASSERT_FALSE(other_meta);
    EXPECT_EQ(other_meta.error().message(),
              "The state file was written for workspace 'ws1', but the current workspace is 'ws2'.");

    // The id matches the current workspace and the spaceId does not, which proves that spaceId is
    // the field compared. The meta still says ws1, so the refusal comes from the pointer.
    state.resource_id_to_resource_pointers["sp"] = parse(R"({"type":"space","id":"ws1","spaceId":"wsX"})");
    auto mapped = check_state_workspace(state, "ws1");
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().message(),
              "The state file maps resourceId 'sp' to workspace 'wsX', but the current workspace is 'ws1'.");

    // Without meta there is no recorded workspace to compare, and a state with no space pointer is
    // then accepted.
    RawState no_meta;
    no_meta.resource_id_to_resource_pointers["pg"] = parse(R"({"type":"page","id":"p","spaceId":"other"})");
    EXPECT_TRUE(check_state_workspace(no_meta, "ws1"));
}

TEST(VacApply, SummaryTexts) {
    EXPECT_EQ(created_counts_summary({}), "no new records");
    // Counts are listed by record name, not by size or in the order given, and names are not made
    // plural.
    EXPECT_EQ(created_counts_summary({{"page", 5}, {"database", 2}}), "2 database, 5 page");
    // The path does not exist, so it comes back as written, with the parent step left in place.
    EXPECT_EQ(script_display_path("/no/such/dir/../x.json"), "/no/such/dir/../x.json");
    RawState state;
    state.resource_id_to_resource_pointers["a"] = 1;
    // The counts come from the argument and describe one run, while the pointers come from the
    // whole state. The meta has no place in this output.
    EXPECT_EQ(json::write_value(run_result_json(state, {{"page", 1}}, "/s.json"), json::Layout::Compact),
              R"({"createdRecordCounts":{"page":1},"resourceIdToResourcePointers":{"a":1},"stateFile":"/s.json"})");
}

}  // namespace
}  // namespace vlx
