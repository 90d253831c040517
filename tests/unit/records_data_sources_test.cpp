// The records of the public API's data-source and database answers.
#include <gtest/gtest.h>

#include "records/data_sources.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;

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
    expect_messages<DatabaseAnswer>(cases);
}

}  // namespace
}  // namespace vlx
