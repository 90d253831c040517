// File upload records as display text: fields and the labelled record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/files/display.h"

namespace {

using nlohmann::json;
using vlx::OutputMode;

TEST(JsonFieldText, EveryKindOfValue) {
    json record = json::parse(R"({"s":"a\tb","n":1048576,"f":1.5,"neg":-3,"t":true,"z":null,
                                  "o":{"k":[1,2]},"a":[],"len":"12"})");
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {{"s", "a\tb"}, {"n", "1048576"},       {"f", "1.5"}, {"neg", "-3"}, {"t", "true"},
                 {"z", ""},     {"o", "{\"k\":[1,2]}"}, {"a", "[]"},  {"len", "12"}, {"missing", ""}};
    for (const auto& c : cases) EXPECT_EQ(vlx::files::json_field_text(record, c.key), c.text) << c.key;
    EXPECT_EQ(vlx::files::json_field_text(json::array({1}), "0"), "");
    EXPECT_EQ(vlx::files::json_field_text(json("id"), "id"), "");
}

TEST(FileUploadText, EmptyRecord) {
    EXPECT_EQ(vlx::files::file_upload_plain_text(json::object()), "\t\t\t\t\t\t\n");
    EXPECT_EQ(vlx::files::file_upload_human_text(json::object()).bytes(), "ID             \n"
                                                                          "Filename       \n"
                                                                          "Status         \n"
                                                                          "Content type   \n"
                                                                          "Content length \n"
                                                                          "Created time   \n"
                                                                          "Last edited    \n"
                                                                          "Expiry time    \n");
}

TEST(FileUploadText, FullRecordInBothModes) {
    json record = json::parse(R"({"id":"u1","filename":"a\tb.png","status":"uploaded","content_type":"image/png",
        "content_length":1048576,"created_time":"2026-01-02T03:04:05Z","last_edited_time":"2026-01-03",
        "expiry_time":null,"number_of_parts":{"sent":2,"total":"4"},"upload_url":"https://u.example/up",
        "complete_url":"","extra":"ignored"})");
    EXPECT_EQ(vlx::files::file_upload_plain_text(record),
              "u1\ta b.png\tuploaded\timage/png\t1048576\t2026-01-02T03:04:05Z\t\n");
    auto link = [](std::string_view url) { return vlx::HumanText("<" + std::string(url) + ">"); };
    EXPECT_EQ(vlx::files::file_upload_human_text(record, +link).bytes(),
              "ID             u1\n"
              "Filename       a\uFFFDb.png\n"  // a control character in human output is replaced
              "Status         uploaded\n"
              "Content type   image/png\n"
              "Content length 1048576\n"
              "Created time   2026-01-02T03:04:05Z\n"
              "Last edited    2026-01-03\n"
              "Expiry time    \n"
              "Parts          2/4\n"
              "Upload URL     <https://u.example/up>\n");
}

TEST(FileUploadText, PartsOnlyWithBothCountsAndServiceTextScrubbed) {
    for (const char* parts : {R"({"total":4})", R"({"sent":1,"total":null})", R"({"sent":true,"total":2})", "[1,2]"}) {
        json record = json::parse(std::string(R"({"number_of_parts":)") + parts + "}");
        EXPECT_EQ(vlx::files::file_upload_human_text(record).bytes().find("Parts"), std::string::npos) << parts;
    }
    json hostile = {{"filename", "x\x1b]0;pwned\x07y"}};
    std::string human = vlx::files::file_upload_human_text(hostile).bytes();
    EXPECT_EQ(human.find('\x1b'), std::string::npos);
    EXPECT_NE(vlx::files::file_upload_plain_text(hostile).find('\x1b'), std::string::npos);  // plain is exact
}

}  // namespace
