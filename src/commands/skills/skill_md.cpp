/*
 * Turns the text of a SKILL.md into a SkillMd and back, sets the page ID inside existing text, and
 * derives a skill name from a page title. Parsing and setting the page ID both start at
 * find_frontmatter, which gives byte offsets into the caller's text. The parser reads the YAML
 * between those offsets, while the setter edits the same range as text without going through
 * parse_frontmatter. Rendering builds the whole text anew from the SkillMd fields, so front matter
 * keys other than the three known ones are lost in a parse followed by a render.
 */
#include "commands/skills/skill_md.h"

#include <utf8proc.h>

#include "util/ascii.h"
#include "util/page_id_lines.h"
#include "util/utf8.h"
#include "util/whitespace.h"
#include "util/yaml_reader.h"
#include "util/yaml_writer.h"

namespace vlx::skills {

namespace {

constexpr std::string_view kNoOpeningMessage = "SKILL.md does not start with a `---` frontmatter block.";
constexpr std::string_view kNoOpeningHint =
    "Begin the file with `---`, a `name:` and `description:` line, and a closing `---`.";
constexpr std::string_view kNoClosingMessage = "SKILL.md frontmatter has no closing `---` line.";
constexpr std::string_view kNoClosingHint = "Close the frontmatter block with a `---` line before the skill content.";

// Where the front matter lies: [front_start, close_start) is the YAML text, the closing line
// runs from close_start to close_end (after its line feed, when it has one).
struct FrontmatterBounds {
    std::size_t front_start = 0;
    std::size_t close_start = 0;
    std::size_t close_end = 0;
};

// Scans for the first later line that is exactly `---` once its CR and LF are trimmed; a `---`
// followed by a space does not close the block. For "---\nname: a\n---\nBody" the result is
// front_start 4, close_start 12 and close_end 16. The opening line needs its line feed, so a text
// of just `---` fails as unopened, not as unclosed.
Result<FrontmatterBounds> find_frontmatter(std::string_view text) {
    FrontmatterBounds bounds;
    if (text.size() > 3 && text.starts_with("---\n")) {
        bounds.front_start = 4;
    } else if (text.size() > 3 && text.starts_with("---\r\n")) {
        bounds.front_start = 5;
    } else {
        return CliError::other(std::string(kNoOpeningMessage), std::string(kNoOpeningHint));
    }
    std::size_t at = bounds.front_start;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a line feed runs to the end of the text, so a closing `---` there
        // still counts and leaves an empty body.
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = trim_ascii_end(text.substr(at, next - at), "\r\n");
        if (line == "---") {
            bounds.close_start = at;
            bounds.close_end = next;
            return bounds;
        }
        at = next;
    }
    return CliError::other(std::string(kNoClosingMessage), std::string(kNoClosingHint));
}

// A field stays unset both when its key is absent and when it holds a null. Which of them are
// required is decided in parse_skill_md, not here.
struct FrontmatterIn {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> vellix_page_id;
};

// Only blank lines and comments: the text holds no YAML document at all.
bool has_no_document(std::string_view text) {
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        const std::string_view content = trim_ascii_start(line, " \t\r");
        if (!content.empty() && content.front() != '#') return false;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return true;
}

// Names a value's kind for the "invalid type" messages. Null gets here only for a root written out
// as `~` or `null`, because parse_frontmatter returns early for an empty one.
std::string unexpected(const yaml::Value& value) {
    using Kind = yaml::Value::Kind;
    switch (value.kind) {
        case Kind::Null: return "unit value";
        case Kind::Bool: return "boolean `" + value.text + "`";
        case Kind::Int: return "integer `" + value.text + "`";
        case Kind::Float: return "floating point `" + value.text + "`";
        case Kind::String: return "string \"" + value.text + "\"";
        case Kind::Sequence: return "sequence";
        case Kind::Mapping: return "map";
    }
    return "value";
}

// The three keys of the front matter; any other key is passed over, whatever it holds. A known
// key twice is an error; a plain null counts as absent; every other scalar is taken as its text.
Result<FrontmatterIn> parse_frontmatter(std::string_view text) {
    // This also covers an opening `---` followed at once by the closing one, where the text
    // between them is empty.
    if (has_no_document(text)) return CliError::plain_message("EOF while parsing a value");
    // Repeats are let through the reader so that an unknown key given twice does no harm; the loop
    // below rejects repeats of the three known keys itself.
    auto parsed = yaml::parse(text, yaml::ParseOptions{.allow_repeated_keys = true});
    if (!parsed) {
        std::string message = parsed.error().message();
        // The match is on the reader's exact wording. If that wording changes, the reader's own
        // message is passed on instead and nothing else breaks.
        if (message == "more than one YAML document") {
            message = "deserializing from YAML containing more than one document is not supported";
        }
        return CliError::plain_message(std::move(message));
    }
    const yaml::Value& root = parsed.value();
    FrontmatterIn out;
    // A root written as nothing reads as a mapping without keys; a written null ("~", "null") is a
    // scalar like any other.
    if (root.kind == yaml::Value::Kind::Null && root.text.empty()) return out;
    if (root.kind != yaml::Value::Kind::Mapping) {
        return CliError::plain_message("invalid type: " + unexpected(root) + ", expected struct FrontmatterIn");
    }
    for (const yaml::Entry& entry : root.entries) {
        if (entry.key.kind != yaml::Value::Kind::String) continue;
        std::optional<std::string>* slot = nullptr;
        if (entry.key.text == "name") slot = &out.name;
        else if (entry.key.text == "description") slot = &out.description;
        else if (entry.key.text == "vellix_page_id") slot = &out.vellix_page_id;
        if (slot == nullptr) continue;
        // Seen before, even as null.
        bool seen = false;
        // Walks the entries up to the current one, found by its address. Checking whether the slot
        // is already filled would not do, since `name:` with a null followed by `name: a` leaves
        // it unset the first time.
        for (const yaml::Entry& other : root.entries) {
            if (&other == &entry) break;
            if (other.key.kind == yaml::Value::Kind::String && other.key.text == entry.key.text) seen = true;
        }
        if (seen) return CliError::plain_message("duplicate field `" + entry.key.text + "`");
        switch (entry.value.kind) {
            case yaml::Value::Kind::Null: break;
            case yaml::Value::Kind::Sequence:
            case yaml::Value::Kind::Mapping:
                return CliError::plain_message(entry.key.text + ": invalid type: " + unexpected(entry.value) +
                                               ", expected a string");
            default: *slot = entry.value.text; break;
        }
    }
    return out;
}

// The value written for the page ID: a plain scalar where one reads back as the same text,
// else quoted. It must stay on the line of its key, so a line feed in it is refused.
Result<std::string> page_id_line(std::string_view page_id) {
    yaml::Writer writer;
    writer.begin_mapping();
    writer.key("vellix_page_id");
    writer.text(page_id);
    writer.end_mapping();
    auto rendered = writer.finish();
    if (!rendered) return std::move(rendered).error();
    const std::string& line = rendered.value();
    // The only line feed allowed is the final one. A result with none is refused too, because the
    // closing `---` is appended straight after this line.
    if (line.find('\n') != line.size() - 1) {
        return CliError::other("The page ID cannot be written on one line of the SKILL.md frontmatter.");
    }
    return line;
}

}  // namespace

Result<SkillMd> parse_skill_md(std::string_view text) {
    VLX_TRY_ASSIGN(FrontmatterBounds bounds, find_frontmatter(text));
    auto front = parse_frontmatter(text.substr(bounds.front_start, bounds.close_start - bounds.front_start));
    if (!front) {
        return CliError::other("Failed to parse SKILL.md frontmatter as YAML: " + front.error().message(),
                               "The frontmatter must be a YAML mapping with `name` and `description` keys.");
    }
    FrontmatterIn& in = front.value();
    // Trimming is for the blank test only; the name is stored as written, so surrounding spaces in
    // a quoted name remain for validate_skill_md to reject.
    if (!in.name || trim_unicode_whitespace(*in.name).empty()) {
        return CliError::other("SKILL.md frontmatter is missing a `name`.",
                               "Add `name: <skill-name>` (lowercase letters, digits, and hyphens).");
    }
    SkillMd skill;
    skill.name = std::move(*in.name);
    skill.description = in.description.value_or("");
    if (in.vellix_page_id && !trim_unicode_whitespace(*in.vellix_page_id).empty())
        skill.vellix_page_id = std::move(in.vellix_page_id);
    std::string_view body = text.substr(bounds.close_end);
    // Drops at most one blank line, the separator that render_skill_md puts after the closing
    // `---`. Further blank lines belong to the body: "\n\nText" becomes "\nText".
    if (body.starts_with("\r\n")) {
        body.remove_prefix(2);
    } else if (body.starts_with('\n')) {
        body.remove_prefix(1);
    }
    skill.body = std::string(body);
    return skill;
}

// Rebuilds the text from four pieces: the opening line, the front matter without its old page ID
// lines, the new line, and everything from the closing `---` on. The new line goes in at
// close_start, so it is last in the block. Malformed YAML is not noticed here, as only the two
// `---` lines are looked for.
Result<std::string> with_skill_md_page_id(std::string_view text, std::string_view page_id) {
    VLX_TRY_ASSIGN(FrontmatterBounds bounds, find_frontmatter(text));
    VLX_TRY_ASSIGN(std::string id_line, page_id_line(page_id));
    std::string updated(text.substr(0, bounds.front_start));
    std::string kept = strip_page_id_lines(text.substr(bounds.front_start, bounds.close_start - bounds.front_start));
    // Without this the new key could be joined to the end of the last kept line.
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    updated += kept;
    updated += id_line;
    updated += text.substr(bounds.close_start);
    return updated;
}

Result<std::string> render_skill_md(const SkillMd& skill) {
    yaml::Writer writer;
    writer.begin_mapping();
    writer.key("name");
    writer.text(skill.name);
    writer.key("description");
    writer.text(skill.description);
    if (skill.vellix_page_id) {
        writer.key("vellix_page_id");
        writer.text(*skill.vellix_page_id);
    }
    writer.end_mapping();
    auto yaml_text = writer.finish();
    if (!yaml_text) {
        return CliError::other("Failed to serialize SKILL.md frontmatter: " + yaml_text.error().message(),
                               "Check the skill name and description for unusual characters.");
    }
    // Trailing line feeds are cut and one is added back, so "Text\n\n\n" ends as "Text\n". A body
    // of nothing but line feeds counts as empty, and the output then stops at the closing `---`.
    const std::string_view body = trim_ascii_end(skill.body, "\n");
    std::string out = "---\n" + yaml_text.value() + "---\n";
    if (!body.empty()) {
        out += '\n';
        out += body;
        out += '\n';
    }
    return out;
}

// Letters and digits are copied in lower case and anything else asks for a hyphen, which is
// dropped at the start or after another hyphen. "PDF Tools (v2)!" builds "pdf-tools-v2-", and the
// final trim gives "pdf-tools-v2". Accented letters are not reduced to their base letter: "Café
// Menu" gives "caf-menu". The result meets the name rules that validate_skill_md checks.
std::string skill_name_from_title(std::string_view title) {
    std::string out;
    auto hyphen = [&out] {
        if (!out.empty() && out.back() != '-') out += '-';
    };
    auto add = [&](char32_t lower) {
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            out += static_cast<char>(lower);
        } else {
            hyphen();
        }
    };
    for (std::size_t pos = 0; pos < title.size();) {
        Utf8Char ch = utf8_decode(title, pos);
        pos += ch.length;
        // A byte that is not UTF-8 is one character of something else.
        auto cp = static_cast<utf8proc_int32_t>(ch.valid() ? ch.code_point : 0xFFFD);
        // Handled apart because it lowers to two characters while utf8proc_tolower returns a
        // single code point. "İstanbul" therefore gives "i-stanbul".
        if (cp == 0x0130) {
            // Capital I with dot above lowers to "i" and a combining dot.
            add('i');
            hyphen();
            continue;
        }
        add(static_cast<char32_t>(utf8proc_tolower(cp)));
    }
    // The output is pure ASCII, so a cut by bytes cannot split a character. The trim has to come
    // after it, since the cut can leave a hyphen at the end: 63 letters, a hyphen and more text
    // end up as the 63 letters.
    if (out.size() > SKILL_NAME_MAX_LENGTH) out.resize(SKILL_NAME_MAX_LENGTH);
    const std::string_view name = trim_ascii(out, "-");
    if (name.empty()) return "untitled-skill";
    return std::string(name);
}

}  // namespace vlx::skills
