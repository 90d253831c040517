// The data source bindings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/bindings.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_messages;
using test::RecordCase;

// Reads JSON texts as a list of data source bindings and compares either the JSON written back or
// the error message. A binding can come as an object or as an array of its fields in order, and
// both forms are written back as objects.
TEST(DataSourceBinding, RefusesUnknownKeys) {
    // A null map is left out when written. The array form still has to spell it out: two elements
    // are refused where three are expected. A key repeated inside the map keeps its last value, so
    // b becomes 3, and the keys come out sorted, but a repeated field of the binding itself is an
    // error.
    const RecordCase cases[] = {
        {"[]", "[]"},
        {R"([{"key":"k","data_source_id":"d"}])", R"([{"key":"k","data_source_id":"d"}])"},
        {R"([{"key":"k","data_source_id":"d","property_ids_by_key":null}])", R"([{"key":"k","data_source_id":"d"}])"},
        {R"([["k","d",null],["k","e",{"b":"2","a":"1","b":"3"}]])",
         R"([{"key":"k","data_source_id":"d"},{"key":"k","data_source_id":"e","property_ids_by_key":{"a":"1","b":"3"}}])"},
        {R"([{"key":"k","data_source_id":"d","note":1}])",
         "error: unknown field `note`, expected one of `key`, `data_source_id`, `property_ids_by_key`"},
        {R"([{"key":"k","dataSourceId":"d"}])",
         "error: unknown field `dataSourceId`, expected one of `key`, `data_source_id`, `property_ids_by_key`"},
        {R"([["k","d"]])", "error: invalid length 2, expected struct DataSourceBinding with 3 elements"},
        {R"([{"data_source_id":"d"}])", "error: missing field `key`"},
        {R"([{"key":"k"}])", "error: missing field `data_source_id`"},
        {R"([{"key":"k","key":"k"}])", "error: duplicate field `key`"},
        {R"([{"key":1,"data_source_id":"d"}])", "error: invalid type: integer `1`, expected a string"},
        {R"([{"key":"k","data_source_id":"d","property_ids_by_key":"x"}])",
         "error: invalid type: string \"x\", expected a map"},
        {R"([{"key":"k","data_source_id":"d","property_ids_by_key":{"a":1}}])",
         "error: invalid type: integer `1`, expected a string"},
        {R"({"key":"k","data_source_id":"d"})", "error: invalid type: map, expected a sequence"},
    };
    expect_messages<std::vector<DataSourceBinding>>(cases);
}

}  // namespace
}  // namespace vlx
