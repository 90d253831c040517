#include "commands/workers/exec_local.h"

#include <sys/stat.h>

#include <limits>

#include "output.h"
#include "util/dotenv.h"
#include "util/file_read.h"
#include "util/process.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace fs = std::filesystem;

namespace vlx::workers {

namespace {

bool path_exists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The child's output is shown whole, as the capability printed it.
constexpr std::size_t kCaptureLimit = std::numeric_limits<std::size_t>::max() / 4;

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> load_exec_env(const std::optional<fs::path>& dotenv,
                                                                       bool no_dotenv, const fs::path& working_dir) {
    std::vector<std::pair<std::string, std::string>> vars;
    if (no_dotenv) return vars;
    std::optional<std::string> text;
    if (dotenv) {
        VLX_TRY_ASSIGN(text, read_utf8_file(*dotenv));
    } else {
        VLX_TRY_ASSIGN(text, read_utf8_file_if_present(working_dir / ".env"));
    }
    if (!text) return vars;
    // Each key once, the file's last line of a key winning; a key that the
    // environment block cannot carry is left out.
    for (auto& [key, value] : env_map_of(parse_env_file(*text))) {
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos) continue;
        vars.emplace_back(key, value);
    }
    return vars;
}

Result<std::string> local_capability_script(const std::string& entry, std::string_view key,
                                            const nlohmann::json& input) {
    if (!is_valid_utf8(key)) {
        return CliError::json("Failed to serialize capability key", make_cause("capability key is not valid UTF-8"));
    }
    std::string script = "import(";
    // A file URL, so that "#", "?" or "%" in a directory name are not read as
    // parts of a module specifier; written as a JSON string literal.
    script += json::write_value(nlohmann::json(file_url_of_path(entry)), json::Layout::Compact);
    script += ").then(mod => (mod.default?.default ?? mod.default).run(";
    script += json::write_value(nlohmann::json(std::string(key)), json::Layout::Compact);
    script += ", ";
    script += json::write_value(input, json::Layout::Compact);
    script += ", { concreteOutput: true })).then(r => console.log(JSON.stringify(r, null, 2)))";
    return script;
}

Status run_local_capability(std::string_view key, const nlohmann::json& input, const std::optional<fs::path>& dotenv,
                            bool no_dotenv) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return CliError::io("Failed to determine current directory", make_cause(ec.message()));

    fs::path launcher = cwd / "node_modules" / ".bin" / "tsx";
    if (!path_exists(launcher)) {
        return CliError::api_with_hint("Could not find tsx.", "Install tsx in your project with your package manager.");
    }
    fs::path entry = cwd / "src" / "index.ts";
    if (!path_exists(entry)) {
        return CliError::api_with_hint("Could not find " + display_path(entry),
                                       "Make sure you are in a worker project directory.");
    }
    VLX_TRY_ASSIGN(auto vars, load_exec_env(dotenv, no_dotenv, cwd));
    VLX_TRY_ASSIGN(std::string script, local_capability_script(entry.string(), key, input));

    ProcessSpec spec{{launcher.string(), "-e", std::move(script)}};
    spec.in = StdioMode::Null;
    spec.cwd = cwd;
    spec.env_set = std::move(vars);
    Result<CapturedRun> run = run_captured(std::move(spec), kCaptureLimit);
    if (!run) return CliError::io("Failed to execute tsx", run.error().cause());

    std::string err = utf8_lossy(run->err_tail);
    // What the local run printed is its own text: shown, scrubbed, on the stream it used.
    if (!err.empty()) write_stderr(err);
    if (!run->status.success()) return CliError::api("Local execution failed.");
    std::string out = utf8_lossy(run->out_tail);
    std::string_view trimmed = trim_unicode_whitespace(out);
    if (trimmed.empty()) return {};
    return write_stdout_exact(Exact::Document, std::string(trimmed) + "\n");
}

}  // namespace vlx::workers
