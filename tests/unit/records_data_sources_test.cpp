// The records of the public API's data-source and database answers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records/data_sources.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::without_position;

// Reads `input` as a DatabaseAnswer and writes back its data sources as each one reads: the list
// keeps the text that came, and its elements are decoded one at a time.
std::string data_sources_read(std::string_view input) {
    auto read = json::deserialize<DatabaseAnswer>(input);
    if (!read) return without_position("error: " + read.error().message());
    std::vector<DatabaseDataSource> sources;
    for (std::size_t i = 0; i < read->data_sources.size(); ++i) {
        auto source = read->data_sources.at(i);
        if (!source) return "decode error: " + source.error().message();
        sources.push_back(*source);
    }
    auto written = json::serialize(sources);
    return written ? R"({"data_sources":)" + *written + "}" : "write error: " + written.error().message();
}

TEST(DataSourceRecords, ADatabaseAnswerListsItsDataSourcesAndChecksTheirIds) {
    const test::RecordCase cases[] = {
        // Members missing or of another type read as empty; other keys are ignored.
        {R"({"object":"database","data_sources":[{"id":5,"name":"N"},{"id":"a","x":1},{"id":"b","name":"B"}]})",
         R"({"data_sources":[{"id":"","name":"N"},{"id":"a","name":""},{"id":"b","name":"B"}]})"},
        {R"({"data_sources":null})", R"({"data_sources":[]})"},
        {R"({"data_sources":{"id":"a"}})", R"({"data_sources":[]})"},
        {"{}", R"({"data_sources":[]})"},
        // An ID that would drive a terminal fails the answer; a dot segment is printed as it is
        // (the resolution refuses it where it would go into a path).
        {R"({"data_sources":[{"id":".."}]})", R"({"data_sources":[{"id":"..","name":""}]})"},
        {R"({"data_sources":[{"id":"a\u001b[2J"}]})",
         "error: invalid value: string \"a\\u001b[2J\", expected an ID without control characters"},
        // An element that is no object at all.
        {R"({"data_sources":["junk"]})", "error: invalid type: string \"junk\", expected struct DatabaseDataSource"},
    };
    for (const auto& c : cases) EXPECT_EQ(data_sources_read(c.input), c.expected) << "input: " << c.input;
}

}  // namespace
}  // namespace vlx
