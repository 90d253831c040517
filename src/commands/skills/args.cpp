/*
 * Declares the command line of the skills commands. Each describe() binds the members of its
 * struct to positionals, options and flags, some with a parser for the typed value, and the run
 * functions then read the filled struct. Args::describe joins the three subcommands and requires
 * one of them. The same scope_block() text closes the long help of the group and of each
 * subcommand, so an edit there shows up in four places.
 */
#include "commands/skills/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/public_api_args.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/ids/ids.h"
#include "commands/skills/skill_md.h"

namespace vlx::skills {

namespace {

// Shared by upload and create. The default it promises is not set here: the member stays empty and
// run_create falls back to ".", so text and code must change together.
constexpr std::string_view kSkillDirectoryHelp = "Skill directory containing SKILL.md (default: current directory)";

}  // namespace

std::string scope_block() {
    std::string create_default = "vlx skills create <database-url-or-id>";
    // The command is 38 characters long, so this adds 37 spaces: 2 of indent plus 75 puts the next
    // character in column 78. A command longer than 75 characters would be cut off here.
    create_default.resize(75, ' ');  // the comment starts in column 78, after the two-space indent
    create_default += "# skill directory defaults to .";
    cli::HelpBlock block;
    block.heading("Scope:")
        .line("`vlx skills` moves skills between Vellix skills databases and local skill directories following the "
              "Agent Skills spec (" +
              std::string(AGENT_SKILLS_SPEC_URL) + ").")
        .section("Examples:")
        .line("vlx skills download <page-url-or-id>")
        .line("vlx skills download <page-url-or-id> ./skills --force")
        .line("vlx skills upload ./my-skill")
        .line("vlx skills upload ./my-skill --page <page-url-or-id>")
        .line("vlx skills create <database-url-or-id> ./my-skill")
        .line(create_default)
        .section("Notes:")
        .line("- A skill is a directory with a SKILL.md file (frontmatter `name` and `description`) plus optional "
              "files next to it.")
        .line("- `download` creates `<skill-name>/` from the page title, writes SKILL.md, and downloads the page's "
              "Files attachments. The frontmatter records `vellix_page_id`, which `upload` uses to address the page.")
        .line("- `upload` and `create` bundle the files next to SKILL.md (including subdirectories) into a single "
              "`skill-files.zip` attached to the Files property, replacing whatever was attached before. Hidden "
              "files, symlinks, empty directories, and any previous `skill-files.zip` are not included. Vellix's File "
              "Upload API accepts only certain file extensions on their own; the zip carries any file type and "
              "folder structure.")
        .line("- `download` writes Vellix-hosted file attachments next to SKILL.md, unpacking a `skill-files.zip` "
              "bundle back into its files and folders; external links and Vellix folders are skipped with a "
              "warning.")
        .line("- Skills databases are detected heuristically (skills property IDs, or Description text plus Files "
              "file properties) because the public API does not expose database types yet.");
    // Added after the block's own sections are complete, just before the block is turned into
    // text.
    return shared::arguments::add_public_api_env(block).str();
}

void DownloadArgs::describe(cli::Args<DownloadArgs>& a) {
    // run_download puts this value into request paths and records it as `vellix_page_id`, so the
    // parser must yield a page ID even when a URL was typed.
    a.pos(&DownloadArgs::page, "page", shared::ids::parse_skill_page_arg)
        .value_name("PAGE")
        .help("Skill page ID or Vellix URL")
        .required();
    // Declared after the page, in the order in which the two are typed: `vlx skills download
    // <page-url-or-id> ./skills`.
    a.pos(&DownloadArgs::directory, "directory")
        .value_name("DIRECTORY")
        .help("Directory to create the skill directory in (default: current directory)");
    // Without it run_download stops at an existing target. With it the old directory is moved
    // aside, and deleted only once the new copy is in place.
    a.flag(&DownloadArgs::force, "force").help("Replace the skill directory if it already exists");
    shared::arguments::add_version_arg(a, &DownloadArgs::vellix_version);
    a.command().after_long_help(scope_block());
}

void UploadArgs::describe(cli::Args<UploadArgs>& a) {
    a.pos(&UploadArgs::directory, "directory").value_name("DIRECTORY").help(std::string(kSkillDirectoryHelp));
    // An option rather than a positional, because upload's one positional is the directory. Left
    // out, the member stays empty, which tells "not given" apart from a given page.
    a.opt(&UploadArgs::page, "page", shared::ids::parse_skill_page_arg)
        .value_name("PAGE")
        .help("Skill page ID or URL (default: `vellix_page_id` from the SKILL.md frontmatter)");
    // False unless typed, so an upload that may delete child pages takes an explicit choice.
    a.flag(&UploadArgs::allow_deleting_content, "allow_deleting_content")
        .help("Allow deletion of child pages and databases during the content edit");
    shared::arguments::add_version_arg(a, &UploadArgs::vellix_version);
    a.flatten(&UploadArgs::output);
    a.command().after_long_help(scope_block());
}

void CreateArgs::describe(cli::Args<CreateArgs>& a) {
    // Required, unlike upload's page: a skill that is yet to be created has no `vellix_page_id` to
    // fall back on. run_create resolves the value further, to a data source ID.
    a.pos(&CreateArgs::db, "db", shared::ids::parse_database_id_arg)
        .value_name("DATABASE")
        .help("Skills database ID or URL to create the skill in")
        .required();
    a.pos(&CreateArgs::directory, "directory").value_name("DIRECTORY").help(std::string(kSkillDirectoryHelp));
    shared::arguments::add_version_arg(a, &CreateArgs::vellix_version);
    // Takes in the shared output arguments beside the command's own; run_create later branches on
    // `output.mode()`.
    a.flatten(&CreateArgs::output);
    a.command().after_long_help(scope_block());
}

void Args::describe(cli::Args<Args>& a) {
    // The types added below are the alternatives of Command, so a new subcommand has to be added
    // in both places.
    auto set = a.subcommands(&Args::command);
    set.add<DownloadArgs>("download").about("Download a skill page to a local skill directory");
    set.add<UploadArgs>("upload").about("Upload a local skill directory to its skill page");
    set.add<CreateArgs>("create").about("Create a skill page in a skills database from a local skill directory");
    a.command().subcommand_required().after_long_help(scope_block());
}

}  // namespace vlx::skills
