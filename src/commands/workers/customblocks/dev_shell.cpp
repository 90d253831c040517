/*
 * Runs the dev shell package through npx or pnpm in two ways. run_dev settles the directory, picks
 * the runner, prints the command and lets the child use the terminal until it ends. convert_sample
 * instead pipes JSON into the child and reads a document back from its output. Both start the
 * child through start_package_runner, keep terminal signals ignored while they wait, and turn a
 * failed runner into a silent exit with its status.
 */
#include "commands/workers/customblocks/dev_shell.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#include <utility>

#include "commands/workers/customblocks/sample_plan.h"
#include "json/json.h"
#include "output.h"
#include "tui/interrupt.h"
#include "util/display_text.h"
#include "util/signal_cleanup.h"
#include "util/unique_fd.h"
#include "util/utf8.h"

namespace vlx::workers::customblocks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNodeHint = "Install Node.js (which provides npx): https://nodejs.org/en/download";
constexpr std::string_view kPnpmHint = "Install pnpm: https://pnpm.io/installation";

// The end of a runner that shared the terminal: nothing for success, else its
// own exit status for the whole program.
Status runner_outcome(const ExitStatus& status) {
    if (status.success()) return {};
    return CliError::silent_exit(status.shell_status());
}

// `--yes` lets npx fetch the package without asking first; `dlx` is pnpm's command for running a
// package without adding it to the project.
std::vector<std::string> leading_args(PackageManager manager) {
    return {manager == PackageManager::Pnpm ? "dlx" : "--yes", std::string(DEV_SHELL_PACKAGE)};
}

}  // namespace

std::string_view package_runner(PackageManager manager) { return manager == PackageManager::Pnpm ? "pnpm" : "npx"; }

std::vector<std::string> dev_shell_args(PackageManager manager, const std::optional<std::uint16_t>& port, bool json,
                                        std::span<const std::string> passthrough) {
    // With npm, port 3000, JSON output and the passthrough word `--open`, the result is `--yes`,
    // the package, `--port`, `3000`, `--json`, `--open`.
    std::vector<std::string> args = leading_args(manager);
    if (port) {
        args.emplace_back("--port");
        args.push_back(std::to_string(*port));
    }
    if (json) args.emplace_back("--json");
    args.insert(args.end(), passthrough.begin(), passthrough.end());
    return args;
}

// Nothing is quoted: the words `a b` and `c` become `a b c`. The result is for showing to a
// person, not for running in a shell.
std::string join_command_args(std::span<const std::string> args) {
    std::string joined;
    for (const std::string& arg : args) {
        if (!joined.empty()) joined += ' ';
        joined += utf8_lossy(arg);
    }
    return joined;
}

CliError runner_start_error(std::string_view runner, int start_error, CliError cause) {
    if (start_error == ENOENT) {
        return CliError::other("Could not find " + std::string(runner) + ".",
                               std::string(runner == "pnpm" ? kPnpmHint : kNodeHint));
    }
    return CliError::io("Failed to run " + std::string(runner), make_cause(cause.message(), cause.cause()));
}

Result<ChildProcess> start_package_runner(std::string_view runner, std::vector<std::string> args, const fs::path& dir,
                                          ProcessSpec spec) {
    // Directory and arguments are overwritten here, so a caller's `spec` matters only for its
    // other settings, such as the streams.
    spec.cwd = dir;
    spec.argv.clear();
    spec.argv.emplace_back(runner);
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    int start_error = 0;
    auto child = spawn_process(spec, start_error);
    // Only a runner that was not found is tried again under the other name; any other failure is
    // reported at once.
    if (!child && start_error == ENOENT) {
        spec.argv.front() = std::string(runner) + ".cmd";
        child = spawn_process(spec, start_error);
    }
    // The error names the plain runner even when the `.cmd` name was the last one tried.
    if (!child) return runner_start_error(runner, start_error, std::move(child).error());
    return child;
}

Status run_dev_shell(std::string_view runner, std::vector<std::string> args, const fs::path& dir) {
    // The dev shell owns the terminal until it ends: Ctrl-C stops it, not us.
    tui::TerminalSignalsIgnored ignored;
    VLX_TRY_ASSIGN(ChildProcess child, start_package_runner(runner, std::move(args), dir, ProcessSpec{}));
    return runner_outcome(child.wait());
}

Result<nlohmann::json> convert_sample(const std::string& input, const fs::path& dir) {
    VLX_TRY_ASSIGN(PackageManager manager, detect_package_manager_lenient(dir));
    const std::string_view runner = package_runner(manager);
    std::vector<std::string> args = leading_args(manager);
    args.emplace_back("convert");

    ProcessSpec spec;
    spec.in = StdioMode::Pipe;
    spec.out = StdioMode::Pipe;
    tui::TerminalSignalsIgnored ignored;
    VLX_TRY_ASSIGN(ChildProcess child, start_package_runner(runner, std::move(args), dir, std::move(spec)));

    // The writer owns its own descriptor of the child's input and closes it
    // after the last byte, which is what ends the child's input.
    UniqueFd input_fd(::fcntl(child.stdin_fd(), F_DUPFD_CLOEXEC, 3));
    // errno is saved at once because closing the child's input on the next line may change it.
    // That close is needed as well: while this process holds another write end, the child would
    // not see the end of its input.
    const int dup_error = input_fd.valid() ? 0 : errno;
    child.close_stdin();
    if (!input_fd.valid()) return CliError::io("Failed to run " + std::string(runner), os_error_cause(dup_error));
    // The writer thread refers to this variable and to `input`, so both must outlive it. It is
    // read only after the join, and nothing returns between the thread's start and that join.
    int write_error = 0;
    std::thread writer;
    try {
        // Writing and reading must go on side by side. A child that prints before it has read
        // everything could fill its output pipe and stop, while a single thread here would still
        // be stuck writing to it.
        writer = std::thread([fd = std::move(input_fd), &input, &write_error]() mutable {
            SignalHold signals;  // the signals that end the program are the main thread's
            write_error = write_fd_all(fd.get(), input);
            (void)fd.close();
        });
    } catch (const std::system_error& e) {
        return CliError::io("Failed to run " + std::string(runner), os_error_cause(e.code().value()));
    }

    std::string output;
    // The output is read to its end before the wait, since a child blocked on a full output pipe
    // would not exit.
    int read_error = read_fd_all(child.stdout_fd(), output);
    ExitStatus status = child.wait();
    writer.join();
    // A converter that failed or was killed before reading its input explains
    // the broken pipe better than the pipe does.
    if (write_error == EPIPE && !status.success()) VLX_TRY(runner_outcome(status));
    // A broken pipe gets here only when the child reported success, so it is still an error: part
    // of the sample was not taken. A failed write or read is reported ahead of the child's exit
    // status.
    if (write_error != 0) {
        return CliError::io("Failed to send the sample to the convert command", os_error_cause(write_error));
    }
    if (read_error != 0) return CliError::io("Failed to run " + std::string(runner), os_error_cause(read_error));
    VLX_TRY(runner_outcome(status));

    auto document = json::parse_value(output);
    if (!document) {
        return CliError::json("Failed to parse the convert command output",
                              make_cause(document.error().message(), document.error().cause()));
    }
    // Valid JSON is not enough, so the shape is checked before the document is returned.
    if (!is_data_source_document(document.value())) {
        return CliError::other(
            "The convert command returned an unexpected data source document.",
            "Update " + std::string(DEV_SHELL_PACKAGE) + " and retry; re-run with --verbose to inspect the output.");
    }
    return std::move(document).value();
}

Status run_dev(const DevArgs& args, const CommandContext&) {
    fs::path dir;
    if (args.path) {
        // The path is kept as typed for the messages, because there is no resolved path to show
        // when resolving fails.
        const std::string typed = args.path->string();
        std::error_code ec;
        dir = fs::canonical(*args.path, ec);
        if (ec == std::errc::no_such_file_or_directory) {
            return CliError::api_with_hint("Worker directory not found: " + typed,
                                           "Provide a valid path to a worker directory.");
        }
        if (ec) return CliError::io("Failed to resolve worker directory " + typed, os_error_cause(ec.value()));
        // With an error code passed, is_directory answers false instead of throwing, so a path it
        // cannot examine gets this message too.
        if (!fs::is_directory(dir, ec)) {
            return CliError::api_with_hint("Path is not a directory: " + typed,
                                           "Provide a path to a worker directory, not a file.");
        }
    } else {
        std::error_code ec;
        dir = fs::current_path(ec);
        if (ec) return CliError::io("Failed to determine current directory", os_error_cause(ec.value()));
    }
    // The directory must be settled first, because the package manager is detected from it.
    VLX_TRY_ASSIGN(PackageManager manager, detect_package_manager_lenient(dir));
    const std::string_view runner = package_runner(manager);
    std::vector<std::string> command = dev_shell_args(manager, args.port, args.json, args.passthrough);

    // Built before `command` is moved into the call below. It goes to standard error, which keeps
    // this line out of the dev shell's own standard output, and a failed write does not stop the
    // run.
    std::string shown = std::string(runner) + " " + join_command_args(command);
    if (args.path) shown += " in " + display_path(dir);
    (void)ColorStream::open(StdStream::Err).write_all(styled(Style::Dim, "Running " + safe_display_text(shown)) + "\n");
    return run_dev_shell(runner, std::move(command), dir);
}

}  // namespace vlx::workers::customblocks
