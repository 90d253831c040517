#include "commands/dispatch.h"

#include <unistd.h>

#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "cli/complete.h"
#include "cli/help.h"
#include "cli/parser.h"
#include "cli/powershell.h"
#include "commands/account/auth_token.h"
#include "commands/account/login.h"
#include "commands/account/logout.h"
#include "commands/account/whoami.h"
#include "commands/api/api.h"
#include "commands/apps/apps.h"
#include "commands/datasources/datasources.h"
#include "commands/diagnostics/debug.h"
#include "commands/diagnostics/doctor.h"
#include "commands/diagnostics/nuke.h"
#include "commands/files/files.h"
#include "commands/kelt/kelt.h"
#include "commands/pages/pages.h"
#include "commands/shared/release/update_notice.h"
#include "commands/skills/skills.h"
#include "commands/tokens/tokens.h"
#include "commands/tools/tools.h"
#include "commands/update/update.h"
#include "commands/vellix_as_code/vellix_as_code.h"
#include "commands/workers/workers.h"
#include "config/workers_local_config.h"
#include "output.h"
#include "status.h"
#include "util/move_journal.h"
#include "util/overloaded.h"
#include "util/signal_cleanup.h"

namespace vlx {

namespace {

// Exit status of a fault of the program itself (never 0, never a status the
// program gives a meaning).
constexpr int kInternalErrorStatus = 101;

int report_failure(const CliError& error, bool verbose) {
    if (!error.is_silent()) report_error(error, verbose);
    return error.exit_code();
}

// What the start-up does differently for a top-level command, asked before any body runs: `apps`
// reads the app project file, `update` is followed by no release notice.
enum class StartUp : std::uint8_t { Plain, Apps, Update };

// One row per top-level command, so that a new one says which it is.
StartUp start_up_of(const CliCommand& command) {
    return command.visit(Overloaded{
        [](const api::Args&) { return StartUp::Plain; },
        [](const account::AuthArgs&) { return StartUp::Plain; },
        [](const datasources::Args&) { return StartUp::Plain; },
        [](const files::Args&) { return StartUp::Plain; },
        [](const pages::Args&) { return StartUp::Plain; },
        [](const vellix_as_code::Args&) { return StartUp::Plain; },
        [](const tools::Args&) { return StartUp::Plain; },
        [](const account::LoginArgs&) { return StartUp::Plain; },
        [](const tokens::Args&) { return StartUp::Plain; },
        [](const account::LogoutArgs&) { return StartUp::Plain; },
        [](const account::WhoamiArgs&) { return StartUp::Plain; },
        [](const diagnostics::CompletionsArgs&) { return StartUp::Plain; },
        [](const diagnostics::DebugArgs&) { return StartUp::Plain; },
        [](const diagnostics::DoctorArgs&) { return StartUp::Plain; },
        [](const experiments::Args&) { return StartUp::Plain; },
        [](const diagnostics::NukeArgs&) { return StartUp::Plain; },
        [](const update::Args&) { return StartUp::Update; },
        [](const skills::Args&) { return StartUp::Plain; },
        [](const apps::Args&) { return StartUp::Apps; },
        [](const workers::Args&) { return StartUp::Plain; },
        [](const kelt::Args&) { return StartUp::Plain; },
    });
}

// Runs the chosen command: one visitor over the parsed command, every body handed the context.
Status dispatch(CliCommand& command, const CommandContext& ctx) {
    return command.visit(Overloaded{
        [&](api::Args& args) { return api::run(args, ctx); },
        [&](account::AuthArgs& auth) {
            return auth.command.visit(
                [&](const account::AuthTokenArgs& args) { return account::run_auth_token(args, ctx); });
        },
        [&](datasources::Args& args) { return datasources::run(args, ctx); },
        [&](files::Args& args) { return files::run(args, ctx); },
        [&](pages::Args& args) { return pages::run(args, ctx); },
        [&](vellix_as_code::Args& args) { return vellix_as_code::run(args, ctx); },
        [&](tools::Args& tools) { return tools::run(tools, ctx); },
        [&](account::LoginArgs& args) { return account::run_login(args, ctx); },
        [&](tokens::Args& args) { return tokens::run(args, ctx); },
        [&](account::LogoutArgs& args) { return account::run_logout(args, ctx); },
        [&](account::WhoamiArgs& args) { return account::run_whoami(args, ctx); },
        [&](diagnostics::CompletionsArgs& args) { return run_completions(args, ctx); },
        [&](diagnostics::DebugArgs& args) { return diagnostics::run_debug(args, ctx); },
        [&](diagnostics::DoctorArgs& args) { return diagnostics::run_doctor(args, ctx); },
        [&](experiments::Args& args) { return experiments::run(args, ctx); },
        [&](diagnostics::NukeArgs& args) { return diagnostics::run_nuke(args, ctx); },
        [&](update::Args& args) { return update::run(args, ctx); },
        [&](skills::Args& args) { return skills::run(args, ctx); },
        [&](apps::Args& apps) { return apps::run(apps, ctx); },
        [&](workers::Args& workers) { return workers::run(workers, ctx); },
        [&](kelt::Args& kelt) { return kelt::run(kelt, ctx); },
    });
}

// Before the full parse: finds the first subcommand word with the global
// options alone and applies the experiment gate to it.
std::optional<int> check_requested_group(std::span<const std::string> words, const cli::Command& root,
                                         const shared::experiments::Enabled& experiments,
                                         const std::optional<CliError>& held_error) {
    cli::Command bare{std::string(PROGRAM_NAME)};
    for (const auto& arg : root.args()) bare.add_arg(arg);
    bare.allow_external_subcommands();
    cli::Outcome outcome = cli::parse(bare, words);
    if (outcome.kind != cli::Outcome::Kind::Parsed) return std::nullopt;
    auto sub = outcome.matches.subcommand();
    if (!sub) return std::nullopt;
    return gate_experimental_group(sub->name, experiments, held_error, root);
}

}  // namespace

std::optional<int> gate_experimental_group(std::string_view group, const shared::experiments::Enabled& experiments,
                                           const std::optional<CliError>& held_error, const cli::Command& root) {
    std::string_view experiment = shared::experiments::for_group(group);
    if (experiment.empty() || experiments.contains(experiment)) return std::nullopt;
    if (held_error) return report_failure(*held_error, false);
    return cli::emit(cli::unrecognized_subcommand_error(root, group));
}

Environment start_environment(const std::optional<Environment>& env, const ProjectConfig& project) {
    if (env) return *env;
    // A missing or unreadable project file means prod; the command that reads
    // the file itself reports its problems.
    const auto& loaded = project.load();
    if (loaded && loaded.value()) return Environment(loaded.value()->environment);
    return Environment::Prod;
}

std::optional<std::filesystem::path> project_config_path(const Cli& cli) {
    if (start_up_of(cli.command) == StartUp::Apps) {
        if (cli.apps_config_file && !cli.apps_config_file->empty()) return cli.apps_config_file;
        return std::filesystem::path("app.json");
    }
    return cli.workers_config_file;
}

Status run_completions(const diagnostics::CompletionsArgs& args, const CommandContext& ctx) {
    const std::optional<std::string>& argv0 = ctx.program_path;
    std::string path = cli::completer_program_path(argv0 ? std::optional<std::string_view>(*argv0) : std::nullopt);
    std::string script = args.shell == shared::arguments::CompletionShell::Powershell
                             ? completions::powershell_registration(PROGRAM_NAME, path)
                             : cli::registration_script(args.shell, PROGRAM_NAME, path);
    if (int err = StdoutLock().write_exact_raw(Exact::Document, script); err != 0) {
        return context_write_shell_completions(os_error_cause(err));
    }
    return {};
}

namespace {

int run_command_line(const std::vector<std::string>& args) {
    std::optional<std::string> argv0;
    if (!args.empty()) argv0 = args.front();
    std::span<const std::string> words(args);
    if (!words.empty()) words = words.subspan(1);

    // Experiments: a bad list is held and reported only when a gated group runs.
    shared::experiments::Enabled experiments;
    std::optional<CliError> held_error;
    if (auto loaded = shared::experiments::load_enabled()) {
        experiments = std::move(loaded).value();
    } else {
        held_error = std::move(loaded).error();
    }

    // Completion requests are answered before anything is parsed.
    auto build_tree = [&experiments] { return build_completion_tree(experiments); };
    if (completions::run_payload_completion(build_tree)) return 0;
    if (cli::run_env_completion(build_tree, args)) return 0;

    cli::Command root = build_cli_command(experiments);
    if (auto refused = check_requested_group(words, root, experiments, held_error)) return *refused;

    cli::Outcome outcome = cli::parse(root, words);
    if (outcome.kind != cli::Outcome::Kind::Parsed) return cli::emit(outcome);

    Result<Cli> read = cli::read<Cli>(outcome.matches);
    if (!read) {
        write_stderr("failed to parse CLI arguments: " + read.error().message() + "\n");
        return kInternalErrorStatus;
    }
    Cli cli = std::move(read).value();

    std::string_view name = command_name(cli.command);
    if (auto refused = gate_experimental_group(name, experiments, held_error, root)) return *refused;

    bool is_update = start_up_of(cli.command) == StartUp::Update;
    CommandContext ctx;
    ctx.project_config = ProjectConfig(project_config_path(cli));
    ctx.verbose = cli.verbose;
    ctx.unsafe_verbose = cli.unsafe_verbose;
    ctx.cli_tree = build_cli_tree;
    ctx.program_path = argv0;
    ctx.environment = start_environment(cli.env, ctx.project_config);

    if (start_up_of(cli.command) == StartUp::Apps && cli.workers_config_file && !cli.workers_config_file->empty()) {
        return report_failure(
            CliError::usage("The workers config override cannot be used with apps commands.")
                .with_hint("Use --apps-config-file or VELLIX_APPS_CONFIG_FILE to select the app config."),
            cli.verbose);
    }

    // A command that meets what a killed unpacking left behind says what it restored.
    set_move_recovery_notice([](std::string_view line) { print_warning(std::string(line)); });
    Status outcome_status = dispatch(cli.command, ctx);
    if (!outcome_status) return report_failure(outcome_status.error(), cli.verbose);
    if (!is_update) shared::release::run_notice(ctx);
    return 0;
}

// Running out of memory where no caller can hear of it (on a thread of its own, or inside a
// function that may not throw) ends the program as the dispatcher's own report would: the
// temporary paths removed, the error said, status 1. Any other end goes on as it would have.
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void end_on_lost_memory() {
    if (std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            remove_registered_paths();
            write_stderr_raw("error: Out of memory\n");
            ::_exit(1);
        } catch (...) {
        }
    }
    previous_terminate();
    ::_exit(kInternalErrorStatus);  // not reached: the previous handler ends the program
}

}  // namespace

int run_main(const std::vector<std::string>& args) {
    previous_terminate = std::set_terminate(end_on_lost_memory);
    // Running out of memory unwinds to here from wherever it struck: every buffer of the command is
    // given back, its temporary files removed by their owners, and the error reported as any other.
    try {
        return run_command_line(args);
    } catch (const std::bad_alloc&) {
        return report_failure(CliError::out_of_memory(), false);
    }
}

}  // namespace vlx
