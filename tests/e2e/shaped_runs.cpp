#include "e2e/shaped_runs.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace vlx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWorkspace = "11111111-1111-4111-8111-111111111111";

std::string prefix(std::size_t i) { return "/row" + std::to_string(i); }

// `text` with each "{base}" written `base`.
std::string base_written(std::string text, const std::string& base) {
    for (auto at = text.find("{base}"); at != std::string::npos; at = text.find("{base}", at + base.size()))
        text.replace(at, 6, base);
    return text;
}

Reply reply_of(const Route& route, const std::string& base) {
    return route.reply ? *route.reply : Reply::json(route.status, base_written(route.body, base));
}

}  // namespace

ShapedRuns::ShapedRuns(Prepare prepare) : prepare_(std::move(prepare)) {}

std::size_t ShapedRuns::add(const ShapedCommand& command, const std::string& answer, int status) {
    return add(command, Reply::json(status, answer));
}

std::size_t ShapedRuns::add(const ShapedCommand& command, Reply answer) {
    const std::size_t i = runs_.size();
    const std::string base = svc_.base_url() + prefix(i);
    for (const Route& route : command.answers) svc_.on(route.method, prefix(i) + route.path, reply_of(route, base));
    if (!command.shaped.empty()) {
        const auto space = command.shaped.find(' ');
        answer.body = base_written(std::move(answer.body), base);
        svc_.on(command.shaped.substr(0, space), prefix(i) + command.shaped.substr(space + 1), std::move(answer));
    }

    const TempHome& home = *homes_.emplace_back(std::make_unique<TempHome>());
    fs::create_directories(home.root() / "work");
    fs::create_directories(home.root() / "bin");
    fs::create_directories(home.root() / "tmp");
    if (prepare_) prepare_(home);
    RunOptions o;
    o.args = command.args;
    o.cwd = (home.root() / (command.dir.empty() ? "work" : command.dir)).string();
    o.env = home.env();
    o.env["PATH"] = (home.root() / "bin").string() + ":/usr/bin:/bin";
    o.env["VELLIX_API_BASE_URL"] = base;
    o.env["VELLIX_BASE_URL"] = base;
    o.env["VELLIX_API_TOKEN"] = "t";
    o.env["VELLIX_WORKSPACE_ID"] = kWorkspace;
    o.env["VELLIX_API_VERSION"] = "2025-09-03";
    o.env["VELLIX_CLI_EXPERIMENTS"] = "apps,kelt,skills,agent-tools";
    o.env["TMPDIR"] = (home.root() / "tmp").string();
    o.env["NO_COLOR"] = "1";
    for (const auto& [name, value] : command.env) o.env[name] = base_written(value, base);
    o.stdin_data = command.input;
    o.pty_stdin = o.pty_stderr = command.editor;
    o.timeout = std::chrono::seconds(60);
    runs_.push_back(std::move(o));
    return i;
}

std::vector<RunResult> ShapedRuns::run_all() const {
    std::vector<RunResult> results;
    for (std::size_t start = 0; start < runs_.size(); start += 8) {
        std::vector<RunOptions> batch(runs_.begin() + static_cast<std::ptrdiff_t>(start),
                                      runs_.begin() + static_cast<std::ptrdiff_t>(std::min(start + 8, runs_.size())));
        for (RunResult& r : vlx::test::run_all(batch)) results.push_back(std::move(r));
    }
    return results;
}

std::vector<std::string> ShapedRuns::sent(std::size_t i) const {
    const std::string own = prefix(i) + "/";
    std::vector<std::string> out;
    for (const RecordedRequest& r : svc_.requests())
        if (r.path.starts_with(own)) out.push_back(r.method + " " + r.path.substr(own.size() - 1));
    return out;
}

std::string without_trace(const std::string& err) {
    std::string out;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        const std::string_view line = std::string_view(err).substr(at, end - at);
        if (!line.starts_with("> ") && !line.starts_with("< ") && !line.starts_with("* ")) out.append(line);
        at = end;
    }
    return out;
}

RunOptions with_closed(RunOptions options, int fd) {
    std::vector<std::string> args = {"-c", "exec " + std::to_string(fd) + ">&- && exec \"$0\" \"$@\"", options.program};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.program = "/bin/sh";
    options.args = std::move(args);
    return options;
}

std::string ShapedRuns::with_base(std::size_t i, std::string text) const {
    return base_written(std::move(text), svc_.base_url() + prefix(i));
}

std::string ShapedRuns::with_home(std::size_t i, std::string text) const {
    const std::string root = homes_[i]->root().string();
    for (auto at = text.find(root); at != std::string::npos; at = text.find(root, at))
        text.replace(at, root.size(), "<home>");
    return text;
}

}  // namespace vlx::test
