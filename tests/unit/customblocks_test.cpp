// Custom blocks: the sample file planning and writing, page and block answer
// checks, definition binding, the custom block choice, the dev shell command
// line, the converter's document check and the quickstart destination check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/workers/customblocks/block_api.h"
#include "commands/workers/customblocks/dev_shell.h"
#include "commands/workers/customblocks/make.h"
#include "commands/workers/customblocks/quickstart.h"
#include "commands/workers/customblocks/sample.h"
#include "commands/workers/customblocks/sample_file.h"
#include "support/temp_home.h"

namespace vlx {
namespace {

using namespace workers::customblocks;

namespace fs = std::filesystem;
using nlohmann::json;

// Exercises the custom block helpers through their return values and the files they leave in a
// temporary directory. The sample plan is compared as one line of text: `describe` flattens the
// planned variant, or the error, so that a single table of strings can cover plans of different
// types. The file fixture then works on real files, among them a symlink, a FIFO and a directory.
// The later tests feed JSON answers, capabilities and argument lists to their checks. Messages are
// compared word for word, so rewording one fails here.
std::string describe(const Result<SampleWritePlan>& plan) {
    if (!plan) return "error: " + plan.error().message();
    return std::visit(
        [](const auto& p) -> std::string {
            using P = std::decay_t<decltype(p)>;
            // The type is tested at compile time because the alternatives differ in their fields:
            // a branch that is not taken is discarded, so `p.appended` need not compile for a plan
            // that has only `rows`.
            if constexpr (std::is_same_v<P, sample_plan::Write>) {
                return "write " + std::to_string(p.rows) + " " + p.document.dump();
            } else if constexpr (std::is_same_v<P, sample_plan::Unchanged>) {
                return "unchanged";
            } else if constexpr (std::is_same_v<P, sample_plan::Append>) {
                // The new rows are counted before the slash and the skipped ones after it, so
                // `append 1/1` means one row added and one whose id was already in the file.
                return "append " + std::to_string(p.appended) + "/" + std::to_string(p.skipped) + " " +
                       p.document.dump();
            } else if constexpr (std::is_same_v<P, sample_plan::Overwrite>) {
                return "overwrite " + std::to_string(p.rows) + " " + p.document.dump();
            } else {
                // This branch takes whatever alternative is left. A type added to the variant
                // would be printed as a replacement if it has `rows` and `document`, and would
                // fail to compile otherwise.
                return "replace " + std::to_string(p.rows) + " " + p.document.dump();
            }
        },
        plan.value());
}

// The table shows the order of the decisions: a missing file is written, a file with a schema but
// no rows is overwritten without comparing schemas, and a file with rows has its schema compared.
// A rows-only sample relies on the file's schema instead, and its keys are checked against it.
TEST(CustomBlockSamplePlan, DecidesFromFileSampleAndFlags) {
    const json schema = json::parse(R"({"Name":{"type":"title"},"Done":{"type":"checkbox"}})");
    const json other_schema = json::parse(R"({"Name":{"type":"title"}})");
    // A row is an object and not a name-value pair, so `json{a}` below builds an array of one row
    // and `json({a, b})` an array of two.
    const json a = {{"id", "a"}, {"Name", "A"}};
    const json b = {{"id", "b"}, {"Name", "B"}};
    // Leaves an absent part out of the object altogether instead of storing null, since the plan
    // treats a missing `schema` or `rows` as a case of its own.
    auto doc = [](std::optional<json> s, std::optional<json> rows) {
        json d = json::object();
        if (s) d["schema"] = *s;
        if (rows) d["rows"] = *rows;
        return d;
    };
    struct Case {
        std::string name;
        // No value stands for a target file that does not exist, which is not the same as a file
        // holding `{}`: with rows only, the first is an error and the second is written.
        std::optional<json> existing;
        json sample;
        bool row_only;
        bool overwrite;
        std::string expected;
    };
    // In the append case the file holds row a and the sample a and b: the id of a is known, so it
    // is skipped, b goes after it, and the result is `append 1/1` with both rows. Only string ids
    // are matched, so the number 1 does not meet the stored "1" and both sampled rows are added,
    // giving `append 2/0`. In the replace case only `rows` changes, while `schema` and the
    // unrelated key `x` stay.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, doc(schema, json{a}), false, false, "write 1 " + doc(schema, json{a}).dump()},
        {"no file, rows only", std::nullopt, doc(std::nullopt, json{a}), true, false,
         "error: The target file does not exist, so there is no schema to append rows to."},
        {"schema without rows is overwritten even when it differs", doc(other_schema, std::nullopt),
         doc(schema, json{a}), false, false, "overwrite 1 " + doc(schema, json{a}).dump()},
        {"rows and a different schema", doc(other_schema, json{a}), doc(schema, json{b}), false, false,
         "error: The sampled schema conflicts with the target file's schema."},
        {"one side without a schema conflicts", doc(std::nullopt, json{a}), doc(schema, json{b}), false, false,
         "error: The sampled schema conflicts with the target file's schema."},
        {"--overwrite replaces a conflicting file", doc(other_schema, json{a}), doc(schema, json{b}), false, true,
         "overwrite 1 " + doc(schema, json{b}).dump()},
        {"equal schema appends new ids, skips known ones", doc(schema, json{a}), doc(schema, json({a, b})), false,
         false, "append 1/1 " + doc(schema, json({a, b})).dump()},
        {"every row known: rewritten with zero appended", doc(schema, json{a}), doc(schema, json{a}), false, false,
         "append 0/1 " + doc(schema, json{a}).dump()},
        {"no sampled rows: nothing to write", doc(schema, json{a}), doc(schema, json::array()), false, false,
         "unchanged"},
        {"ids that are not strings are always appended", doc(schema, json({{{"id", "1"}}})),
         doc(schema, json({{{"id", 1}}, {{"Name", "x"}}})), false, false,
         "append 2/0 " + doc(schema, json({{{"id", "1"}}, {{"id", 1}}, {{"Name", "x"}}})).dump()},
        {"rows only: a key the schema lacks", doc(schema, json{a}), doc(std::nullopt, json({{{"id", "c"}, {"X", 1}}})),
         true, false, "error: The sampled rows do not match the target file's schema."},
        {"rows only: a row that is no object", doc(schema, json{a}), doc(std::nullopt, json({1})), true, false,
         "error: The sampled rows do not match the target file's schema."},
        {"rows only: id is always allowed, rows appended", doc(schema, json{a}), doc(std::nullopt, json{b}), true,
         false, "append 1/0 " + doc(schema, json({a, b})).dump()},
        {"rows only + overwrite keeps the schema and other keys", json{{"schema", schema}, {"rows", {a}}, {"x", 1}},
         doc(std::nullopt, json{b}), true, true,
         "replace 1 " + json{{"schema", schema}, {"rows", {b}}, {"x", 1}}.dump()},
        {"rows only on rows without schema", doc(std::nullopt, json{a}), doc(std::nullopt, json{b}), true, true,
         "error: The target file has rows but no schema; appending rows would keep it unbindable."},
        {"rows only on an empty document", json::object(), doc(std::nullopt, json{b}), true, false,
         "write 1 " + doc(std::nullopt, json{b}).dump()},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure, which would otherwise show just the two texts.
        SCOPED_TRACE(c.name);
        // Planning takes the documents as values and no path, which is why these cases need no
        // directory.
        EXPECT_EQ(describe(plan_sample_write(c.existing, c.sample, c.row_only, c.overwrite)), c.expected);
    }
}

// GoogleTest builds a new fixture object for each test, so each has its own temporary directory
// and no file carries over.
class CustomBlockSampleFile : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return tmp.path() / name; }
    test::TempDir tmp;
};

// A file that cannot be merged with is an error that leaves its bytes as they were, and the
// overwrite flag lifts the refusal at loading.
TEST_F(CustomBlockSampleFile, UnusableFilesAreRefusedUnlessOverwriting) {
    const json sample = {{"rows", json::array()}, {"schema", json::object()}};
    // The three contents fail at different depths: text that does not parse, JSON that is no
    // object, and an object whose `rows` is no array.
    for (const auto& [content, message] : std::vector<std::pair<std::string, std::string>>{
             {"{oops", "exists but is not valid JSON."},
             {"[1]", "exists but is not a JSON data source object."},
             {R"({"rows":{}})", "exists but is not a JSON data source object."}}) {
        test::write_file(path("d.json"), content);
        auto refused = write_sample_file(path("d.json"), sample, false, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), path("d.json").string() + " " + message);
        EXPECT_EQ(refused.error().hint(), "Fix or delete the file, or pass --overwrite to replace it.");
        // The content is compared as well because a refusal that came after the file had been
        // truncated would still carry the right message.
        EXPECT_EQ(test::read_file(path("d.json")), content);
        // With --overwrite the file counts as absent: written whole.
        auto written = load_sample_file(path("d.json"), true);
        // Success without a value means there is no document to merge with, which is the input of
        // the `no file` case in the plan table.
        ASSERT_TRUE(written);
        EXPECT_FALSE(written->has_value());
    }
}

// The target starts as `{}`, so the sample is written whole. What matters is what survives: the
// link stays a link, and the file behind it takes the new text and keeps its mode 0640.
TEST_F(CustomBlockSampleFile, WritesSortedPrettyJsonAndReplacesThroughALinkKeepingTheMode) {
    test::write_file(path("real.json"), "{}");
    ::chmod(path("real.json").c_str(), 0640);
    // The link's target is relative, so it is resolved against the directory of the link and not
    // the working directory of the test run.
    fs::create_symlink("real.json", path("link.json"));
    // Here `schema` comes before `rows` and `b` before `a`, while the expected text has them
    // sorted: a `json` object holds its keys in order, so the order of the input is gone once it
    // is parsed.
    const json sample = json::parse(R"({"schema":{"b":{},"a":{}},"rows":[{"id":"1"}]})");
    ASSERT_TRUE(write_sample_file(path("link.json"), sample, false, false));
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // `real.json` with its old content.
    EXPECT_TRUE(fs::is_symlink(path("link.json")));
    EXPECT_EQ(
        test::read_file(path("real.json")),
        "{\n  \"rows\": [\n    {\n      \"id\": \"1\"\n    }\n  ],\n  \"schema\": {\n    \"a\": {},\n    \"b\": {}\n"
        "  }\n}\n");
    struct stat st {};
    ASSERT_EQ(::stat(path("real.json").c_str(), &st), 0);
    // The mask drops the file type bits that `st_mode` also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp")) << entry.path();
    }
}

// Missing parent directories are created on the way. The file had no earlier mode to keep, so it
// gets 0666 less the umask: 0666 & ~022 is 0644.
TEST_F(CustomBlockSampleFile, NewFileInNewDirectoriesFollowsTheUmask) {
    // The umask belongs to the whole process, so the old one is put back right after the write,
    // before a failing assertion can leave the test.
    mode_t old = ::umask(022);
    auto written = write_sample_file(path("data/sub/x.json"), json{{"rows", json::array()}}, false, false);
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(path("data/sub/x.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Replacing a FIFO by a renamed file would end its being a FIFO, so the text has to go through the
// existing node. A directory takes no text, and the write fails with the path in its message.
TEST_F(CustomBlockSampleFile, AFifoIsWrittenInPlaceAndADirectoryFails) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::string received;
    // A blocking open of a FIFO for writing waits until somebody opens it for reading, so the
    // reader needs a thread of its own.
    std::thread reader([&] {
        std::ifstream in(path("fifo"));
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    auto written = write_sample_file(path("fifo"), json{{"rows", json::array()}}, false, false);
    // The join comes before the assertion because a failing assertion returns from the test, and
    // destroying a thread that is still joinable terminates the process. It also makes `received`
    // complete before it is compared.
    reader.join();
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(received, "{\n  \"rows\": []\n}\n");
    struct stat st {};
    ASSERT_EQ(::lstat(path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    fs::create_directory(path("dir"));
    auto refused = write_sample_file(path("dir"), json::object(), false, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Failed to write " + path("dir").string());
}

// In UTF-8 `É` is two bytes, neither of them an ASCII letter, so that key starts with `v`; the `é`
// further on gives one underscore and not two.
TEST(CustomBlockSample, SlugKeysAndDisplayNames) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> slugs = {
        {"Q3 Sales & Ops (final)", "q3_sales_ops_final"},
        {"Événements 2024", "v_nements_2024"},
        {"__Tasks__", "tasks"},
        {"!!!", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, slug] : slugs) EXPECT_EQ(slug_key(text), slug) << text;

    // Runs both steps, reading the answer and picking the name, so a field of the wrong kind is
    // shown to end as no name and not as an error.
    auto name_of = [](std::string_view text) {
        return data_source_display_name(read_data_source_answer(json::parse(text)));
    };
    EXPECT_EQ(name_of(R"({"title":[{"plain_text":"Ta"},{"plain_text":"sks"}],"name":"n"})"), "Tasks");
    EXPECT_EQ(name_of(R"({"title":[],"name":"Named"})"), "Named");
    EXPECT_EQ(name_of(R"({"title":[],"name":""})"), std::nullopt);
    EXPECT_EQ(name_of(R"({"title":"Flat","name":7})"), std::nullopt);
    EXPECT_EQ(name_of(R"(["Named"])"), std::nullopt);
}

// An answer is first read into its record and then parsed into an outcome. Pages and blocks differ
// on null: a page's `custom_page` must be an object when it is present, while a block of type
// `custom_block` may hold null and is then custom without a definition.
TEST(CustomBlockApi, PageAndBlockAnswersAreChecked) {
    struct Case {
        const char* answer;
        bool page;
        std::string expected;  // "custom <def>", "ordinary", or "error: ..."
    };
    // The dash stands for a custom page with no definition, as `{}` gives. An empty definition ID
    // cannot be mistaken for it, since that is an error.
    auto page_outcome = [](const Result<PageRecord>& r) -> std::string {
        if (!r) return "error: " + r.error().message();
        return r->custom ? "custom " + r->definition_id.value_or("-") : "ordinary";
    };
    auto block_outcome = [](const Result<BlockRecord>& r) -> std::string {
        if (!r) return "error: " + r.error().message();
        return r->custom ? "custom " + r->definition_id.value_or("-") : "ordinary";
    };
    const std::vector<Case> cases = {
        {R"({"id":"p","url":"https://x/p"})", true, "ordinary"},
        {R"({"id":"p","url":"https://x/p","custom_page":{}})", true, "custom -"},
        {R"({"id":"p","url":"https://x/p","custom_page":{"definition_id":"d"}})", true, "custom d"},
        {R"({"id":"p","url":"https://x/p","custom_page":null})", true,
         "error: Page response included invalid custom page configuration."},
        {R"({"id":"p","url":"https://x/p","custom_page":{"definition_id":""}})", true,
         "error: Response included an invalid custom block definition ID."},
        {R"({"id":"p","url":"https://x/p","custom_page":{"definition_id":null}})", true,
         "error: Response included an invalid custom block definition ID."},
        {R"({"id":"","url":"https://x/p"})", true, "error: Page response did not include an ID."},
        {R"({"id":"p"})", true, "error: Page response did not include a URL."},
        {R"({"id":"b","type":"paragraph"})", false, "ordinary"},
        {R"({"id":"b","type":"custom_block","custom_block":null})", false, "custom -"},
        {R"({"id":"b","type":"custom_block","custom_block":{"definition_id":"d"}})", false, "custom d"},
        {R"({"id":"b","type":"custom_block"})", false,
         "error: Block response did not include custom block configuration."},
        {R"({"id":"b","type":7})", false, "error: Block response did not include a type."},
        {R"({"type":"paragraph"})", false, "error: Block response did not include an ID."},
    };
    for (const Case& c : cases) {
        json answer = json::parse(c.answer);
        // The record is dereferenced directly, so a case added to the table must be one that the
        // record accepts; the refusals expected here come from the parse step after it.
        EXPECT_EQ(c.page ? page_outcome(parse_page_response(*vlx::json::from_json_value<PageAnswer>(answer)))
                         : block_outcome(parse_block_response(*vlx::json::from_json_value<BlockAnswer>(answer))),
                  c.expected)
            << c.answer;
    }
    // The IDs go into later paths: the answer's record refuses one that names another path.
    EXPECT_FALSE(vlx::json::from_json_value<PageAnswer>(json::parse(R"({"id":"..","url":"https://x/p"})")));
    EXPECT_FALSE(vlx::json::from_json_value<BlockAnswer>(json::parse(R"({"id":"b\u0007","type":"paragraph"})")));
}

// The check gives true when the instance has no definition yet, false when it already has the
// requested one, and an error when it has a different one.
TEST(CustomBlockApi, DefinitionBindingAndLinks) {
    const std::string def = "0123abcd-0000-4000-8000-00000000abcd";
    EXPECT_EQ(check_definition_binding("i", std::nullopt, def).value(), true);
    EXPECT_EQ(check_definition_binding("i", def, def).value(), false);
    // IDs are compared without hyphens and without regard to case, so these 32 digits, joined from
    // two literals, count as the same definition.
    EXPECT_EQ(check_definition_binding("i",
                                       "0123ABCD000040008000"
                                       "00000000abcd",
                                       def)
                  .value(),
              false);
    auto refused = check_definition_binding("inst", "other", def);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Custom block `inst` is already bound to definition `other`.");
    EXPECT_EQ(refused.error().exit_code(), 5);

    auto url = Url::parse("https://www.vellix.so/ws/Page-abc?pvs=4#old").value();
    // The old fragment is replaced and the query stays. The block ID loses its hyphens, so `#old`
    // becomes `#1234567890`.
    EXPECT_EQ(custom_block_link(url, "1234-5678-90"), "https://www.vellix.so/ws/Page-abc?pvs=4#1234567890");
}

// Fills just the fields these cases vary. With no definition the state keeps its default, while an
// empty definition still creates a state; the tests below expect both to count as not deployed.
Capability capability(std::string tag, std::string key, std::optional<std::string> definition) {
    Capability c;
    c.tag = std::move(tag);
    c.key = std::move(key);
    if (definition) c.state = CapabilityState{std::nullopt, std::move(definition)};
    return c;
}

// A candidate is tagged `custom_block` and has a non-empty definition. Without a key there must be
// exactly one; with a key, the error tells an unknown one from one that is not deployed.
TEST(CustomBlockMake, ChoosesTheDeployedCustomBlock) {
    auto outcome = [](std::vector<Capability> caps, std::optional<std::string> key) -> std::string {
        auto r = resolve_custom_block_key(caps, key);
        if (!r) return "error: " + r.error().message();
        return r->key + " " + r->definition_id;
    };
    // One deployed block sits among three entries to be passed over: another tag, no definition
    // and an empty definition.
    const std::vector<Capability> one = {capability("sync", "tasks", "s"), capability("custom_block", "chart", "d1"),
                                         capability("custom_block", "draft", std::nullopt),
                                         capability("custom_block", "empty", "")};
    EXPECT_EQ(outcome(one, std::nullopt), "chart d1");
    EXPECT_EQ(outcome(one, "chart"), "chart d1");
    // The key does exist, but on a `sync` capability, so it is reported as not found. The next
    // case shows that letter case matters too.
    EXPECT_EQ(outcome(one, "tasks"), "error: Custom block key `tasks` was not found.");
    EXPECT_EQ(outcome(one, "Chart"), "error: Custom block key `Chart` was not found.");
    EXPECT_EQ(outcome(one, "draft"), "error: Custom block key `draft` is not deployed.");
    EXPECT_EQ(outcome(one, "empty"), "error: Custom block key `empty` is not deployed.");
    EXPECT_EQ(outcome({capability("sync", "tasks", "s")}, std::nullopt),
              "error: No deployed custom blocks were found for this worker.");
    // The keys in the message are sorted by bytes, so `Mid` comes before `alpha` because upper
    // case sorts first, and the order of the input does not show.
    EXPECT_EQ(outcome({capability("custom_block", "zeta", "1"), capability("custom_block", "alpha", "2"),
                       capability("custom_block", "Mid", "3")},
                      std::nullopt),
              "error: Multiple custom blocks are deployed: Mid, alpha, zeta.");
}

// The runner's own words (`--yes` for npm, `dlx` for pnpm) go before the package name, and the
// shell's options after it, with the passed-through arguments last.
TEST(CustomBlockDevShell, CommandLinesAndDocuments) {
    // `a b` has to stay one argument, since the list is neither quoted nor split.
    const std::vector<std::string> passthrough = {"--open", "a b"};
    EXPECT_EQ(dev_shell_args(PackageManager::Npm, 3000, true, passthrough),
              (std::vector<std::string>{"--yes", std::string(DEV_SHELL_PACKAGE), "--port", "3000", "--json", "--open",
                                        "a b"}));
    EXPECT_EQ(dev_shell_args(PackageManager::Pnpm, std::nullopt, false, {}),
              (std::vector<std::string>{"dlx", std::string(DEV_SHELL_PACKAGE)}));
    // A lone 0xFF byte is not valid UTF-8, so it is replaced by U+FFFD, whose three bytes are EF
    // BF BD.
    EXPECT_EQ(join_command_args(std::vector<std::string>{"a", "b\xff"}), "a b\xEF\xBF\xBD");

    // Both keys may be missing, but `rows` must be an array and `schema` an object when present;
    // null counts as present and is refused.
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{{R"({})", true},
                                                                            {R"({"rows":[],"schema":{}})", true},
                                                                            {R"([])", false},
                                                                            {R"({"rows":{}})", false},
                                                                            {R"({"schema":[]})", false},
                                                                            {R"({"schema":null})", false}}) {
        EXPECT_EQ(is_data_source_document(json::parse(text)), ok) << text;
    }
}

// A destination may be an existing directory or lie below several missing ones. What decides is
// the nearest thing already there on the way.
TEST(CustomBlockQuickstart, DestinationCheck) {
    test::TempDir tmp;
    fs::create_directories(tmp.path() / "existing");
    test::write_file(tmp.path() / "file", "x");
    // `fs::exists` follows links and says false for this one although its name is taken, so a
    // plain existence test would treat the path as free.
    fs::create_symlink("missing", tmp.path() / "dangling");

    EXPECT_TRUE(check_quickstart_destination(tmp.path() / "existing"));
    EXPECT_TRUE(check_quickstart_destination(tmp.path() / "new/deeper/project"));
    for (const char* bad : {"file/project", "dangling/project"}) {
        auto refused = check_quickstart_destination(tmp.path() / bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().message(), "Destination contains a non-directory or dangling symlink.");
    }
    // The probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(tmp.path() / "existing"));
    // Root is not held back by permission bits, so for it the locked directory would be writable
    // and there would be nothing to refuse.
    if (::geteuid() != 0) {
        fs::create_directories(tmp.path() / "locked");
        ::chmod((tmp.path() / "locked").c_str(), 0500);
        // The result is kept and asserted only after the mode is back at 0700, so a failure does
        // not leave a directory whose contents cannot be removed.
        auto refused = check_quickstart_destination(tmp.path() / "locked/project");
        ::chmod((tmp.path() / "locked").c_str(), 0700);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Destination is not writable");
    }
    // A shell has no way to write a single quote inside single quotes, so the quoting is closed,
    // an escaped quote added and the quoting opened again.
    EXPECT_EQ(shell_single_quoted("it's"), "'it'\\''s'");
}

}  // namespace
}  // namespace vlx
