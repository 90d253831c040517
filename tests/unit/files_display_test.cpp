// File upload records as display text: fields and the labelled record.
#include <gtest/gtest.h>

#include <string>

#include "commands/files/display.h"

namespace {

using vlx::FileUploadFields;

// The shown members of an answer, read as the command reads them.
FileUploadFields fields(const std::string& answer) {
    auto read = vlx::json::deserialize<FileUploadFields>(answer, vlx::json::Reading::Answer);
    EXPECT_TRUE(read) << answer;
    // After a failed read the caller gets an empty record, so its own checks still run and nothing
    // is read from a missing value.
    return read ? *read : FileUploadFields{};
}

// The text a record's pieces make in the Plain mode.
std::string plain_text(const FileUploadFields& record) {
    std::string out;
    // The pieces are joined before comparing, so the expected texts do not depend on where the
    // writer splits them. An empty Status tells it to go on.
    EXPECT_TRUE(vlx::files::put_file_upload_plain(record, [&out](std::string_view piece) -> vlx::Status {
        out += piece;
        return {};
    }));
    return out;
}

// The bytes a record's pieces make in the Human mode.
std::string human_text(const FileUploadFields& record, vlx::HumanText (*link)(std::string_view) = nullptr) {
    std::string out;
    // With link left at null, the records passed here have no upload URL to be shown; the full
    // record supplies a link function.
    EXPECT_TRUE(vlx::files::put_file_upload_human(record, link, [&out](const vlx::HumanText& piece) -> vlx::Status {
        out += piece.bytes();
        return {};
    }));
    return out;
}

TEST(FieldText, EveryKindOfValue) {
    // Each value is raw JSON, placed unquoted into a one-member object as the filename. A string
    // loses its quotes, so "12" and the number 12 would read alike; null gives empty text; objects
    // and arrays become compact JSON with sorted keys, so {"b":1,"a":2} comes out as
    // {"a":2,"b":1}.
    struct Case {
        const char* value;
        const char* text;
    } cases[] = {{R"("a\tb")", "a\tb"},
                 {"1048576", "1048576"},
                 {"1.5", "1.5"},
                 {"-3", "-3"},
                 {"true", "true"},
                 {"null", ""},
                 {R"({"k":[1,2]})", R"({"k":[1,2]})"},
                 {"[]", "[]"},
                 {R"("12")", "12"},
                 {R"({"b":1,"a":2})", R"({"a":2,"b":1})"}};
    for (const auto& c : cases) {
        EXPECT_EQ(vlx::files::field_text(fields(std::string(R"({"filename":)") + c.value + "}").filename), c.text)
            << c.value;
    }
    // A missing field reads the same as a null one.
    EXPECT_EQ(vlx::files::field_text(std::nullopt), "");
    // An answer that is no object has no members; of repeated keys the last counts.
    EXPECT_EQ(vlx::files::field_text(fields(R"(["id"])").id), "");
    EXPECT_EQ(vlx::files::field_text(fields(R"({"id":"a","id":"b"})").id), "b");
}

TEST(FileUploadText, EmptyRecord) {
    // Six tabs separate seven fields, and empty fields keep their place so that columns can be
    // counted.
    EXPECT_EQ(plain_text(fields("{}")), "\t\t\t\t\t\t\n");
    // Labels are padded to 15 characters, the 14 of "Content length" and a space. Empty values
    // keep their line, but the parts and upload URL lines are left out.
    EXPECT_EQ(human_text(fields("{}")), "ID             \n"
                                        "Filename       \n"
                                        "Status         \n"
                                        "Content type   \n"
                                        "Content length \n"
                                        "Created time   \n"
                                        "Last edited    \n"
                                        "Expiry time    \n");
}

TEST(FileUploadText, FullRecordInBothModes) {
    const FileUploadFields record =
        fields(R"({"id":"u1","filename":"a\tb.png","status":"uploaded","content_type":"image/png",
        "content_length":1048576,"created_time":"2026-01-02T03:04:05Z","last_edited_time":"2026-01-03",
        "expiry_time":null,"number_of_parts":{"sent":2,"total":"4"},"upload_url":"https://u.example/up",
        "complete_url":"","extra":"ignored"})");
    // The tab inside the filename becomes a space, because a tab would shift the fields after it.
    // The last-edited time, the parts and the upload URL do not appear in this mode.
    EXPECT_EQ(plain_text(record), "u1\ta b.png\tuploaded\timage/png\t1048576\t2026-01-02T03:04:05Z\t\n");
    auto link = [](std::string_view url) { return vlx::HumanText("<" + std::string(url) + ">"); };
    // The plus turns the lambda, which captures nothing, into the function pointer that human_text
    // takes. Counts may be numbers or strings, so 2 and "4" give 2/4, and the empty complete_url
    // adds no line.
    EXPECT_EQ(human_text(record, +link),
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
    // Each count must be present and be a number or a string; a missing, null, boolean, array or
    // object count drops the line, as does a value that is no object.
    for (const char* parts : {R"({"total":4})", R"({"sent":1,"total":null})", R"({"sent":true,"total":2})",
                              R"({"sent":[1],"total":2})", R"({"sent":1,"total":{}})", "[1,2]", "7"}) {
        const FileUploadFields record = fields(std::string(R"({"number_of_parts":)") + parts + "}");
        EXPECT_EQ(human_text(record).find("Parts"), std::string::npos) << parts;
    }
    // The filename carries the escape sequence that sets a terminal's window title; human output
    // must not pass its escape character on.
    const FileUploadFields hostile = fields(R"({"filename":"x\u001b]0;pwned\u0007y"})");
    std::string human = human_text(hostile);
    EXPECT_EQ(human.find('\x1b'), std::string::npos);
    EXPECT_NE(plain_text(hostile).find('\x1b'), std::string::npos);  // plain is exact
}

TEST(FileUploadText, AFailedPieceEndsTheWriting) {
    const FileUploadFields record = fields(R"({"id":"u1","filename":"f"})");
    int plain_pieces = 0;
    // The callback counts its calls and fails on the first, so a count of 1 shows that the writer
    // stopped there.
    vlx::Status plain = vlx::files::put_file_upload_plain(record, [&](std::string_view) -> vlx::Status {
        ++plain_pieces;
        return vlx::CliError::usage("closed");
    });
    int human_pieces = 0;
    vlx::Status human = vlx::files::put_file_upload_human(record, nullptr, [&](const vlx::HumanText&) -> vlx::Status {
        ++human_pieces;
        return vlx::CliError::usage("closed");
    });
    for (const vlx::Status* status : {&plain, &human}) {
        ASSERT_FALSE(*status);
        EXPECT_EQ(status->error().message(), "closed");
    }
    EXPECT_EQ(plain_pieces, 1);
    EXPECT_EQ(human_pieces, 1);
}

}  // namespace
