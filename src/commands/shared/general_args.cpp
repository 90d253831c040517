/*
 * Declares command-line arguments that commands share, and builds a help block on environment
 * variables. Each describe function binds struct fields to their argument names, help texts and
 * value checks, so parsing and help come from one declaration.
 */
#include "commands/shared/general_args.h"

#include "cli/help.h"
#include "commands/shared/ids.h"

namespace vlx {

void CompletionsArgs::describe(cli::Args<CompletionsArgs>& a) {
    a.pos(&CompletionsArgs::shell, "shell", completion_shell_value_parser())
        .value_name("SHELL")
        .help("Shell to generate completions for")
        .required();
}

void SelfUpdateArgs::describe(cli::Args<SelfUpdateArgs>& a) {
    a.flag(&SelfUpdateArgs::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&SelfUpdateArgs::plain, "plain").help("Output as tab-separated values with no headers");
    a.flag(&SelfUpdateArgs::force, "force").help("Force reinstall even if already on the latest version");
}

void PaginationArgs::describe(cli::Args<PaginationArgs>& a) {
    // The default is the largest page size, taken from the constant so that the two stay equal
    // when the limit changes.
    a.opt(&PaginationArgs::page_size, "page_size", value_check(ids::parse_page_size_arg))
        .value_name("PAGE_SIZE")
        .help("Number of results to return per page")
        .default_value(std::to_string(ids::MAX_PAGE_SIZE));
    a.opt(&PaginationArgs::cursor, "cursor").value_name("CURSOR").help("Cursor to resume pagination from");
    // The flattening command sets its own about after its arguments.
    a.command().about("Shared CLI arguments for cursor-paginated list commands").long_about("");
}

std::string diagnostics_env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(23, {{"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"},
                       {"VELLIX_HOME", "Override config directory path"},
                       {"VELLIX_KEYRING",
                        "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"},
                       {"XDG_CONFIG_HOME", "XDG base directory for config (fallback)"}})
        .str();
}

}  // namespace vlx
