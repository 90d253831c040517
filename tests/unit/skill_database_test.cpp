// Skills databases recognised by their properties, and the readers of skill pages; the
// properties object that skills create and upload send; attachment addresses; the JSON value
// of custom-block data-source bindings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/skills/api.h"
#include "commands/skills/skill_database.h"
#include "commands/skills/skill_properties.h"
#include "records/bindings.h"

namespace vlx {
using namespace skills;
namespace {

using Json = nlohmann::json;

// An answer of the service read as its record, as the commands read it.
template <class T>
T answer(const std::string& text) {
    auto read = json::deserialize<T>(text, json::Reading::Answer);
    // A failed read is recorded here and the test goes on with a default record, since ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_TRUE(read) << text;
    return read ? std::move(read).value() : T{};
}

// By name, a database counts only if both `Description` of type rich_text and `Files` of type
// files are there, with exact letter case. A marker ID identifies a property whatever its name or
// type, and a marked description is enough without files, as the `Summary` case shows.
TEST(SkillDatabase, DetectsSkillsDatabasesByMarkerOrByNameAndType) {
    struct Case {
        // Raw JSON for the `properties` member, spliced into the answer below.
        const char* properties;
        // No value means that the data source is not taken for a skills database.
        std::optional<SkillPropertyIds> ids;
    };
    const Case cases[] = {
        {R"({"Description":{"id":"d1","type":"rich_text"},"Files":{"id":"f1","type":"files"}})",
         SkillPropertyIds{{"Description", "d1"}, SkillPropertyRef{"Files", "f1"}}},
        {R"({"Summary":{"id":"vellix://skills/description_property","type":"title"}})",
         SkillPropertyIds{{"Summary", "vellix://skills/description_property"}, std::nullopt}},
        {R"({"Description":{"id":"d1","type":"rich_text"}})", std::nullopt},
        {R"({"description":{"id":"d1","type":"rich_text"},"Files":{"id":"f1","type":"files"}})", std::nullopt},
        {R"({"Description":{"id":"d1","type":"title"},"Files":{"id":"f1","type":"files"}})", std::nullopt},
        {R"({"Description":{"id":"d1","type":"rich_text"},"Files":{"id":"f1","type":"url"}})", std::nullopt},
        // The marker wins over the name; a property without a string ID is named by its key.
        {R"({"Description":{"type":"rich_text"},"Attachments":{"id":"vellix://skills/files_property"},
             "Files":{"id":"f1","type":"files"}})",
         SkillPropertyIds{{"Description", "Description"},
                          SkillPropertyRef{"Attachments", "vellix://skills/files_property"}}},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto source = answer<DataSourceSchema>(std::string(R"({"properties":)") + c.properties + "}");
        // The `[]` case shows that properties of the wrong JSON type still read as a record and
        // simply give no match, as do missing ones in the check after the loop.
        EXPECT_EQ(detect_skill_property_ids(source), c.ids) << c.properties;
    }
    EXPECT_EQ(detect_skill_property_ids(answer<DataSourceSchema>("{}")), std::nullopt);
}

TEST(SkillDatabase, TitlesDescriptionsAndFiles) {
    // Text runs are joined without a separator: the blank in "Skills DB" comes from the second
    // run.
    EXPECT_EQ(
        data_source_title(answer<DataSourceSchema>(R"({"title":[{"plain_text":"Skills"},{"plain_text":" DB"}]})")),
        "Skills DB");
    EXPECT_EQ(data_source_title(answer<DataSourceSchema>(R"({"title":[]})")), "Untitled");
    // A title that is not an array is treated like an empty one and does not fail the read.
    EXPECT_EQ(data_source_title(answer<DataSourceSchema>(R"({"title":"x"})")), "Untitled");

    // The keys stand out of order and several values are incomplete on purpose: a text run without
    // `plain_text`, files without a name, and a number where a name or URL belongs.
    const auto page = answer<PageWithProperties>(R"({"properties":{
        "B":{"type":"title","title":[{"plain_text":"Second"}]},
        "A":{"type":"title","title":[{"plain_text":"PDF "},{"plain_text":"Tools"}]},
        "Description":{"type":"rich_text","rich_text":[{"plain_text":"Fill "},{"text":"x"},{"plain_text":"forms"}]},
        "Files":{"type":"files","files":[
          {"type":"file","name":"a.txt","file":{"url":"https://files.example/a"}},
          {"type":"external","external":{"url":"https://example.com/b"}},
          {"type":"file_upload","name":"c","file_upload":{"id":"u1"}},
          {"type":"file","name":7,"file":{"url":3}}]}}})");
    EXPECT_EQ(skill_page_title(page), "PDF Tools");  // the first title property in key order
    EXPECT_EQ(skill_page_title(PageWithProperties{}), "");
    // The IDs "d" and "f" occur nowhere in the page, so the description is found through the
    // property's name.
    const SkillPropertyIds ids{{"Description", "d"}, SkillPropertyRef{"Files", "f"}};
    // The middle run has no `plain_text` and adds nothing: "Fill " and "forms" give "Fill forms".
    EXPECT_EQ(skill_page_description(page, ids), "Fill forms");
    EXPECT_EQ(skill_page_description(PageWithProperties{}, ids), "");
    // A missing or non-string name becomes "file". A URL is given for hosted and external files;
    // the uploaded file and the numeric URL yield none, yet keep their place in the list. The last
    // field is true for the external file.
    EXPECT_EQ(skill_page_files(page, "Files"), (std::vector<SkillPageFile>{{"a.txt", "https://files.example/a", false},
                                                                           {"file", "https://example.com/b", true},
                                                                           {"c", std::nullopt, false},
                                                                           {"file", std::nullopt, false}}));
    // A property that the page lacks is an empty list, not an error.
    EXPECT_TRUE(skill_page_files(page, "Missing").empty());
}

// A line feed does not split the text into several elements. In the raw string below, \n is the
// JSON escape of two characters, and the members appear sorted by key.
TEST(SkillProperties, DescriptionValueIsOneTextElement) {
    EXPECT_EQ(skill_description_value("Use it\nwell").dump(),
              R"({"rich_text":[{"text":{"content":"Use it\nwell"},"type":"text"}]})");
}

// HTTPS passes in the shown case, and plain HTTP passes when the API address is plain HTTP itself,
// as with a local server. Other schemes stay refused even then, and so does text that is no URL.
TEST(SkillAttachments, OnlyHttpsUnlessTheApiIsPlainHttp) {
    EXPECT_TRUE(skills::is_allowed_download_url("https://files.example/a?sig=1", "https://api.vellix.test"));
    EXPECT_FALSE(skills::is_allowed_download_url("http://files.example/a", "https://api.vellix.test"));
    EXPECT_TRUE(skills::is_allowed_download_url("http://127.0.0.1:9/a", "http://127.0.0.1:9"));
    EXPECT_FALSE(skills::is_allowed_download_url("file:///etc/passwd", "http://127.0.0.1:9"));
    EXPECT_FALSE(skills::is_allowed_download_url("ftp://files.example/a", "http://127.0.0.1:9"));
    EXPECT_FALSE(skills::is_allowed_download_url("not a url", "https://api.vellix.test"));
}

TEST(DataSourceBindingValue, SortedMembersAndAnOptionalMap) {
    using Map = std::map<std::string, std::string>;
    // An absent map leaves `property_ids_by_key` out, while an empty one is written as {}, so the
    // two stay distinct in the output. An empty key is also written, not dropped.
    const std::pair<DataSourceBinding, std::string> cases[] = {
        {{"orders", "d1", std::nullopt}, R"({"data_source_id":"d1","key":"orders"})"},
        {{"orders", "d1", Map{}}, R"({"data_source_id":"d1","key":"orders","property_ids_by_key":{}})"},
        {{"", "d1", Map{{"status", "p2"}, {"amount", "p1"}}},
         R"({"data_source_id":"d1","key":"","property_ids_by_key":{"amount":"p1","status":"p2"}})"},
    };
    for (const auto& [binding, text] : cases) {
        auto value = json::to_json_value(binding);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->dump(), text);
    }
    std::vector<DataSourceBinding> list{cases[0].first, cases[1].first, cases[2].first};
    auto array = json::to_json_value(list);
    ASSERT_TRUE(array);
    ASSERT_EQ(array->size(), 3u);
    EXPECT_EQ((*array)[2]["key"], "");
    // A default nlohmann value is null, so an empty list has to be made an array explicitly, or it
    // would dump as "null".
    EXPECT_EQ(json::to_json_value(std::vector<DataSourceBinding>{})->dump(), "[]");
}

}  // namespace
}  // namespace vlx
