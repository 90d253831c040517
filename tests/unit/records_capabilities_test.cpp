// Special rules of the capability records and the deploy summary's webhook entries.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/capabilities.h"
#include "records/workflows.h"
#include "support/record_cases.h"

namespace vlx {
namespace {

using test::body;
using test::expect_cases;
using test::expect_round_trip;

// Expected errors here include the position, so changing the input text of a refused case also
// means recounting its column.
TEST(CapabilityRecords, CapabilityPresenceAndForms) {
    // The tag is free text, so Custom-Kind passes. Null counts as absent for state, workflowData
    // and config, but not for webhookUrls, which must be a list. An empty state stays distinct
    // from an absent one and is written as an object with a null uniqueWebhookIds. Keys inside
    // config come out sorted, so b, a becomes a, b. The duplicate key is reported at column 30,
    // right after the second "key" and before its value is read.
    expect_cases<Capability>({
        // Absent state is written as null; absent workflowData/config and empty webhookUrls are left out.
        {R"({"_tag":"sync","key":"k"})", R"({"_tag":"sync","key":"k","state":null})"},
        {R"({"_tag":"Custom-Kind","key":"k","state":null,"workflowData":null,"config":null,"webhookUrls":[]})",
         R"({"_tag":"Custom-Kind","key":"k","state":null})"},
        {R"({"_tag":"sync","key":"k","config":{"b":1,"a":{}}})",
         R"({"_tag":"sync","key":"k","state":null,"config":{"a":{},"b":1}})"},
        {R"({"_tag":"webhook","key":"k","webhookUrls":["u1","u2"]})",
         R"({"_tag":"webhook","key":"k","state":null,"webhookUrls":["u1","u2"]})"},
        {R"({"_tag":"webhook","key":"k","webhookUrls":null})",
         "error: invalid type: null, expected a sequence at line 1 column 46"},
        {R"({"_tag":"sync"})", "error: missing field `key` at line 1 column 15"},
        {R"({"key":"k"})", "error: missing field `_tag` at line 1 column 11"},
        {R"({"_tag":"sync","key":"k","key":"k"})", "error: duplicate field `key` at line 1 column 30"},
        // The state's two fields may both be missing, in either form.
        {R"({"_tag":"sync","key":"k","state":{}})", R"({"_tag":"sync","key":"k","state":{"uniqueWebhookIds":null}})"},
        {R"({"_tag":"sync","key":"k","state":[]})", R"({"_tag":"sync","key":"k","state":{"uniqueWebhookIds":null}})"},
        {R"({"_tag":"sync","key":"k","state":{"definitionId":"d","uniqueWebhookIds":["a"]}})",
         R"({"_tag":"sync","key":"k","state":{"uniqueWebhookIds":["a"],"definitionId":"d"}})"},
        // Array form: only the tag and the key are required.
        {R"(["sync","k"])", R"({"_tag":"sync","key":"k","state":null})"},
        {R"(["sync"])", "error: invalid length 1, expected struct Capability with 6 elements at line 1 column 8"},
        {"[]", "error: invalid length 0, expected struct Capability with 6 elements at line 1 column 2"},
    });
}

TEST(CapabilityRecords, RepliesAndDisabledFlag) {
    // A single bad element fails the whole reply: the second capability has no key, and the error
    // points at its closing brace, column 58. webhookBaseUrl is left out of the output when it was
    // absent.
    expect_cases<ListCapabilitiesResponse>({
        {R"({"capabilities":[]})", R"({"capabilities":[]})"},
        {"{}", "error: missing field `capabilities` at line 1 column 2"},
        {R"([[],"https://hooks"])", R"({"capabilities":[],"webhookBaseUrl":"https://hooks"})"},
        {R"({"capabilities":[{"_tag":"sync","key":"a"},{"_tag":"sync"}]})",
         "error: missing field `key` at line 1 column 58"},
    });
    // Missing warnings read as an empty list and are still written, as []. Null is refused, so the
    // field has to be left out or be a list.
    expect_cases<FetchAndSaveCapabilitiesResponse>({
        {R"({"capabilities":[]})", R"({"capabilities":[],"warnings":[]})"},
        {R"({"capabilities":[],"warnings":null})",
         "error: invalid type: null, expected a sequence at line 1 column 34"},
        {"[[]]", R"({"capabilities":[],"warnings":[]})"},
        {R"({"capabilities":[],"warnings":[{"code":"c","message":"m"}]})",
         R"({"capabilities":[],"warnings":[{"code":"c","message":"m"}]})"},
    });
    // In object form a missing disabled flag and a null one both come back as null. Array form is
    // stricter and needs all three elements, even though the flag may be null.
    expect_cases<UpdateCapabilityDisabledResponse>({
        {R"({"capability":{"_tag":"sync","key":"k"}})", R"({"capability":{"_tag":"sync","key":"k","disabled":null}})"},
        {R"({"capability":{"_tag":"sync","key":"k","disabled":null}})",
         R"({"capability":{"_tag":"sync","key":"k","disabled":null}})"},
        {R"({"capability":["sync","k"]})",
         "error: invalid length 2, expected struct CapabilityWithDisabled with 3 elements at line 1 column 26"},
        {R"({"capability":["sync","k",true]})", R"({"capability":{"_tag":"sync","key":"k","disabled":true}})"},
    });
}

TEST(CapabilityRecords, WorkflowDataIsWrittenInItsObjectForm) {
    // The summary's own rules are the workflow records' tests; here: nested in a
    // capability, null means absent and `disabled` is read but never written.
    const std::string base = R"({"name":"N","description":"D","triggerTypes":["manual"])";
    // The empty array is reported as length 1, not 0: the first of the six elements is the
    // disabled flag, which may be missing, so reading stops at the second, the name.
    expect_cases<Capability>({
        {R"({"_tag":"workflow","key":"w","workflowData":null})", R"({"_tag":"workflow","key":"w","state":null})"},
        {R"({"_tag":"workflow","key":"w","workflowData":[]})",
         "error: invalid length 1, expected struct WorkflowCapabilitySummary with 6 elements at line 1 column 46"},
    });
    // The base text leaves its object open. The piece added here supplies the flag, and its two
    // closing braces end the summary and then the capability.
    Capability with_workflow = json::deserialize<Capability>(R"({"_tag":"workflow","key":"w","workflowData":)" + base +
                                                             R"(,"disabled":true}})")
                                   .value();
    ASSERT_TRUE(with_workflow.workflow_data.has_value());
    EXPECT_TRUE(with_workflow.workflow_data->disabled);
    // The flag was true in memory just above but does not appear here. State is still written as
    // null, while the unset config, the empty webhookUrls and the summary's own unset fields are
    // left out.
    EXPECT_EQ(json::serialize(with_workflow, json::Layout::Pretty).value(), "{\n"
                                                                            "  \"_tag\": \"workflow\",\n"
                                                                            "  \"key\": \"w\",\n"
                                                                            "  \"state\": null,\n"
                                                                            "  \"workflowData\": {\n"
                                                                            "    \"name\": \"N\",\n"
                                                                            "    \"description\": \"D\",\n"
                                                                            "    \"triggerTypes\": [\n"
                                                                            "      \"manual\"\n"
                                                                            "    ]\n"
                                                                            "  }\n"
                                                                            "}");
}

// An entry is made for a capability whose tag is exactly "webhook" and which has at least one URL;
// otherwise the result is empty.
TEST(CapabilityRecords, WebhookUrlEntry) {
    // Builds a capability from a tag and URLs and turns the optional result into text, with "none"
    // standing for no entry.
    auto entry = [](const char* tag, std::vector<std::string> urls) {
        Capability c;
        c.tag = tag;
        c.key = "hook";
        c.webhook_urls = test::raw_list(urls);
        std::optional<nlohmann::json> e = webhook_url_entry(c);
        return e ? json::write_value(*e, json::Layout::Compact) : std::string("none");
    };
    // With two URLs the first one is used and the second is ignored.
    EXPECT_EQ(entry("webhook", {"https://a", "https://b"}), R"({"key":"hook","url":"https://a"})");
    EXPECT_EQ(entry("webhook", {}), "none");
    // The tag comparison is case-sensitive, and in the next case having a URL does not help a
    // capability with another tag.
    EXPECT_EQ(entry("Webhook", {"https://a"}), "none");
    EXPECT_EQ(entry("sync", {"https://a"}), "none");
    // The initializers follow the member order: tag, key, state, workflow data, webhook URLs,
    // config. The tag and single URL guarantee an entry, so the result can be dereferenced
    // directly.
    Capability c{"webhook", "hook", {}, {}, test::raw_list<std::string>({"u"}), {}};
    EXPECT_EQ(json::write_value(*webhook_url_entry(c), json::Layout::Pretty),
              "{\n  \"key\": \"hook\",\n  \"url\": \"u\"\n}");
}

// The requests are filled by position and several neighbouring members are strings, so swapped
// members would still compile. Distinct values such as "w", "k" and "sync" make a swap show up in
// the body.
TEST(CapabilityRecords, RequestBodies) {
    EXPECT_EQ(body(UpdateCapabilityDisabledRequest{"w", "k", "sync", true}),
              R"({"workerId":"w","capabilityKey":"k","capabilityType":"sync","disabled":true})");
    EXPECT_EQ(body(UpdateWebhookSyncVerificationEnabledRequest{"w", "k", false}),
              R"({"workerId":"w","capabilityKey":"k","enabled":false})");
}

// Unlike a capability's tag, this type is a closed set: webhook is a valid tag but is refused
// here. The error falls at column 9, the closing quote of the nine-character text.
TEST(CapabilityRecords, CapabilityTypeValueSet) {
    EXPECT_EQ(body(std::vector<CapabilityType>{CapabilityType::Sync, CapabilityType::AiConnector}),
              R"(["sync","ai_connector"])");
    Result<CapabilityType> bad = json::deserialize<CapabilityType>(R"("webhook")");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "unknown variant `webhook`, expected `sync` or `ai_connector` at line 1 column 9");
}

TEST(CapabilityRecords, RoundTrips) {
    // The first member, the disabled flag, has to stay false here. It is never written, so a true
    // value would be lost on the way out and the copy read back would differ.
    WorkflowCapabilitySummary summary{
        false,
        "N",
        "D",
        json::deserialize<json::RawList<std::string>>(R"(["manual","schedule"])").value(),
        json::RawValue::parse(R"({"properties":{"x":{"type":"string"}},"required":["x"]})").value(),
        json::deserialize<json::RawList<json::RawValue>>(R"(["c",{}])").value()};
    // Every member is set here, including nested JSON with a fraction, a null and a boolean, so no
    // field is skipped by being absent.
    Capability full{"webhook",
                    "k",
                    CapabilityState{test::raw_list<std::string>({"u1"}), "def"},
                    summary,
                    test::raw_list<std::string>({"https://a"}),
                    json::RawValue(json::parse_value(R"({"n":1.5,"list":[null,true]})").value())};
    // The counterpart with just a tag and a key, which covers the fields that are written as null
    // or left out.
    Capability bare{"sync", "s", std::nullopt, std::nullopt, {}, std::nullopt};
    expect_round_trip(ListCapabilitiesResponse{test::raw_list<Capability>({full, bare}), "https://base"});
    expect_round_trip(ListCapabilitiesResponse{{}, std::nullopt});
    expect_round_trip(FetchAndSaveCapabilitiesResponse{test::raw_list<Capability>({bare}), std::nullopt,
                                                       test::raw_list<DeployWarning>({{"code", "message"}})});
    // The flag is tried both set and unset, since an unset one is written as null and must be read
    // back as unset, not as false.
    expect_round_trip(UpdateCapabilityDisabledResponse{{"sync", "k", true}});
    expect_round_trip(UpdateCapabilityDisabledResponse{{"sync", "k", std::nullopt}});
    expect_round_trip(UpdateWebhookSyncVerificationEnabledResponse{full});
}

}  // namespace
}  // namespace vlx
