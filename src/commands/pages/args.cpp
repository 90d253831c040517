/*
 * Declares the command line of the pages commands: the options of each subcommand, the parser of
 * the parent option and the help text they share. Args::describe registers the four argument
 * types, and each type's own describe binds its options to its fields. The parent is turned into a
 * PageParent while arguments are parsed, so run_create gets a typed value. Whether there is enough
 * content is not decided here but in the runners, after the input is read.
 */
#include "commands/pages/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/public_api_args.h"
#include "util/whitespace.h"

namespace vlx::pages {

namespace {

// Ends each failure message of parse_page_parent; a new parent kind has to be added here as well
// as to the comparisons there.
constexpr std::string_view kParentForms = "Use one of: `page:<id>`, `database:<id>`, `data-source:<id>`.";

}  // namespace

// For example " Data_Source : abc " splits at the colon, the ID trims to "abc", and the kind trims
// and folds to "data-source", giving Kind::DataSource with ID "abc".
ValueOrMessage<PageParent> parse_page_parent(std::string_view text) {
    using R = ValueOrMessage<PageParent>;
    // Only the first colon separates, so "page:a:b" has the ID "a:b".
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return R::failure("Invalid parent. " + std::string(kParentForms));
    std::string_view id = trim_unicode_whitespace(text.substr(colon + 1));
    // The ID is checked before the kind, so "other:" is reported as an empty ID and not as an
    // unsupported kind.
    if (id.empty()) return R::failure("Parent id cannot be empty. " + std::string(kParentForms));
    std::string kind(trim_unicode_whitespace(text.substr(0, colon)));
    for (char& c : kind) {
        // Folds only A to Z, whatever the locale; other letters stay as typed and then match no
        // kind.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '_') c = '-';
    }
    PageParent parent;
    parent.id = std::string(id);
    if (kind == "page") parent.kind = PageParent::Kind::Page;
    else if (kind == "database") parent.kind = PageParent::Kind::Database;
    else if (kind == "data-source") parent.kind = PageParent::Kind::DataSource;
    else return R::failure("Unsupported parent kind. " + std::string(kParentForms));
    // The form of the ID is not checked: "page:x" is accepted here and sent on as it is.
    return parent;
}

// The notes describe behaviour that lives in the runners and the frontmatter code, such as a
// frontmatter title setting the page title on create, so a change there needs a change here.
// Backslashes are doubled so that the examples show \n as the user would type it.
std::string help_block() {
    return cli::HelpBlock()
        .heading("Scope:")
        .line("`vlx pages` supports retrieving, creating, and editing pages as Markdown content.")
        .section("Examples:")
        .line("vlx pages get <page-id>")
        .line("vlx pages get <page-id> --json")
        .line("vlx pages create --content '# Title\\n\\nBody'")
        .line("vlx pages create --parent data-source:01234567-89ab-cdef-0123-456789abcdef < page.md")
        .line("vlx pages create                                                           # opens $EDITOR")
        .line("vlx pages edit <page-id> --content '# Updated body'")
        .line("vlx pages edit <page-id> < page.md")
        .line("vlx pages edit <page-id>                                                   # opens $EDITOR")
        .section("Notes:")
        .line("- `vlx pages get` prints page Markdown with page properties prepended as frontmatter by default.")
        .line("- `vlx pages create` and `vlx pages edit` strip a leading frontmatter block from input, so `get` "
              "output can be fed back in. On create, a frontmatter `title` sets the page title; other frontmatter "
              "properties are ignored.")
        .line("- If `vlx pages get` returns truncated Markdown, stderr will suggest using `--json` to inspect "
              "`unknown_block_ids`.")
        .line("- Provide Markdown with `--content`, stdin, or interactively via `$EDITOR`.")
        .line("- `--parent` (create only) is optional: `page:<id>`, `database:<id>`, or `data-source:<id>`.")
        .line("- When no content source is given in a TTY, `$VISUAL` / `$EDITOR` / `vi` is opened.")
        .line("- For properties, templates, or the full Pages API surface, use `vlx api v1/pages`.")
        .section(shared::arguments::ENV_HEADING)
        .env_rows(28, {shared::arguments::EDITOR_ROW, shared::arguments::VISUAL_ROW,
                       shared::arguments::API_BASE_URL_ROW, shared::arguments::API_DOCS_BASE_URL_ROW,
                       shared::arguments::API_TOKEN_PAGES_ROW, shared::arguments::API_VERSION_ROW,
                       shared::arguments::ENV_OTHER_COMMANDS_ROW, shared::arguments::HOME_ROW,
                       shared::arguments::XDG_CACHE_HOME_ROW, shared::arguments::XDG_CONFIG_HOME_ROW})
        .str();
}

void pages::TrashArgs::describe(cli::Args<TrashArgs>& a) {
    a.pos(&TrashArgs::page_id, "page_id").value_name("PAGE_ID").help("The ID of the page to trash").required();
    a.flag(&TrashArgs::yes, "yes").help("Skip confirmation prompt");
    shared::arguments::add_version_arg(a, &TrashArgs::vellix_version);
}

void pages::GetArgs::describe(cli::Args<GetArgs>& a) {
    a.pos(&GetArgs::page_id, "page_id").value_name("PAGE_ID").help("Page ID to retrieve").required();
    // A single flag of its own, where create and edit flatten in the shared output options.
    a.flag(&GetArgs::json, "json").help("Output as JSON");
    shared::arguments::add_version_arg(a, &GetArgs::vellix_version);
}

void pages::CreateArgs::describe(cli::Args<CreateArgs>& a) {
    // A failure message from parse_page_parent belongs to argument parsing, so a malformed parent
    // never reaches run_create.
    a.opt(&CreateArgs::parent, "parent", cli::ValueParser<PageParent>(parse_page_parent))
        .value_name("PARENT")
        .help("Optional parent target, for example `page:<id>`, `database:<id>`, or `data-source:<id>`");
    // Not required: without it run_create passes the absent value to read_markdown_input, which
    // finds the text another way.
    a.opt(&CreateArgs::content, "content")
        .free_text()
        .value_name("MARKDOWN")
        .help("Markdown content to create in the page");
    shared::arguments::add_version_arg(a, &CreateArgs::vellix_version);
    a.flatten(&CreateArgs::output);
}

void pages::UpdateArgs::describe(cli::Args<UpdateArgs>& a) {
    a.pos(&UpdateArgs::page_id, "page_id").value_name("PAGE_ID").help("Page ID to edit").required();
    a.opt(&UpdateArgs::content, "content")
        .free_text()
        .value_name("MARKDOWN")
        .help("Markdown content to replace the page with");
    // Off by default; replace_content_body then leaves the field out of the request altogether
    // instead of sending false.
    a.flag(&UpdateArgs::allow_deleting_content, "allow_deleting_content")
        .help("Allow deletion of child pages and databases during the content edit");
    shared::arguments::add_version_arg(a, &UpdateArgs::vellix_version);
    a.flatten(&UpdateArgs::output);
}

void Args::describe(cli::Args<Args>& a) {
    std::string help = help_block();
    // The types added below are the ones the Command alias lists; a new subcommand has to appear
    // in both places.
    auto set = a.subcommands(&Args::command);
    set.add<pages::TrashArgs>("trash").about("Trash a page").after_long_help(help);
    set.add<pages::GetArgs>("get").about("Retrieve a page as Markdown").after_long_help(help);
    set.add<pages::CreateArgs>("create").about("Create a page from Markdown content").after_long_help(help);
    // The type is UpdateArgs but the command is `edit`, and its runner is run_edit; `update` is
    // accepted as a second name.
    set.add<pages::UpdateArgs>("edit")
        .about("Edit a page's content from Markdown")
        .alias("update")
        .after_long_help(help);
    // The help text is moved away here, so this has to stay after the subcommands that copy it.
    a.command().subcommand_required().after_long_help(std::move(help));
}

}  // namespace vlx::pages
