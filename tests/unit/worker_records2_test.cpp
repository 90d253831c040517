// Tool functions, availability, OAuth, the template catalogue and the
// custom-block bindings: each record's own rules.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/tools.h"
#include "records/availability.h"
#include "records/bindings.h"
#include "records/templates.h"
#include "records/oauth.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::expect_cases;
using test::expect_messages;
using test::RecordCase;

TEST(ToolRecords, ListFunctions) {
    // Each case pairs an input with the text written back, or with the error it must give. The
    // unknown key "extra" is dropped and the keys come out in the record's order, whatever the
    // input order. A null list is an error, not an empty list.
    const RecordCase cases[] = {
        {R"({"functions":[{"mutating":true,"description":"d","functionName":"f","extra":[1]}]})",
         R"({"functions":[{"functionName":"f","description":"d","mutating":true}]})"},
        {R"({"functions":[]})", R"({"functions":[]})"},
        {R"({"functions":null})", "error: invalid type: null, expected a sequence"},
        {R"({"functions":[{"functionName":"f","description":"d"}]})", "error: missing field `mutating`"},
        {R"({"functions":[{"functionName":"f","description":"d","mutating":null}]})",
         "error: invalid type: null, expected a boolean"},
    };
    expect_messages<ListFunctionsResponse>(cases);
}

TEST(ToolRecords, DescribedFunctionIsInKeyOrder) {
    // The array form follows the same alphabetical order as the written keys: description,
    // documentation, functionName, mutating, signature, signatureDocumentation. The last may be
    // missing as a key and is then written as null, but an array needs all six elements. In the
    // last case the repeated key is reported before the missing required ones, since it is met
    // while reading.
    const RecordCase cases[] = {
        {R"({"function":{"functionName":"f","mutating":false,"signature":"","documentation":"","description":"d"}})",
         R"({"function":{"description":"d","documentation":"","functionName":"f","mutating":false,"signature":"",)"
         R"("signatureDocumentation":null}})"},
        {R"({"function":["d","doc","f",true,"sig","sd"]})",
         R"({"function":{"description":"d","documentation":"doc","functionName":"f","mutating":true,)"
         R"("signature":"sig","signatureDocumentation":"sd"}})"},
        {R"({"function":["d","doc","f",true,"sig"]})",
         "error: invalid length 5, expected struct DescribedFunction with 6 elements"},
        {R"({"functionName":"f","mutating":false,"signature":"","documentation":"","description":"d"})",
         "error: missing field `function`"},
        {R"({"function":{"signatureDocumentation":null,"signatureDocumentation":"x"}})",
         "error: duplicate field `signatureDocumentation`"},
    };
    expect_messages<DescribeFunctionResponse>(cases);
}

TEST(ToolRecords, CallFunction) {
    // A null result is a result and is written back as null; only a missing key is an error.
    // Objects inside the result come out with sorted keys, so "b" before "a" is turned round.
    const RecordCase cases[] = {
        {R"({"result":null})", R"({"result":null})"},
        {R"({"result":{"b":[],"a":1}})", R"({"result":{"a":1,"b":[]}})"},
        {"{}", "error: missing field `result`"},
    };
    expect_messages<CallFunctionResponse>(cases);

    // With no arguments the key is still written, as an empty object.
    CallFunctionRequest call{"search", {}};
    EXPECT_EQ(json::serialize(call).value(), R"({"functionName":"search","functionArgs":{}})");
    auto args = json::parse_value(R"({"b":1,"a":{"d":2,"c":3}})").value();
    // The arguments go in one by one, "b" first, and are written sorted at both levels. The two
    // outer keys keep the record's order, with functionName ahead of functionArgs.
    for (auto& [k, v] : args.items()) call.function_args[k] = v;
    EXPECT_EQ(json::serialize(call).value(),
              R"({"functionName":"search","functionArgs":{"a":{"c":3,"d":2},"b":1}})");
    EXPECT_EQ(json::serialize(DescribeFunctionRequest{"search"}).value(), R"({"functionName":"search"})");
}

TEST(WorkersAvailability, ValueSets) {
    // An enum value may be a plain string or an object with the name as its one key and null as
    // its value, as in {"paused_by_owner":null}. The two availability sets differ: "not_eligible"
    // belongs to workers only and "not_enabled" to custom blocks only, so one type cannot stand in
    // for the other. Names are case-sensitive. A null or a number in place of an enum gives
    // "expected value", while a null boolean gets an error that names the type.
    const RecordCase cases[] = {
        {R"({"customBlocksAvailability":"not_enabled","canCreateWorker":true,"workersAvailability":"enabled",)"
         R"("membershipType":"owner","x":{}})",
         R"({"membershipType":"owner","workersAvailability":"enabled","canCreateWorker":true,)"
         R"("customBlocksAvailability":"not_enabled"})"},
        {R"(["member",{"paused_by_owner":null},false,"paused_by_vellix"])",
         R"({"membershipType":"member","workersAvailability":"paused_by_owner","canCreateWorker":false,)"
         R"("customBlocksAvailability":"paused_by_vellix"})"},
        {R"(["member","enabled",false])",
         "error: invalid length 3, expected struct WorkersAvailabilityResponse with 4 elements"},
        {"{}", "error: missing field `membershipType`"},
        {R"(["Owner","enabled",true,"enabled"])",
         "error: unknown variant `Owner`, expected one of `none`, `page_guest`, `restricted_member`, `member`, "
         "`membership_admin`, `owner`"},
        {R"(["owner","not_enabled",true,"enabled"])",
         "error: unknown variant `not_enabled`, expected one of `enabled`, `not_eligible`, `paused_by_owner`, "
         "`paused_by_vellix`"},
        {R"(["owner","enabled",true,"not_eligible"])",
         "error: unknown variant `not_eligible`, expected one of `enabled`, `not_enabled`, `paused_by_vellix`"},
        {R"([null,"enabled",true,"enabled"])", "error: expected value"},
        {R"([5,"enabled",true,"enabled"])", "error: expected value"},
        {R"(["owner","enabled",null,"enabled"])", "error: invalid type: null, expected a boolean"},
        {R"({"membershipType":"owner","workersAvailability":"enabled","customBlocksAvailability":"enabled"})",
         "error: missing field `canCreateWorker`"},
    };
    expect_messages<WorkersAvailabilityResponse>(cases);
    // These names must equal the strings accepted by the reader above.
    EXPECT_EQ(json::name_of(MembershipType::RestrictedMember), "restricted_member");
    EXPECT_EQ(json::name_of(WorkersAvailability::PausedByVellix), "paused_by_vellix");
    EXPECT_EQ(json::name_of(CustomBlocksAvailability::NotEnabled), "not_enabled");
}

TEST(OauthRecords, StartOmitsAnAbsentRedirect) {
    const RecordCase cases[] = {
        {R"({"state":"s","authorizationUrl":"https://a"})", R"({"authorizationUrl":"https://a","state":"s"})"},
        {R"({"authorizationUrl":"https://a","redirectUri":null,"state":"s"})",
         R"({"authorizationUrl":"https://a","state":"s"})"},
        {R"(["https://a","https://r","s"])", R"({"authorizationUrl":"https://a","redirectUri":"https://r","state":"s"})"},
        {R"(["https://a"])", "error: invalid length 2, expected struct StartOauthResponse with 3 elements"},
        {R"(["https://a",null])", "error: invalid length 2, expected struct StartOauthResponse with 3 elements"},
        {"[]", "error: invalid length 0, expected struct StartOauthResponse with 3 elements"},
        {R"({"authorizationUrl":"https://a"})", "error: missing field `state`"},
        {"{}", "error: missing field `authorizationUrl`"},
    };
    expect_messages<StartOauthResponse>(cases);
}

TEST(OauthRecords, TokenWritesAnAbsentExpiryAsNull) {
    // Unlike redirectUri above, a missing expiry is written as null, so the key is present in the
    // output either way. The array form still needs both elements: ["t"] fails with length 1,
    // though the object with the token alone is accepted.
    const RecordCase cases[] = {
        {R"({"accessToken":"t"})", R"({"accessToken":"t","expiresAt":null})"},
        {R"(["t","2030-01-01"])", R"({"accessToken":"t","expiresAt":"2030-01-01"})"},
        {R"(["t"])", "error: invalid length 1, expected struct GetOauthTokenResponse with 2 elements"},
        {R"({"accessToken":null})", "error: invalid type: null, expected a string"},
        {R"({"accessToken":"t","accessToken":"u"})", "error: duplicate field `accessToken`"},
    };
    expect_messages<GetOauthTokenResponse>(cases);

    // The only key is required, and unknown keys such as "more" are dropped.
    const RecordCase redirect[] = {
        {R"({"redirectUri":"https://r","more":1})", R"({"redirectUri":"https://r"})"},
        {"{}", "error: missing field `redirectUri`"},
    };
    expect_messages<GetOauthRedirectUriResponse>(redirect);
    // An empty capability key is sent as an empty string; it is not treated as absent.
    EXPECT_EQ(json::serialize(OauthCapabilityRequest{"w", ""}).value(), R"({"workerId":"w","oauthCapabilityKey":""})");
}

TEST(CookbookCatalog, ReaderChecksKindsOnly) {
    // The reader accepts any string as kind or status, such as "k", and does not object to two
    // recipes with the same ID. Version 2 passes as well, so rules about known values have to be
    // applied after reading. The version must be written as an unsigned integer: 1.0 is refused as
    // a floating point number even though its value is whole. Objects and arrays may be mixed
    // within one recipe list.
    const RecordCase cases[] = {
        {R"({"version":1,"recipes":[]})", R"({"version":1,"recipes":[]})"},
        {R"({"version":2,"recipes":[{"id":"a","path":"p","kind":"custom-block","status":"draft","about":"x"},)"
         R"(["a","q","worker-sync","ready"]]})",
         R"({"version":2,"recipes":[{"id":"a","path":"p","kind":"custom-block","status":"draft"},)"
         R"({"id":"a","path":"q","kind":"worker-sync","status":"ready"}]})"},
        {"[1,[]]", R"({"version":1,"recipes":[]})"},
        {"[1]", "error: invalid length 1, expected struct CookbookCatalog with 2 elements"},
        {R"({"version":-1,"recipes":[]})", "error: invalid value: integer `-1`, expected u64"},
        {R"({"version":1.0,"recipes":[]})", "error: invalid type: floating point `1.0`, expected u64"},
        {"{}", "error: missing field `version`"},
        {R"({"version":1,"recipes":[{"id":"a","kind":"k","status":"ready"}]})", "error: missing field `path`"},
        {R"({"version":1,"recipes":[{"id":"a","path":"p","kind":"k","status":null}]})",
         "error: invalid type: null, expected a string"},
    };
    expect_messages<CookbookCatalog>(cases);
}

TEST(DataSourceBinding, RefusesUnknownKeys) {
    // Here an unknown key is an error, where the other records in these tests drop it; a misspelt
    // "dataSourceId" is therefore reported by name. Repeats are treated by level: a record key
    // given twice is an error, a repeated key inside property_ids_by_key takes the last value ("b"
    // ends as "3"), and two bindings with the same key "k" are both kept. A null map is left out
    // on writing, but the array form must still give it a place, so ["k","d"] fails with length 2.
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
