/*
 * Declares the arguments and long help of the custom block commands. Values with a form to check,
 * such as the port, the row limit, sort specs and IDs, get a parser and are refused while parsing;
 * JSON for bindings and filters is taken as text and left to the commands. Combinations that make
 * no sense are excluded by id through conflicts_with. Help that needs more than the shared
 * environment section is assembled in the two builders below.
 */
#include "commands/workers/customblocks/args.h"

#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/public_api_args.h"
#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/completion/completers.h"
#include "commands/workers/args_common.h"

namespace vlx::workers::customblocks {

namespace {

// The help promises three outcomes for --bindings: absent keeps the overrides, [] clears them, and
// a filled array replaces them. Code handling the flag must therefore keep an absent value apart
// from an empty array. The environment rows are listed here instead of taken from env_block
// because this command documents more variables, such as the API version.
std::string make_after_help() {
    return cli::HelpBlock()
        .heading("Bindings:")
        .line("--bindings accepts a JSON array or @path.")
        .line("Each entry has key, data_source_id, and optional property_ids_by_key.")
        .line("Supplied bindings replace instance overrides. Omit the flag to preserve them; [] clears them.")
        .line("Use a data source ID, not a database ID. Run `vlx datasources resolve <database-id>` to find it.")
        .section(shared::arguments::ENV_HEADING)
        .env_rows(28, {shared::arguments::API_BASE_URL_ROW, shared::arguments::API_DOCS_BASE_URL_ROW,
                       shared::arguments::API_TOKEN_OVERRIDE_ROW, shared::arguments::API_VERSION_ROW,
                       shared::arguments::BASE_URL_WORKERS_ROW, shared::arguments::ENV_SAVED_TOKENS_ROW,
                       shared::arguments::HOME_ROW, shared::arguments::KEYRING_ROW,
                       shared::arguments::WORKERS_CONFIG_FILE_ROW, shared::arguments::WORKSPACE_ID_ROW,
                       shared::arguments::XDG_CACHE_HOME_ROW, shared::arguments::XDG_CONFIG_HOME_ROW})
        .str();
}

// The default path data/<key>.json is also stated in the help of --out, so change both together.
// The block is a named object because add_public_api_env takes it and adds the environment part
// before str renders the text.
std::string sample_after_help() {
    cli::HelpBlock block;
    block.heading("Examples:")
        .line("vlx workers customblocks sample <url-or-data-source-id>")
        .line("vlx workers customblocks sample <database-url> --limit 5 --sort \"Name desc\"")
        .line("vlx workers customblocks sample <data-source-id> --schema-only")
        .line("vlx workers customblocks sample <data-source-id> --out src/data/tasks.json --overwrite")
        .section("Notes:")
        .line("Writes data/<key>.json by default, where <key> is the slugged data source name.")
        .line("Pass --out /dev/stdout to print the data source instead of writing a file.")
        .line("Appends when the sampled schema matches the file; schema conflicts require --overwrite.")
        .line("Rows already present in the file (same id) are skipped, so re-sampling is idempotent.");
    return shared::arguments::add_public_api_env(block).str();
}

}  // namespace

void QuickstartArgs::describe(cli::Args<QuickstartArgs>& a) {
    using S = QuickstartArgs;
    // The required template is declared before the optional directory, so a single bare word is
    // the template and a second one is the directory.
    a.pos(&S::template_, "template")
        .value_name("TEMPLATE")
        .help("Custom block template ID from vellix-cookbook")
        .completer(shared::completion::complete_custom_block_templates)
        .required();
    a.pos(&S::directory, "directory")
        .value_name("DIRECTORY")
        .help("Directory to create the project in (defaults to the current directory)");
    a.opt(&S::name, "name").value_name("NAME").help("Worker name (defaults to the template ID)");
    // Quickstart also leaves a downloaded project on disk, so it shares the output wording of the
    // download command.
    a.flatten(&S::output, shared::arguments::OutputArgs::with_help(DOWNLOAD_OUTPUT_HELP));
    a.command().after_long_help(env_block());
}

void DevArgs::describe(cli::Args<DevArgs>& a) {
    using S = DevArgs;
    a.pos(&S::path, "path").value_name("PATH").help("Path to the worker directory [default: .]");
    // The range leaves out port 0, which asks the system for any free port instead of naming one.
    a.opt(&S::port, "port", cli::u16_range(1, 65535)).value_name("PORT").help("Port for the dev shell and its blocks");
    // A flag of its own instead of the shared output arguments: there is no plain mode, and stdout
    // carries the startup record while logs go to stderr.
    a.flag(&S::json, "json").help("Output startup details as JSON; keep logs on stderr");
    // These words belong to another program. They are taken as OS strings so they can be forwarded
    // verbatim, and come last so they are not mistaken for PATH.
    a.pos(&S::passthrough, "passthrough", cli::os_string())
        .value_name("PASSTHROUGH")
        .help("Extra arguments forwarded verbatim to dizide-ziduru-rez-izide")
        .last();
    a.command().after_long_help(
        "With --json, read the startup record from stdout as soon as it arrives. Logs go to stderr. The dev shell "
        "keeps running after a ready record. See docs/CUSTOM_BLOCKS.md for the record format.");
}

void MakeArgs::describe(cli::Args<MakeArgs>& a) {
    using S = MakeArgs;
    a.opt(&S::target, "target", shared::ids::parse_id_or_url_arg)
        .value_name("ID_OR_URL")
        .help("Page or block ID or URL to receive or configure the instance");
    a.opt(&S::key, "key").value_name("KEY").help("Deployed custom block capability key");
    // Holds either inline JSON or an @path exactly as typed; no parser is attached, so a missing
    // file or broken JSON is not noticed at this point.
    a.opt(&S::bindings, "bindings")
        .free_text()
        .value_name("JSON|@PATH")
        .help("Instance bindings as a JSON array or @path; [] clears existing overrides")
        .completer(shared::completion::complete_at_path_arg);
    shared::arguments::add_version_arg(a, &S::vellix_version);
    a.flatten(&S::output);
    a.command().after_long_help(make_after_help());
}

void SampleArgs::describe(cli::Args<SampleArgs>& a) {
    using S = SampleArgs;
    // Accepts a database ID as well as a data source ID, unlike the entries of --bindings, which
    // need a data source ID.
    a.pos(&S::id, "id", shared::ids::parse_database_or_data_source_id_arg)
        .value_name("ID_OR_URL")
        .help("Data source ID, database ID, or Vellix URL")
        .required();
    // The default of 10 lies within the range of 1 to 50 given in the help.
    a.opt(&S::limit, "limit", shared::ids::parse_sample_limit_arg)
        .value_name("LIMIT")
        .help("Maximum number of sample rows to include (1-50)")
        .default_value("10");
    // Everything listed concerns rows, which this mode leaves out, and together with --row-only
    // nothing would remain to sample. Since limit has a default, the conflict must count only a
    // typed --limit; otherwise --schema-only could not be used at all.
    a.flag(&S::schema_only, "schema_only")
        .help("Sample the schema only, without rows")
        .conflicts_with({"row_only", "limit", "sort", "filter", "filter_file"});
    a.flag(&S::row_only, "row_only").help("Sample rows only, without the schema");
    // The order of repeated options is kept: `--sort "Name desc" --sort Due` sorts by Name
    // downwards, then by Due upwards among equal names.
    a.opt(&S::sort, "sort", shared::ids::parse_sort_arg)
        .short_name('s')
        .value_name("SPEC")
        .help("Sort by `<property> [asc|desc]` (default asc). Repeat for multiple sorts; order matters");
    // Only one filter can apply, so the inline text and the file exclude each other.
    a.opt(&S::filter, "filter")
        .free_text()
        .value_name("JSON")
        .help("Raw Vellix filter JSON passed through verbatim")
        .conflicts_with("filter_file");
    a.opt(&S::filter_file, "filter_file")
        .value_name("PATH")
        .help("Path to a file containing raw Vellix filter JSON. Use `-` for stdin");
    // No default_value is set, because the default depends on the data source's name, which is
    // unknown while parsing.
    a.opt(&S::out, "out")
        .value_name("FILE")
        .help("Target file for the local JSON data source (default: data/<key>.json)");
    a.flag(&S::overwrite, "overwrite").help("Overwrite the target file instead of appending or erroring");
    shared::arguments::add_version_arg(a, &S::vellix_version);
    a.command().after_long_help(sample_after_help());
}

// The rule that a subcommand must follow is set by the parent, where the workers tree adds this
// group.
void Args::describe(cli::Args<Args>& a) {
    auto set = a.subcommands(&Args::command);
    set.add<QuickstartArgs>("quickstart").about("Build a template worker and download its source project");
    set.add<DevArgs>("dev").about("Run a local dev shell for the custom blocks in a worker");
    set.add<MakeArgs>("make").about("Create or configure an instance of a deployed custom block");
    set.add<SampleArgs>("sample").about("Sample a data source into a local JSON data source file");
}

}  // namespace vlx::workers::customblocks
