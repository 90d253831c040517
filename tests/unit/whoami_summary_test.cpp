// The summary of the /v1/users/me reply and its human and plain views.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/account/whoami_summary.h"
#include "json/json.h"

namespace vlx {
using namespace account;
namespace {

using nlohmann::json;
using Text = std::optional<std::string>;

// A summary with the fields in their order; the rest absent.
WhoamiSummary S(Text id = {}, Text name = {}, Text type = {}, Text email = {}, Text workspace_id = {},
                Text workspace_name = {}, Text owner_id = {}, Text owner_name = {}, Text owner_type = {}) {
    // The initializer goes by position, so the parameters must stay in the field order of
    // WhoamiSummary. Two swapped ones would still compile, as they share one type.
    return WhoamiSummary{id, name, type, email, workspace_id, workspace_name, owner_id, owner_name, owner_type};
}

TEST(WhoamiSummary, FieldsAndOwners) {
    struct Case {
        const char* reply;
        WhoamiSummary summary;
    };
    const Case cases[] = {
        {R"({"id":"u1","name":"Ada","type":"person","person":{"email":"ada@example.com"}})",
         S("u1", "Ada", "person", "ada@example.com")},
        // Only non-empty strings count.
        {R"({"id":"","name":null,"type":7,"person":{"email":["x"]}})", S()},
        {R"({"id":"b1","type":"bot","bot":{"workspace_id":"w1","workspace_name":"Acme",
             "owner":{"type":"workspace"}}})",
         S("b1", {}, "bot", {}, "w1", "Acme", "w1", "Acme", "workspace")},
        {R"({"id":"b1","bot":{"owner":{"type":"user","user":{"id":"u2","name":"Bo",
             "person":{"email":"bo@example.com"}}}}})",
         S("b1", {}, {}, "bo@example.com", {}, {}, "u2", "Bo", "user")},
        {R"({"id":"b1","bot":{"owner":{"type":"user"}}})", S("b1", {}, {}, {}, {}, {}, {}, {}, "user")},
        {R"({"id":"b1","bot":{"owner":{"type":"user","user":{"type":"person"}}}})",
         S("b1", {}, {}, {}, {}, {}, {}, {}, "person")},
        {R"({"id":"b1","bot":{"owner":{"type":"team","user":{"id":"u2"}}}})",
         S("b1", {}, {}, {}, {}, {}, {}, {}, "team")},
        {R"({"id":"b1","bot":{"owner":{"type":""}}})", S("b1")},
        {R"({"id":"b1","person":{"email":"p@example.com"},"bot":{"owner":{"type":"user","user":{"person":{"email":"o@example.com"}}}}})",
         S("b1", {}, {}, "p@example.com", {}, {}, {}, {}, "user")},
        {R"([1,2])", S()},
    };
    for (const auto& c : cases) {
        auto reply = vlx::json::deserialize<CurrentUser>(c.reply, vlx::json::Reading::Answer);
        // The reply is dereferenced on the next line, so a text that cannot be read must end the
        // test here.
        ASSERT_TRUE(reply) << c.reply;
        EXPECT_EQ(build_whoami_summary(*reply), c.summary) << c.reply;
    }
}

TEST(WhoamiSummary, CheckNeedsIdNameOrType) {
    // A type alone is enough to pass, while an email alone, below, is not.
    EXPECT_TRUE(check_whoami_summary(S({}, {}, "bot")).ok());
    auto failed = check_whoami_summary(S({}, {}, {}, "e@example.com"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), "Unexpected /v1/users/me response.");
    EXPECT_EQ(failed.error().hint(), "Run `vlx whoami --json` to inspect the raw response.");
    EXPECT_EQ(failed.error().exit_code(), 5);
}

TEST(WhoamiSummary, HumanAndPlainViews) {
    // The tab and the line break inside the names would disturb both views. The human one turns
    // them into U+FFFD, the plain one into blanks.
    WhoamiSummary bot = S("b1", "Deploy\tbot", "bot", {}, "w1", "Acme\nCorp", "w1", "Acme", "workspace");
    EXPECT_EQ(format_whoami_human(bot), "Name         Deploy\xef\xbf\xbd"
                                        "bot\n"
                                        "ID           b1\n"
                                        "Type         bot\n"
                                        "Workspace    Acme\xef\xbf\xbd"
                                        "Corp (w1)\n"
                                        "Owner Name   Acme\n"
                                        "Owner ID     w1\n"
                                        "Owner Type   workspace\n");
    // The absent email leaves an empty column, so the later values keep their positions.
    EXPECT_EQ(format_whoami_plain(bot), "b1\tDeploy bot\tbot\t\tw1\tAcme Corp\tw1\tAcme\tworkspace\n");

    // The workspace row has three forms: "name (id)" when both are known, as above, and otherwise
    // the name or the ID alone. Rows without a value are left out.
    WhoamiSummary named_only = S("u1", {}, {}, "a@example.com", {}, "Acme");
    EXPECT_EQ(format_whoami_human(named_only), "ID           u1\nEmail        a@example.com\nWorkspace    Acme\n");
    WhoamiSummary id_only = S("u1", {}, {}, {}, "w9");
    EXPECT_EQ(format_whoami_human(id_only), "ID           u1\nWorkspace    w9\n");
    // Nine empty columns still give eight tabs and a line break.
    EXPECT_EQ(format_whoami_plain(S()), "\t\t\t\t\t\t\t\t\n");
    // Each control character is replaced by itself, so CR LF becomes two blanks.
    EXPECT_EQ(format_whoami_plain(S("a\r\nb")), "a  b\t\t\t\t\t\t\t\t\n");
}

}  // namespace
}  // namespace vlx
