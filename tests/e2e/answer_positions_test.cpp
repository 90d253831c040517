// The positions of the memory table's generated rows (answer_memory_rows.h): found in a record's
// declaration, and the good answer made to hold the bulk at each.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/answer_memory_rows.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "records/exec_stream.h"
#include "records/kelt/plans.h"

namespace vlx::test {
namespace {

// A record that holds records of its own type in a map kept as text.
struct Node {
    std::string name;
    json::RawMap<Node> children;
};
VLX_JSON_RECORD(Node);
VLX_JSON_RECORD(Node) {
    static const auto d =
        json::record<Node>("Node", json::field("name", &Node::name), json::field("children", &Node::children));
    return d;
}

const AnswerPosition& position_named(const std::vector<AnswerPosition>& positions, const std::string& name) {
    static const AnswerPosition none;
    const auto found =
        std::find_if(positions.begin(), positions.end(), [&](const AnswerPosition& p) { return p.name == name; });
    EXPECT_NE(found, positions.end()) << "no position " << name;
    return found == positions.end() ? none : *found;
}

TEST(AnswerPositions, EveryMemberListElementAndNestedMemberOfARecordIsAPosition) {
    const std::vector<AnswerPosition> positions = positions_of(json::ops<records::kelt::TablePlanResponse>());
    for (const char* name :
         {"TablePlanResponse.action", "TablePlanResponse.tableTitleChange",
          "TablePlanResponse.tableTitleChange.desired", "TablePlanResponse.changes", "TablePlanResponse.changes[]",
          "TablePlanResponse.changes[].current", "TablePlanResponse.uniqueConstraintChanges[].columns[]"})
        position_named(positions, name);
    // Each once, whatever the number of records of the same type along the way.
    std::vector<std::string> names;
    for (const AnswerPosition& p : positions) names.push_back(p.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_FALSE(refuses_array(*position_named(positions, "TablePlanResponse.changes[].current").type));
    EXPECT_TRUE(refuses_array(*position_named(positions, "TablePlanResponse.changes[].action").type));
}

TEST(AnswerPositions, AMapsValuesAreAPositionAndARecordWithinItselfIsWalkedOnce) {
    const std::vector<AnswerPosition> positions = positions_of(json::ops<Node>());
    std::vector<std::string> names;
    for (const AnswerPosition& p : positions) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Node.name", "Node.children", "Node.children{}"}));
    const AnswerPosition& value = position_named(positions, "Node.children{}");
    EXPECT_EQ(with_bulk_at(R"({"name":"a"})", value, "[1,2]"), R"({"name":"a","children":{"k":[1,2]}})");
    EXPECT_EQ(with_bulk_at(R"({"children":{"b":{"name":"b"},"c":{}}})", value, "[1,2]"),
              R"({"children":{"b":[1,2],"c":{}}})");
}

TEST(AnswerPositions, TheBulkTakesThePlaceOfTheValueOrGoesWhereTheGoodAnswerHasNone) {
    const std::vector<AnswerPosition> plan = positions_of(json::ops<records::kelt::TablePlanResponse>());
    const std::vector<AnswerPosition> line = positions_of(json::ops<ExecStreamLine>());
    struct Case {
        const std::vector<AnswerPosition>& positions;
        std::string position;
        std::string good;
        std::string answer;
    };
    const std::vector<Case> cases = {
        // In place of the value, the other members as they were.
        {plan, "TablePlanResponse.action", R"({"action":"none","destructive":false})",
         R"({"action":[1,2],"destructive":false})"},
        // Into the first element of a list.
        {plan, "TablePlanResponse.changes[].current", R"({"changes":[{"action":"a"},{"action":"b"}]})",
         R"({"changes":[{"action":"a","current":[1,2]},{"action":"b"}]})"},
        // A list without elements gets one of the members its record requires.
        {plan, "TablePlanResponse.changes[].desired", R"({"action":"none","changes":[]})",
         R"({"action":"none","changes":[{"action":"s","desired":[1,2]}]})"},
        // A missing record: its required members.
        {plan, "TablePlanResponse.tableTitleChange.current", R"({})",
         R"({"tableTitleChange":{"action":"s","current":[1,2],"desired":"s"}})"},
        // A variant of a tagged union: the good answer's own when it is that variant, else one made.
        {line, "ExecStreamLine(_tag=result).result", R"({"_tag":"result","result":{"ok":true}})",
         R"({"_tag":"result","result":[1,2]})"},
        {line, "ExecStreamLine(_tag=result).result", R"({"_tag":"log","event":{"data":"hi"}})",
         R"({"_tag":"result","result":[1,2]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position + " in " + c.good);
        EXPECT_EQ(with_bulk_at(c.good, position_named(c.positions, c.position), "[1,2]"), c.answer);
    }
}

}  // namespace
}  // namespace vlx::test
