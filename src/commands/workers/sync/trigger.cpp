// `vlx workers sync trigger`: a force run on the service, a preview of what a
// run would write (page by page, shown through the pager), or a local run.
#include <unistd.h>

#include <sstream>

#include "commands/workers/exec_local.h"
#include "commands/workers/sync/sync.h"
#include "output.h"
#include "status.h"
#include "tui/interrupt.h"
#include "util/display_text.h"
#include "util/env.h"
#include "util/process.h"

namespace vlx::workers::sync {

namespace {

Result<nlohmann::json> parse_context(const std::optional<std::string>& context) {
    if (!context) return nlohmann::json(nullptr);
    auto value = json::parse_value(*context);
    if (!value) return CliError::json("Invalid JSON in --context", make_cause(value.error().message()));
    return std::move(value).value();
}

Status run_preview(const TriggerArgs& args, Session& session, OutputMode mode) {
    VLX_TRY_ASSIGN(nlohmann::json context, parse_context(args.context));
    VLX_TRY_ASSIGN(SyncDryRunResponseWrapper wrapper,
                   session.client.dry_run_sync(session.worker_id, args.key, context));
    const SyncDryRunResponse& page = wrapper.result;
    if (mode == OutputMode::Json) return print_json(page, "Failed to format response");
    if (mode == OutputMode::Plain) {
        auto line = json::serialize(page, json::Layout::Compact);
        if (!line) return CliError::json("Failed to format response", make_cause(line.error().message()));
        return write_stdout_exact(ExactBytes::json(*line + "\n"));
    }

    print_success("Preview for '" + safe_display_text(args.key) + "': " + std::to_string(page.objects.size()) +
                  " object(s) fetched, done: " + (page.done ? "yes" : "no"));
    ColorStream err = ColorStream::open(StdStream::Err);
    if (page.collection_id) {
        (void)err.write_all(styled(Style::Dim, "database: " + safe_display_text(*page.collection_id)) + "\n");
    }
    if (!page.done) {
        (void)err.write_all(styled(Style::Dim, "hint:") + " pass --context '" +
                            safe_display_text(page.next_context.compact()) + "' to fetch the next page\n");
    }
    if (page.objects.empty()) return {};
    // Each object goes to the pager as it is written: the pretty text of all of them is never held.
    PagerOutput pager;
    for (std::size_t i = 0; i < page.objects.size(); ++i) {
        HumanText text;
        if (i > 0) text += "\n";
        Result<SyncDryRunObject> read = page.objects.at(i);
        auto object =
            read ? json::serialize(*read, json::Layout::Pretty) : Result<std::string>(std::move(read).error());
        if (object) {
            std::string written = std::move(object).value();
            text += json::escape_for_display(written);
        }
        text += "\n";
        pager.write(text);
    }
    return {};
}

Status run_force(const TriggerArgs& args, Session& session, OutputMode mode) {
    VLX_TRY(session.client.force_run_sync(session.worker_id, args.key));
    std::optional<std::string> link = find_database_link(session, args.key);
    switch (mode) {
        case OutputMode::Json: {
            nlohmann::json out = {{"databaseLink", link ? nlohmann::json(*link) : nlohmann::json(nullptr)},
                                  {"key", args.key},
                                  {"triggered", true}};
            return print_json_value(out, "Failed to serialize response");
        }
        case OutputMode::Plain: return write_stdout_exact(ExactBytes::plain_lines(args.key + "\n"));
        case OutputMode::Human: break;
    }
    print_success("Triggered capability '" + safe_display_text(args.key) + "'");
    print_sync_database_line(link);
    return {};
}

}  // namespace

Status run_trigger(const TriggerArgs& args, const CommandContext& ctx) {
    if (args.local) {
        VLX_TRY_ASSIGN(nlohmann::json input, parse_context(args.context));
        return run_local_capability(args.key, input, args.dotenv, args.no_dotenv);
    }
    VLX_TRY_ASSIGN(Session session, open_session(args.worker_id, ctx));
    OutputMode mode = args.output.mode();
    if (args.preview) return run_preview(args, session, mode);
    return run_force(args, session, mode);
}

void PagerOutput::write(const HumanText& text) {
    if (!started_) {
        started_ = true;
        std::string command = env_text("PAGER").value_or("less");
        std::vector<std::string> words;
        std::istringstream split(command);
        for (std::string word; split >> word;) words.push_back(word);
        if (!words.empty()) {
            if (words[0] == "less") {
                bool raw = false;
                for (std::size_t i = 1; i < words.size(); ++i) raw = raw || words[i].find('R') != std::string::npos;
                if (!raw) words.push_back("-R");
            }
            ProcessSpec spec{std::move(words)};
            spec.in = StdioMode::Pipe;
            signals_.emplace();
            Result<ChildProcess> pager = spawn_process(spec);
            if (pager) pager_.emplace(std::move(pager).value());
            else signals_.reset();
        }
    }
    if (!pager_) {
        (void)write_stdout(text);
        return;
    }
    (void)write_fd_all(pager_->stdin_fd(), text.bytes());
}

PagerOutput::~PagerOutput() {
    if (!pager_) return;
    pager_->close_stdin();
    (void)pager_->wait();
}

void show_in_pager(const HumanText& text) {
    PagerOutput pager;
    pager.write(text);
}

}  // namespace vlx::workers::sync
