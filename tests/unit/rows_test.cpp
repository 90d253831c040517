// What the rows query and the lookup of one row share: the error of a refused query and the text
// of a cell.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "commands/kelt/rows/rows.h"
#include "json_text.h"

namespace vlx {
namespace {

using nlohmann::json;

TEST(KeltRowsErrors, RejectionListsDiagnostics) {
    // Each path becomes keys joined by dots, with an index in brackets after its key: filter,
    // children with index 0 and value give filter.children[0].value. An empty path has nothing to
    // print, so the word "diagnostic" takes its place.
    auto r = test::read<kelt::QueryRejected>(R"({"status":"error","code":"query_invalid","message":"Invalid query",
        "diagnostics":[{"code":"unknown_column","message":"no such column",
                        "path":[{"key":"filter"},{"key":"children","index":0},{"key":"value"}]},
                       {"code":"bad","message":"pathless","path":[]}],
        "requestId":"req-1"})");
    CliError e = kelt::rows::query_rejected_error(r);
    EXPECT_EQ(e.message(),
              "Invalid query\n  code: query_invalid\n  filter.children[0].value: unknown_column: no such column\n"
              "  diagnostic: bad: pathless\n  request ID: req-1");
    EXPECT_EQ(e.hint(), std::string(kelt::rows::QUERY_INVALID_HINT));
    EXPECT_EQ(e.exit_code(), 5);
}

// Tabs and line breaks become spaces, which keeps a cell on one line. Strings lose their quotes,
// other values print as compact JSON, and both a JSON null and a missing cell give empty text.
TEST(KeltRowsCells, CellText) {
    const vlx::json::RawValue text(json("a\tb\nc")), number(json(1.5)), object(json{{"k", true}}), null(json(nullptr));
    EXPECT_EQ(kelt::rows::cell_text(&text), "a b c");
    EXPECT_EQ(kelt::rows::cell_text(&number), "1.5");
    EXPECT_EQ(kelt::rows::cell_text(&object), R"({"k":true})");
    EXPECT_EQ(kelt::rows::cell_text(&null), "");
    EXPECT_EQ(kelt::rows::cell_text(nullptr), "");
}

}  // namespace
}  // namespace vlx
