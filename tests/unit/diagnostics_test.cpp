// Token identifiers of the debug and doctor reports, and the doctor report's layout.
#include <gtest/gtest.h>

#include "commands/diagnostics/debug.h"
#include "commands/diagnostics/doctor.h"
#include "output.h"
#include "util/base64.h"

namespace vlx {
using namespace diagnostics;
namespace {

// 4 leading bytes, then the 16 bytes of the space ID 00112233-4455-6677-8899-aabbccddeeff.
std::string space_segment(std::size_t extra = 0) {
    std::string bytes = "\x01\x02\x03\x04";
    // Multiplying by 0x11 gives the bytes 00, 11, 22 up to ff, the order in which the ID is
    // written. Adding them one char at a time keeps the zero byte, which would end a C string.
    for (int i = 0; i < 16; ++i) bytes += static_cast<char>(i * 0x11);
    // Bytes after the ID, for tokens whose third segment is longer than the 20 bytes needed.
    bytes += std::string(extra, 'z');
    return base64url_encode_nopad(bytes);
}

TEST(TokenIds, DecodesTheSecondAndThirdSegments) {
    const std::string uuid = "00112233-4455-6677-8899-aabbccddeeff";
    // One byte short of the 4 + 16 that a space ID needs.
    std::string nineteen = base64url_encode_nopad(std::string(19, 'a'));
    struct Case {
        std::string token;
        std::string token_id;
        std::string space_id;
    };
    // The two IDs fail separately. With three segments the second is reported as it stands, even
    // when empty or when the third cannot be decoded; with fewer than three, both are N/A.
    for (const Case& c : std::vector<Case>{
             {"v1.tok123." + space_segment(), "tok123", uuid},
             {"v1.tok123." + space_segment(3) + ".sig.more", "tok123", uuid},  // longer data, extra segments
             {"v1.tok123", "N/A", "N/A"},                                       // two segments
             {"v1.." + space_segment(), "", uuid},                              // empty token ID
             {"v1.t." + nineteen, "t", "N/A"},                                  // 19 bytes
             {"v1.t." + space_segment(1) + "=", "t", "N/A"},                    // padding refused
             {"v1.t.AAAA+AAAAAAAAAAAAAAAAAAAAAAAAAAA", "t", "N/A"},             // standard alphabet
             {"v1.t.AAAAAAAAAAAAAAAAAAAAAAAAAAB", "t", "N/A"},                  // stray bits
             {"", "N/A", "N/A"},
         }) {
        TokenIds ids = decode_token_ids(c.token);
        EXPECT_EQ(ids.token_id, c.token_id) << c.token;
        EXPECT_EQ(ids.space_id, c.space_id) << c.token;
    }
}

TEST(DoctorReport, AlignsHintsAndCountsChecks) {
    std::vector<DoctorCheck> checks = {
        {"CLI version", CheckStatus::Pass, "v1 (latest)", std::nullopt},
        {"Resolved workspace", CheckStatus::Warning, "No workspace selected.", "run it"},
    };
    // The layout is compared without styles; the checks on the counts below search the styled
    // bytes instead.
    std::string text = doctor_report_text(checks).plain();
    // Names are padded to the longest one, here 18 characters. The hint lines up with the detail
    // text: 2 + 18 + 2 for the name, 1 for the mark and 2 more spaces make 25 columns.
    EXPECT_EQ(text,
              "\n"
              "  CLI version         \u2714  v1 (latest)\n"
              "  Resolved workspace  !  No workspace selected.\n"
              "                         hint: run it\n"
              "\n  1 passed, 1 warning\n\n");
    // Doubling the warning and dropping the passed check leaves two warnings. The count must then
    // be plural, with no "0 passed" before it.
    checks.push_back(checks.back());
    checks.erase(checks.begin());
    EXPECT_NE(doctor_report_text(checks).bytes().find("\n  2 warnings\n"), std::string::npos);
    // The braced list copies the first element before the assignment replaces the contents, so the
    // vector can be built from itself.
    checks = {checks.front()};
    checks.front().status = CheckStatus::Pass;
    EXPECT_NE(doctor_report_text(checks).bytes().find("\n  1 passed\n"), std::string::npos);
}

TEST(DoctorReport, KeepsItsOwnStylesAndScrubsTheDetailsAndHints) {
    // A service message and a stored workspace name reach the report as details and hints.
    const std::string hostile = "a\x1b]52;c;SGVsbG8=\x07"
                                "b\x1b[2J\xc2\x9b\x7f";
    // The same text goes in as detail and as hint, because the report styles the two differently
    // and each has to be scrubbed.
    std::vector<DoctorCheck> checks = {{"Workers access", CheckStatus::Warning, "failed: " + hostile, hostile}};
    const std::string bytes = doctor_report_text(checks).bytes();
    // Each control character, including the two-byte one, becomes a single U+FFFD, and the
    // printable characters of its sequence stay as text. The report's own bold, yellow, cyan and
    // dim codes must survive, so scrubbing applies to the details and hints and not to the
    // finished report.
    EXPECT_EQ(
        bytes,
        "\n  Workers access  \x1b[1m\x1b[33m!\x1b[0m  failed: a\uFFFD]52;c;SGVsbG8=\uFFFDb\uFFFD[2J\uFFFD\uFFFD\n"
        "                     \x1b[1m\x1b[36mhint:\x1b[0m \x1b[2ma\uFFFD]52;c;SGVsbG8=\uFFFDb\uFFFD[2J\uFFFD\uFFFD\x1b[0m\n"
        "\n  1 warning\n\n");
}

TEST(DoctorReport, WorkspaceLabels) {
    WorkspacesCache cache;
    // The outer key is the name of the environment, the inner one the workspace ID; both have to
    // match for a name to be found.
    cache.environments["dev"]["w1"] = {"w1", "Acme"};
    cache.environments["dev"]["w2"] = {"w2", ""};
    EXPECT_EQ(workspace_label(cache, Environment::Dev, "w1"), "Acme (w1)");
    EXPECT_EQ(workspace_label(cache, Environment::Dev, "w2"), "w2");  // empty name
    EXPECT_EQ(workspace_label(cache, Environment::Prod, "w1"), "w1");  // other environment
    // Without a cache the label falls back to the bare ID, as it does for an unknown or unnamed
    // workspace.
    EXPECT_EQ(workspace_label(std::nullopt, Environment::Dev, "w1"), "w1");
}

}  // namespace
}  // namespace vlx
