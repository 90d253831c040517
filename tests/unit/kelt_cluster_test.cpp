// The Kelt cluster records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/cluster.h"
#include "support/record_cases.h"

namespace vlx::records::kelt {
namespace {

using test::expect_value_cases;
using test::RecordCase;

// Checks how the cluster status and size records read from object and array forms, and what they
// write back. Each row pairs an input with the rewritten JSON or with an error text, and
// expect_value_cases runs the table for the named record type. Rows that carry one bad member rely
// on value errors being raised before the check for missing fields.
TEST(KeltCluster, StatusAndSizes) {
    // A status may be a plain name or a map with that name as its single key and null as its
    // value; both are written as the plain name. Names are case sensitive, so READY is refused. A
    // null provider is left out of the output. The six-element array stops at index 6,
    // readRoleReady, which has no default, whereas provider, size and jobId accept null.
    const RecordCase statuses[] = {
        {R"({"spaceId":"s","status":{"ready":null},"availableSizes":[],"readRoleReady":false,"provider":null})",
         R"({"spaceId":"s","status":"ready","availableSizes":[],"readRoleReady":false})"},
        {R"(["s","provisioning","aws","small",["small","large"],"j",true])",
         R"({"spaceId":"s","status":"provisioning","provider":"aws","size":"small","availableSizes":["small","large"],"jobId":"j","readRoleReady":true})"},
        {R"({"spaceId":"s","status":"READY"})",
         "error: unknown variant `READY`, expected one of `not_provisioned`, `provisioning`, `ready`, `failed`"},
        {R"({"spaceId":"s","status":{}})", "error: invalid value: map, expected map with a single key"},
        {R"({"spaceId":"s","status":{"ready":1}})", "error: invalid type: integer `1`, expected unit"},
        {R"({"spaceId":"s","status":3})", "error: invalid type: integer `3`, expected string or map"},
        {R"({"spaceId":"s","status":null})", "error: invalid type: null, expected string or map"},
        {R"({"spaceId":null})", "error: invalid type: null, expected a string"},
        {R"({"spaceId":"s","status":"ready","readRoleReady":true})", "error: missing field `availableSizes`"},
        {R"({"readRoleReady":true})", "error: missing field `spaceId`"},
        {R"({"availableSizes":[1]})", "error: invalid type: integer `1`, expected a string"},
        {R"(["s","ready",null,null,[],null])",
         "error: invalid length 6, expected struct ClusterStatus with 7 elements"},
    };
    expect_value_cases<ClusterStatus>(statuses);

    // The numbers are strict unsigned integers: 8.0 is refused although it is whole, and so are -1
    // and the string "8". The unknown price member is read past and not written. Array tiers
    // follow the written order, so in ["m",false,1,2,3] the missing sixth element is maxStorageGb.
    const RecordCase sizes[] = {
        {R"({"sizes":[{"name":"small","default":true,"vcpu":2,"memoryGb":8,"minStorageGb":10,"maxStorageGb":100,"price":1}]})",
         R"({"sizes":[{"name":"small","default":true,"vcpu":2,"memoryGb":8,"minStorageGb":10,"maxStorageGb":100}]})"},
        {R"({"sizes":[["m",false,1,2,3,4]]})",
         R"({"sizes":[{"name":"m","default":false,"vcpu":1,"memoryGb":2,"minStorageGb":3,"maxStorageGb":4}]})"},
        {R"({"sizes":[["m",false,1,2,3]]})",
         "error: invalid length 5, expected struct ClusterSizeTier with 6 elements"},
        {R"({"sizes":[{"memoryGb":8.0}]})", "error: invalid type: floating point `8.0`, expected u64"},
        {R"({"sizes":[{"memoryGb":-1}]})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"sizes":[{"memoryGb":"8"}]})", "error: invalid type: string \"8\", expected u64"},
        {R"({"sizes":null})", "error: invalid type: null, expected a sequence"},
        {"[]", "error: invalid length 0, expected struct ClusterSizesResponse with 1 element"},
    };
    expect_value_cases<ClusterSizesResponse>(sizes);
}

}  // namespace
}  // namespace vlx::records::kelt
