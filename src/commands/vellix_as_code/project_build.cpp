/*
 * Obtains the intents an apply works on. build_project checks a project directory, runs its build
 * script and returns the path of the file that script leaves behind; read_intents_file turns such
 * a file, or one given directly, into a JSON array. Each failure along the way has its own
 * message, with a hint where the user can act on it.
 */
#include "commands/vellix_as_code/project_build.h"

#include <sys/stat.h>

#include "json/json.h"
#include "json/member.h"
#include "project/package_manager.h"
#include "status.h"
#include "util/file_read.h"
#include "util/process.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace fs = std::filesystem;

namespace vlx::vellix_as_code {

namespace {

constexpr std::size_t kFailureLines = 30;

// stat follows links, so a linked node_modules counts as present and a dangling link as missing.
// Any other stat failure also reads as missing.
bool path_exists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

Result<fs::path> build_project(const fs::path& dir) {
    std::string shown = display_path(dir);
    if (!path_exists(dir / "package.json")) {
        return CliError::operation(shown + " is not a Vellix-as-Code project (no package.json).",
                                   "Create a project with `vlx vellix-as-code new`, or pass a .json intents file.");
    }
    // Chosen before the node_modules check because the hint there names the manager's install
    // command.
    VLX_TRY_ASSIGN(PackageManager manager, choose_package_manager(dir));
    std::string pm(package_manager_name(manager));
    if (!path_exists(dir / "node_modules")) {
        return CliError::operation("Project dependencies are not installed.",
                                   "Run `" + pm + " install` in " + shown + " first.");
    }

    ProcessSpec build;
    build.argv = package_manager_command(manager);
    build.argv.insert(build.argv.end(), {"run", "build"});
    build.cwd = dir;
    // With no input to read, a build script that asks a question gets end of file instead of
    // waiting behind the spinner.
    build.in = StdioMode::Null;
    Result<CapturedRun> done =
        with_spinner("Building project (" + pm + " run build)...", [&] { return run_captured(build); });
    // This is the case where the command could not be run at all; a build that ran and failed is
    // handled next.
    if (!done) return CliError::io("Failed to run " + pm + " run build", done.error().cause());
    if (!done->status.success()) {
        // The output is arbitrary bytes and only its tail, so it may not be valid UTF-8.
        std::string err = utf8_lossy(done->err_tail);
        std::string text = trim_unicode_whitespace(err).empty() ? utf8_lossy(done->out_tail) : err;
        return CliError::operation(pm + " run build failed:\n" + last_lines(text, kFailureLines));
    }
    fs::path intents = dir / "dist/intents.json";
    // Only the file's presence is tested here; its content is judged by read_intents_file.
    if (!path_exists(intents)) {
        return CliError::operation(
            "The build did not produce dist/intents.json.",
            "`vlx vellix-as-code apply <dir>` reads dist/intents.json; keep the build script writing there.");
    }
    return intents;
}

Result<nlohmann::json> read_intents_file(const fs::path& path) {
    std::string shown = display_path(path);
    VLX_TRY_ASSIGN(std::string text, read_utf8_file(path, "Failed to read intents file " + shown));
    auto parsed = json::parse_value(text);
    if (!parsed) return CliError::operation("Failed to parse " + shown + " as JSON: " + parsed.error().message());
    nlohmann::json intents;
    if (parsed->is_array()) {
        intents = std::move(parsed).value();
    } else if (const nlohmann::json* listed = json_member(*parsed, "intents"); listed && listed->is_array()) {
        // Copied, since `listed` points to a const array inside `parsed`. Members next to
        // "intents" are dropped.
        intents = *listed;
    } else {
        return CliError::operation(shown + " does not contain an intents array.");
    }
    // Applies to both accepted shapes: [] and {"intents":[]} end here.
    if (intents.empty()) {
        return CliError::operation("The script produced no intents.",
                                   "Make sure the script calls the `vellix` API (e.g. `vellix.space(...)`).");
    }
    return intents;
}

}  // namespace vlx::vellix_as_code
