// Flattened fields: an output record that writes another record's fields
// into its own object.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "json/json.h"

namespace vlx::toy_flatten {

// The record to be embedded. It brings its own rules for leaving fields out, to show that they
// still hold inside another object.
struct Summary {
    std::string name;
    std::optional<std::string> note;
    bool hidden = false;
};
VLX_JSON_RECORD(Summary) {
    // `note` is left out when it has no value. The condition on `hidden` returns true for both
    // values, so that field is not written at all.
    static const auto d = json::record<Summary>("Summary", json::field("name", &Summary::name),
                                                json::field("note", &Summary::note).omit_if_absent(),
                                                json::field("hidden", &Summary::hidden).omit_if([](const bool&) { return true; }));
    return d;
}

// The outer record, with a plain field on either side of the flattened one so that the place of
// the inner fields can be seen.
struct Item {
    std::string key;
    bool paused = false;
    Summary summary;
    std::uint64_t after = 0;
};
VLX_JSON_RECORD(Item) {
    // The description is built on the first call and reused afterwards.
    static const auto d = json::record<Item>("Item", json::field("key", &Item::key),
                                             json::field("paused", &Item::paused),
                                             json::flatten(&Item::summary),
                                             json::field("after", &Item::after));
    return d;
}

}  // namespace vlx::toy_flatten

namespace vlx {
namespace {

using toy_flatten::Item;

// The inner fields appear between "paused" and "after", with no "summary" key around them, and
// "note" appears once it has a value.
TEST(JsonFlatten, FieldsGoInlineWithTheirOwnOmissions) {
    Item item{"k", true, {"n", std::nullopt, true}, 3};
    EXPECT_EQ(json::serialize(item).value(), R"({"key":"k","paused":true,"name":"n","after":3})");
    item.summary.note = "x";
    EXPECT_EQ(json::serialize(item, json::Layout::Pretty).value(),
              "{\n  \"key\": \"k\",\n  \"paused\": true,\n  \"name\": \"n\",\n  \"note\": \"x\",\n  \"after\": 3\n}");
    // Going through a JSON value loses the declared order, because nlohmann::json keeps object
    // keys sorted: "after" now comes first.
    EXPECT_EQ(json::write_value(json::to_json_value(item).value(), json::Layout::Compact),
              R"({"after":3,"key":"k","name":"n","note":"x","paused":true})");
}

// A record with a flattened field refuses to be read, from text and from a JSON value alike. The
// refusal comes before the fields are checked, as neither input has the required ones and no
// missing field is reported.
TEST(JsonFlatten, RecordIsWrittenOnly) {
    auto text = json::deserialize<Item>(R"({"key":"k"})");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message(), "struct Item is written only");
    auto tree = json::from_json_value<Item>(nlohmann::json::object());
    ASSERT_FALSE(tree.ok());
    EXPECT_EQ(tree.error().message(), "struct Item is written only");
}

}  // namespace
}  // namespace vlx
