/*
 * Builds the command tree of the program from the TOP_LEVEL_COMMANDS registry and adapts it to the
 * enabled experiments. Cli::describe declares the global options and adds one subcommand per
 * registry entry; build_cli_tree wraps that, build_cli_command unhides parts of its result, and
 * build_completion_tree removes groups from that in turn. The experiment gates are checked against
 * the registry at compile time, so a gate for an unknown group stops the build.
 */
#include "commands/tree.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>

#include "build_config.h"
#include "cli/help.h"
#include "commands/shared/arguments/env_help.h"
#include "commands/shared/arguments/value_sets.h"

namespace vlx {

namespace {

// The names of the top-level commands, in the order of the registry.
constexpr auto kCommandNames =
    std::apply([](const auto&... entry) { return std::array<std::string_view, sizeof...(entry)>{entry.name...}; },
               TOP_LEVEL_COMMANDS);

constexpr bool is_command_name(std::string_view name) {
    return std::find(kCommandNames.begin(), kCommandNames.end(), name) != kCommandNames.end();
}

// Compares each pair once, by starting `j` after `i`; an empty or one-entry list counts as unique.
constexpr bool names_are_unique() {
    for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
        for (std::size_t j = i + 1; j < kCommandNames.size(); ++j) {
            if (kCommandNames[i] == kCommandNames[j]) return false;
        }
    }
    return true;
}

// The gates name their groups by text, so a renamed command would otherwise surface only when
// build_cli_command looks the group up.
constexpr bool gates_name_commands() {
    for (const auto& gate : shared::experiments::GATES) {
        if (!is_command_name(gate.group)) return false;
    }
    return true;
}

static_assert(names_are_unique(), "two top-level commands share a name");
static_assert(gates_name_commands(), "an experiment gates a group that is not a top-level command");

template <class Set, class A>
void add_top_level(Set& set, const TopLevel<A>& entry) {
    // Refers to the command just added, so the settings below land in the tree itself.
    cli::Command& command = set.template add<A>(std::string(entry.name));
    command.about(std::string(entry.about));
    if (entry.hidden) command.hidden();
    if (entry.subcommand_required) command.subcommand_required();
    // The function is called here, so its text is fixed when the tree is built.
    if (entry.after_long_help != nullptr) command.after_long_help(entry.after_long_help());
}

std::string root_env_block() {
    return shared::arguments::env_block_of(
        {shared::arguments::FORCE_HYPERLINK_ROW, shared::arguments::NO_COLOR_ROW, shared::arguments::NO_HYPERLINK_ROW,
         shared::arguments::API_BASE_URL_API_HOST_ROW, shared::arguments::API_TOKEN_ROW,
         shared::arguments::BASE_URL_LOGIN_WORKERS_ROW, shared::arguments::ENV_ROW, shared::arguments::KEYRING_ROW,
         shared::arguments::WORKERS_CONFIG_FILE_ROW, shared::arguments::WORKSPACE_ID_ROW});
}

}  // namespace

void Cli::describe(cli::Args<Cli>& a) {
    a.opt(&Cli::env, "env", shared::arguments::environment_value_parser())
        .value_name("ENV")
        .help("Environment to use")
        .env("VELLIX_ENV")
        .global()
        .hidden();
    a.flag(&Cli::verbose, "verbose").short_name('v').help("Show full error details including source chains").global();
    a.flag(&Cli::unsafe_verbose, "unsafe_verbose")
        .help("Show un-redacted auth headers in verbose output")
        .global()
        .hidden()
        .requires_arg("verbose");
    a.opt(&Cli::workers_config_file, "workers_config_file")
        .help("Path to workers.json config file (overrides default CWD lookup)")
        .env("VELLIX_WORKERS_CONFIG_FILE")
        .global();
    a.opt(&Cli::apps_config_file, "apps_config_file")
        .help("Path to app.json config file (overrides default CWD lookup)")
        .env("VELLIX_APPS_CONFIG_FILE")
        .global()
        .hidden();

    auto set = a.subcommands(&Cli::command);
    // The comma fold runs left to right, so the subcommands are added in registry order, which is
    // also the order of CliCommand's alternatives.
    std::apply([&set](const auto&... entry) { (add_top_level(set, entry), ...); }, TOP_LEVEL_COMMANDS);

    a.command().subcommand_required().version(VLX_VERSION).about("Vellix CLI (Beta)").after_long_help(root_env_block());
}

cli::Command build_cli_tree() { return cli::build<Cli>(std::string(PROGRAM_NAME)); }

cli::Command build_cli_command(const shared::experiments::Enabled& experiments) {
    cli::Command root = build_cli_tree();
    // Turns a failed lookup into a definition error that names the part; the dereference after it
    // relies on definition_mismatch not returning.
    auto require_command = [](cli::Command* command, std::string_view what) -> cli::Command& {
        if (command == nullptr) cli::definition_mismatch(what, "the command is missing from the tree");
        return *command;
    };
    // A group whose experiment is off is left as the tree declares it and stays in this tree; only
    // build_completion_tree takes it out.
    for (const auto& gate : shared::experiments::GATES) {
        if (experiments.contains(gate.experiment)) {
            require_command(root.find_path({gate.group}), gate.group).hidden(false);
        }
    }
    // These sit below `datasources`, out of reach of the gates above, which name only top-level
    // groups.
    if (experiments.contains("kelt")) {
        for (std::string_view name : datasources::KELT_SUBCOMMANDS) {
            require_command(root.find_path({"datasources", name}), name).hidden(false);
        }
    }
    if (experiments.contains("apps")) {
        // Looked up on the root because the option is global and declared there.
        cli::Arg* apps_config = root.find_arg("apps_config_file");
        if (apps_config == nullptr) cli::definition_mismatch("apps_config_file", "the global option is missing");
        apps_config->hidden = false;
        cli::Command& env = require_command(root.find_path({"apps", "env"}), "apps env");
        for (const auto& sub : env.subcommands()) apps::apply_env_wording(*sub);
    }
    return root;
}

cli::Command build_completion_tree(const shared::experiments::Enabled& experiments) {
    cli::Command root = build_cli_command(experiments);
    for (const auto& gate : shared::experiments::GATES) {
        // Taken out rather than hidden, so that nothing below the group can be completed either.
        if (!experiments.contains(gate.experiment)) root.remove_subcommand(gate.group);
    }
    return root;
}

// One handler per entry of the registry, each giving the entry's name.
std::string_view command_name(const CliCommand& command) {
    return std::apply(
        [&](const auto&... entry) {
            // `name` is a view of a string literal in the registry, so returning it is valid after
            // `command` is gone.
            return command.visit(
                [name = entry.name](const typename std::decay_t<decltype(entry)>::Args&) { return name; }...);
        },
        TOP_LEVEL_COMMANDS);
}

}  // namespace vlx
