// SKILL.md: reading the front matter, the skill checks, rendering, setting the page ID line and
// names from page titles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/skills/skill_md.h"
#include "fd_capture.h"
#include "scoped_env.h"
#include "support/temp_home.h"

namespace vlx {
using namespace skills;
namespace {

namespace fs = std::filesystem;

// Writes a SKILL.md byte for byte and reads it back through read_skill_md. The directory is called
// my-skill while the cases use other names: reading does not compare the two, that belongs to
// validate_skill_md.
class SkillMdFile : public ::testing::Test {
protected:
    fs::path skill_dir() const { return dir_.path() / "my-skill"; }
    Result<SkillMd> read(const std::string& text) {
        test::write_file(skill_dir() / "SKILL.md", text);
        return read_skill_md(skill_dir());
    }
    test::TempDir dir_;
};

TEST_F(SkillMdFile, ReadsNameDescriptionPageIdAndBody) {
    struct Case {
        std::string text;
        std::string name, description, body;
        std::optional<std::string> page_id;
    };
    // One empty line after the closing delimiter is a separator and not part of the body, so
    // "---\n\n\nx" leaves "\nx". Without that empty line the body starts right after the
    // delimiter, and its own trailing line feeds are kept.
    const Case cases[] = {
        {"---\nname: pdf\ndescription: Fill PDFs\nvellix_page_id: p-1\n---\n# Body\n\n", "pdf", "Fill PDFs",
         "# Body\n\n", "p-1"},
        // CRLF delimiters, a closing line with a stray CR and no final line feed.
        {"---\r\nname: pdf\r\n---\r\r\nBody", "pdf", "", "Body", std::nullopt},
        {"---\nname: pdf\n---", "pdf", "", "", std::nullopt},
        // Two empty lines after the closing line keep one; scalars of any type are their text.
        {"---\nname: 123\ndescription: true\n---\n\n\nx", "123", "true", "\nx", std::nullopt},
        // Unknown keys are ignored, repeated ones too; null forms and a blank page ID are absent.
        {"---\nname: a\nlicense: [MIT]\nlicense: x\ndescription: ~\nvellix_page_id: ''\n---\nb\n", "a", "", "b\n",
         std::nullopt},
        {"---\nname: a\nvellix_page_id:   \n---\nb\n", "a", "", "b\n", std::nullopt},
        {"---\nname: &n x\ndescription: *n\n---\nb", "x", "x", "b", std::nullopt},
        // A line "--- " is no closing line.
        {"---\nname: a\ndescription: |\n  --- \n---\nb", "a", "--- \n", "b", std::nullopt},
    };
    for (const Case& c : cases) {
        auto skill = read(c.text);
        // The error message is evaluated only when the assertion fails, so calling error() here is
        // valid.
        ASSERT_TRUE(skill) << c.text << "\n" << skill.error().message();
        EXPECT_EQ(skill->name, c.name) << c.text;
        EXPECT_EQ(skill->description, c.description) << c.text;
        EXPECT_EQ(skill->body, c.body) << c.text;
        EXPECT_EQ(skill->vellix_page_id, c.page_id) << c.text;
    }
}

// The checks run in stages: the opening line, the closing line, the YAML between them, then the
// name. A file failing at one stage gets that stage's message, whatever follows.
TEST_F(SkillMdFile, RefusesFilesWithoutAUsableFrontMatter) {
    const std::string no_opening = "SKILL.md does not start with a `---` frontmatter block.";
    const std::string no_closing = "SKILL.md frontmatter has no closing `---` line.";
    const std::string yaml = "Failed to parse SKILL.md frontmatter as YAML: ";
    const std::string no_name = "SKILL.md frontmatter is missing a `name`.";
    // The opening must be exactly `---` with a line end at the very start, so a byte order mark, a
    // blank line or a leading space is enough to refuse it. A line `--- ` with a trailing blank
    // closes nothing, but YAML still reads it as the start of a document: without a later `---`
    // the block is unclosed, with one it holds two documents. An empty block is a parse error,
    // while `--- &a` is an anchored empty node and gets as far as the missing name.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF---\nname: a\n---\n", no_opening},
        {"\n---\nname: a\n---\n", no_opening},
        {"---", no_opening},
        {" ---\nname: a\n---\n", no_opening},
        {"---\n", no_closing},
        {"---\nname: a\n--- \nbody", no_closing},
        {"---\n---\nbody", yaml + "EOF while parsing a value"},
        {"---\n# only a comment\n\n---\nbody", yaml + "EOF while parsing a value"},
        {"---\n \t# an indented comment\r\n \t\r\n---\nbody", yaml + "EOF while parsing a value"},
        {"---\nname: a\nname: b\n---\n", yaml + "duplicate field `name`"},
        {"---\n- a\n---\n", yaml + "invalid type: sequence, expected struct FrontmatterIn"},
        {"---\njust text\n---\n", yaml + "invalid type: string \"just text\", expected struct FrontmatterIn"},
        {"---\n~\n---\n", yaml + "invalid type: unit value, expected struct FrontmatterIn"},
        {"---\n&a Null\n---\n", yaml + "invalid type: unit value, expected struct FrontmatterIn"},
        {"---\n--- &a\n---\nbody", no_name},
        {"---\nname: [a]\n---\n", yaml + "name: invalid type: sequence, expected a string"},
        {"---\nname: a\n--- \nname: b\n---\nbody",
         yaml + "deserializing from YAML containing more than one document is not supported"},
        {"---\nname: ''\n---\nbody", no_name},
        {"---\ndescription: d\n---\nbody", no_name},
        {"---\nname: \"  \"\n---\nbody", no_name},
    };
    for (const auto& [text, message] : cases) {
        auto skill = read(text);
        ASSERT_FALSE(skill) << text;
        EXPECT_EQ(skill.error().message(), message) << text;
        EXPECT_EQ(skill.error().kind(), CliError::Kind::Other) << text;
        EXPECT_EQ(skill.error().exit_code(), 1);
    }
}

TEST_F(SkillMdFile, MissingFileAndInvalidUtf8) {
    // The directory must exist here, so that the missing file is what gets reported.
    fs::create_directories(skill_dir());
    auto missing = read_skill_md(skill_dir());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No SKILL.md found in `" + skill_dir().string() + "`.");
    EXPECT_EQ(missing.error().hint(),
              "A skill directory must contain a SKILL.md file. See " + std::string(AGENT_SKILLS_SPEC_URL) + ".");
    fs::create_directories(skill_dir() / "SKILL.md");
    EXPECT_FALSE(read_skill_md(skill_dir()));  // a directory of that name

    // The directory made above has to go before read() can write a file under the same name.
    fs::remove(skill_dir() / "SKILL.md");
    // 0xE9 opens a three-byte UTF-8 sequence, but a line feed follows, so the text is invalid.
    // This counts as a failure to read the file, of kind Io, unlike the front matter errors of
    // kind Other.
    auto invalid = read("---\nname: caf\xE9\n---\nbody");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind(), CliError::Kind::Io);
    EXPECT_EQ(invalid.error().message(), "Failed to read " + (skill_dir() / "SKILL.md").string());
}

// The rules apply to the name first (length, characters, outer hyphens, double hyphens), then to
// the description, then to the body. An input here breaks one rule at a time, which keeps the
// expected message unambiguous.
TEST_F(SkillMdFile, ValidationRulesInOrder) {
    auto skill = [](std::string name, std::string description, std::string body = "Do it.\n") {
        return SkillMd{std::move(name), std::move(description), std::move(body), std::nullopt};
    };
    const std::string ok_description = "Does things.";
    // A refused character is quoted whole: for the accented letter, both of its UTF-8 bytes and
    // not just the first.
    const std::pair<SkillMd, std::string> cases[] = {
        {skill(std::string(65, 'a'), ok_description),
         "Skill name `" + std::string(65, 'a') + "` must be 1-64 characters, but is 65 characters."},
        {skill("PDF", ok_description), "Skill name `PDF` contains `P`, which is not allowed."},
        {skill("caf\xC3\xA9", ok_description), "Skill name `caf\xC3\xA9` contains `\xC3\xA9`, which is not allowed."},
        {skill("a_b", ok_description), "Skill name `a_b` contains `_`, which is not allowed."},
        {skill("-pdf", ok_description), "Skill name `-pdf` must not start or end with a hyphen."},
        {skill("pdf-", ok_description), "Skill name `pdf-` must not start or end with a hyphen."},
        {skill("pdf--tools", ok_description), "Skill name `pdf--tools` must not contain consecutive hyphens."},
        {skill("pdf", " \n\t"), "Skill description is empty."},
        {skill("pdf", std::string(1025, 'x')), "Skill description is 1025 characters, but the maximum is 1024."},
        {skill("pdf", ok_description, "\n \n"), "SKILL.md has no content below the frontmatter."},
    };
    fs::create_directories(dir_.path() / "pdf");
    for (const auto& [input, message] : cases) {
        auto checked = validate_skill_md(input, dir_.path() / "pdf");
        ASSERT_FALSE(checked) << message;
        EXPECT_EQ(checked.error().message(), message);
        EXPECT_EQ(checked.error().kind(), CliError::Kind::Other);
    }
    // 1024 two-byte letters take 2048 bytes and are still accepted, so the limit counts
    // characters, not bytes.
    std::string two_byte;
    for (int i = 0; i < 1024; ++i) two_byte += "\xC3\xA9";
    test::CaptureFd err;
    EXPECT_TRUE(validate_skill_md(skill(std::string(64, 'a'), two_byte), dir_.path() / std::string(64, 'a')));
    EXPECT_TRUE(validate_skill_md(skill("pdf", std::string(1024, 'x')), dir_.path() / "pdf"));
    // Names at the limit that match their directory give no warning. The directory of 64 letters
    // was not created, so the comparison works on the path alone.
    EXPECT_EQ(err.take(), "");
}

// A differing directory name is no error: the check succeeds and prints. Comparing the whole
// captured text, instead of searching in it, is what proves that the warning comes once.
TEST_F(SkillMdFile, WarnsOnceWhenTheDirectoryNameDiffers) {
    fs::create_directories(dir_.path() / "other");
    test::ScopedEnv env;
    env.unset("CLICOLOR_FORCE");
    test::CaptureFd err;
    EXPECT_TRUE(validate_skill_md(SkillMd{"pdf", "d", "b", std::nullopt}, dir_.path() / "other"));
    EXPECT_EQ(err.take(),
              "warning: Directory `other` does not match the skill name `pdf`; the agentskills spec expects them to "
              "match.\n");
}

// The body follows after one empty line, with its trailing line feeds reduced to one: "#
// Body\n\n\n" becomes "# Body\n". A body of line feeds alone counts as empty and drops the
// separating line too. An empty description is still written as '', whereas an absent page ID gets
// no line.
TEST(SkillMdRender, FrontMatterThenBody) {
    struct Case {
        SkillMd skill;
        std::string text;
    };
    // Values that YAML would read as another type, such as 123 or true, are quoted to stay
    // strings. A description of several lines becomes a |- block, whose minus sign adds no final
    // line feed, and a long one is not folded.
    const Case cases[] = {
        {{"pdf", "Fill PDFs", "# Body\n\n\n", "p-1"},
         "---\nname: pdf\ndescription: Fill PDFs\nvellix_page_id: p-1\n---\n\n# Body\n"},
        {{"pdf", "", "", std::nullopt}, "---\nname: pdf\ndescription: ''\n---\n"},
        {{"123", "true", "\n\n", std::nullopt}, "---\nname: '123'\ndescription: 'true'\n---\n"},
        {{"pdf", "a: b\nsecond line", "x\r\n", std::nullopt},
         "---\nname: pdf\ndescription: |-\n  a: b\n  second line\n---\n\nx\r\n"},
        {{"pdf", "caf\xC3\xA9 " + std::string(200, 'w'), "x", std::nullopt},
         "---\nname: pdf\ndescription: caf\xC3\xA9 " + std::string(200, 'w') + "\n---\n\nx\n"},
    };
    for (const Case& c : cases) {
        auto text = render_skill_md(c.skill);
        ASSERT_TRUE(text);
        EXPECT_EQ(text.value(), c.text);
    }
}

TEST_F(SkillMdFile, RenderedFilesReadBack) {
    // The description holds ": ", " #", quotes and a line starting with "- ", each of which means
    // something in YAML, so an unquoted single line would not read back the same. The empty line
    // that rendering puts before the body is the one that reading drops.
    const SkillMd skill{"pdf", "Use it when: \"PDF\" # forms\n- twice", "Body\n",
                        "0f4c2d8e-0000-4000-8000-000000000001"};
    auto text = render_skill_md(skill);
    ASSERT_TRUE(text);
    auto back = read(text.value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, skill.name);
    EXPECT_EQ(back->description, skill.description);
    EXPECT_EQ(back->body, skill.body);
    EXPECT_EQ(back->vellix_page_id, skill.vellix_page_id);
}

// An existing ID line is removed wherever it stands, and the new one goes in directly before the
// closing delimiter.
TEST_F(SkillMdFile, SettingThePageIdKeepsEveryOtherByte) {
    const fs::path path = skill_dir() / "SKILL.md";
    struct Case {
        std::string before;
        std::string id;
        // Empty when the ID must be refused.
        std::string after;
    };
    // The key is recognised in quotes and with a blank before the colon, but not when indented or
    // when it is merely the start of a longer key. The inserted line ends in a bare line feed even
    // in a CRLF file. The ID with a line feed would add a second key to the front matter, so it is
    // refused, not quoted.
    const Case cases[] = {
        {"---\nvellix_page_id: old\nname: a\n---\nbody\n", "new-id",
         "---\nname: a\nvellix_page_id: new-id\n---\nbody\n"},
        {"---\r\nname: a\r\n'vellix_page_id' : x\r\n---\r\n\r\nbody\r\n", "p2",
         "---\r\nname: a\r\nvellix_page_id: p2\n---\r\n\r\nbody\r\n"},
        {"---\nname: a\n  vellix_page_id: nested\nvellix_page_idx: y\n---\n", "p3",
         "---\nname: a\n  vellix_page_id: nested\nvellix_page_idx: y\nvellix_page_id: p3\n---\n"},
        // An ID that would not read back as itself plain is quoted.
        {"---\nname: a\n---\n", "x\ndescription: injected", ""},
        {"---\nname: a\n---\n", "#1: two", "---\nname: a\nvellix_page_id: '#1: two'\n---\n"},
        {"---\nname: a\n---\n", "123", "---\nname: a\nvellix_page_id: '123'\n---\n"},
    };
    for (const Case& c : cases) {
        test::write_file(path, c.before);
        ::chmod(path.c_str(), 0640);
        Status set = write_skill_md_page_id(path, c.id);
        if (c.after.empty()) {
            ASSERT_FALSE(set) << c.id;
            // A refusal must come before anything is written, leaving the file as it was.
            EXPECT_EQ(test::read_file(path), c.before);
            continue;
        }
        ASSERT_TRUE(set) << set.error().message();
        EXPECT_EQ(test::read_file(path), c.after);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits. A writer that replaces the file with a new one has to
        // carry the permissions over, or this mode would be lost.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    // No temporary file may stay beside SKILL.md, neither after a success nor after the refused
    // ID.
    EXPECT_EQ(test::list_files(skill_dir()), std::vector<std::string>{"SKILL.md"});

    test::write_file(path, "no front matter\n");
    auto refused = write_skill_md_page_id(path, "p");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "SKILL.md does not start with a `---` frontmatter block.");
}

// Runs of other characters become one hyphen and outer hyphens are dropped, so the names meet the
// rules of validate_skill_md; a title with nothing usable gets a fixed name.
TEST(SkillNameFromTitle, LowerCaseWordsJoinedByHyphens) {
    // The cut comes at 64 characters and a hyphen left at its end goes too: 63 letters plus " b"
    // make 65 characters, the cut leaves 63 letters and a hyphen, and 63 letters remain. The
    // Kelvin literal is split in two because the `e` after \xAA would otherwise be read as another
    // hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"PDF Tools (beta)", "pdf-tools-beta"},
        {"HELLO BIG WORLD!", "hello-big-world"},
        {"\xC3\x89t\xC3\xA9 Plan", "t-plan"},  // non-ASCII letters become hyphens
        {"", "untitled-skill"},
        {"?!...", "untitled-skill"},
        {"A1_b2", "a1-b2"},
        {"\xE2\x84\xAA"
         "elvin",
         "kelvin"},  // KELVIN SIGN lowers to k
        {std::string(70, 'a') + " b", std::string(64, 'a')},
        {std::string(63, 'a') + " b", std::string(63, 'a')},
    };
    for (const auto& [title, name] : cases) EXPECT_EQ(skill_name_from_title(title), name) << title;
}

}  // namespace
}  // namespace vlx
