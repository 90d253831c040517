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

// An absent context becomes JSON null, while text that does not parse is an error carrying the
// parser's message as its cause.
Result<nlohmann::json> parse_context(const std::optional<std::string>& context) {
    if (!context) return nlohmann::json(nullptr);
    auto value = json::parse_value(*context);
    if (!value) return CliError::json("Invalid JSON in --context", make_cause(value.error().message()));
    return std::move(value).value();
}

// The length of `text` without the multi-byte character it may end in the middle of.
std::size_t whole_characters(std::string_view text) {
    // Three bytes back are enough: a UTF-8 character has at most four, and a cut one lacks at
    // least one. For "a" E2 82, the lead E2 stands 2 back but needs 3 bytes, so the result is 1.
    // Once AC follows, back equals the length and all 4 bytes count.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if (c < 0x80) return text.size();
        if (c < 0xC0) continue;  // a continuation byte: its lead stands further back
        const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        return back < length ? text.size() - back : text.size();
    }
    // Reached for empty text and when the last three bytes are all continuation bytes, as at the
    // end of a complete four-byte character. Nothing is held back then.
    return text.size();
}

// An object's pretty text written to the pager in pieces, each made safe to show: a character cut
// between two pieces goes with the second.
void write_shown(PagerOutput& pager, const SyncDryRunObject& object) {
    std::string held;
    auto sink = [&](std::string_view piece) {
        // The bytes held from the previous piece, three at most, come first, so a split character
        // is joined again before it is escaped.
        held += piece;
        const std::size_t whole = whole_characters(held);
        pager.write(HumanText(json::escape_for_display(std::string_view(held).substr(0, whole))));
        held.erase(0, whole);
        return true;
    };
    // Bytes still held at the end belong to a character that was never completed; no later piece
    // can finish it, so they are shown as they are.
    if (json::serialize_to(object, json::Layout::Pretty, sink) && !held.empty())
        pager.write(HumanText(json::escape_for_display(held)));
}

Status run_preview(const TriggerArgs& args, Session& session, OutputMode mode) {
    // Parsed before the request, so a malformed context never reaches the service.
    VLX_TRY_ASSIGN(nlohmann::json context, parse_context(args.context));
    VLX_TRY_ASSIGN(SyncDryRunResponseWrapper wrapper,
                   session.client.dry_run_sync(session.worker_id, args.key, context));
    // A reference into `wrapper`, which has to stay alive for the rest of the function.
    const SyncDryRunResponse& page = wrapper.result;
    if (mode == OutputMode::Json) return print_json(page, "Failed to format response");
    if (mode == OutputMode::Plain) {
        // Compact layout puts the page on a single line, ended by the added line feed.
        auto line = json::serialize(page, json::Layout::Compact);
        if (!line) return CliError::json("Failed to format response", make_cause(line.error().message()));
        return write_stdout_exact(Exact::Json, *line + "\n");
    }

    print_success("Preview for '" + safe_display_text(args.key) + "': " + std::to_string(page.objects.size()) +
                  " object(s) fetched, done: " + (page.done ? "yes" : "no"));
    ColorStream err = ColorStream::open(StdStream::Err);
    if (page.collection_id) {
        (void)err.write_all(styled(Style::Dim, "database: " + safe_display_text(*page.collection_id)) + "\n");
    }
    // The context is printed in the form --context accepts; each call fetches one page, and the
    // user passes this value to go on.
    if (!page.done) {
        (void)err.write_all(styled(Style::Dim, "hint:") + " pass --context '" +
                            safe_display_text(page.next_context.compact()) + "' to fetch the next page\n");
    }
    if (page.objects.empty()) return {};
    // Each object goes to the pager as it is written: the pretty text of all of them is never held.
    PagerOutput pager;
    for (std::size_t i = 0; i < page.objects.size(); ++i) {
        // Together with the line feed after each object this leaves one blank line between two
        // objects and none before the first.
        if (i > 0) pager.write(HumanText("\n"));
        if (Result<SyncDryRunObject> read = page.objects.at(i)) write_shown(pager, *read);
        pager.write(HumanText("\n"));
    }
    return {};
}

Status run_force(const TriggerArgs& args, Session& session, OutputMode mode) {
    // A failed run returns here, before the link is looked up or success is printed.
    VLX_TRY(session.client.force_run_sync(session.worker_id, args.key));
    std::optional<std::string> link = find_database_link(session, args.key);
    switch (mode) {
        case OutputMode::Json: {
            // Without a link the field is null rather than left out, so readers of the JSON find
            // the same three keys each time.
            nlohmann::json out = {{"databaseLink", link ? nlohmann::json(*link) : nlohmann::json(nullptr)},
                                  {"key", args.key},
                                  {"triggered", true}};
            return print_json_value(out, "Failed to serialize response");
        }
        case OutputMode::Plain: return write_stdout_exact(Exact::PlainLines, args.key + "\n");
        case OutputMode::Human: break;
    }
    print_success("Triggered capability '" + safe_display_text(args.key) + "'");
    print_sync_database_line(link);
    return {};
}

}  // namespace

Status run_trigger(const TriggerArgs& args, const CommandContext& ctx) {
    // A local run returns before a session is opened, so this path resolves no worker ID or
    // credentials. It also takes precedence over `preview`.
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
        // Set before the start is attempted, so a pager that fails to start is not tried again for
        // each piece; later pieces go to standard output like the first.
        started_ = true;
        std::string command = env_text("PAGER").value_or("less");
        std::vector<std::string> words;
        std::istringstream split(command);
        // Splits on whitespace only, with no shell quoting: "less -F -X" gives three words, and
        // quote marks stay part of their word. If no word results, no pager starts.
        for (std::string word; split >> word;) words.push_back(word);
        if (!words.empty()) {
            if (words[0] == "less") {
                bool raw = false;
                // A capital R anywhere in an argument counts, so "less -FRX" is left alone while
                // "less -F" becomes "less -F -R". Without it, less would show the style escapes as
                // text instead of applying them.
                for (std::size_t i = 1; i < words.size(); ++i) raw = raw || words[i].find('R') != std::string::npos;
                if (!raw) words.push_back("-R");
            }
            ProcessSpec spec{std::move(words)};
            spec.in = StdioMode::Pipe;
            // Signals are ignored before the pager exists, so Ctrl-C cannot end this process while
            // the pager is starting. If the start fails, the reset restores them.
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
    // Closing the pipe gives the pager its end of input. Waiting first could hang, since a pager
    // that reads to the end would never finish.
    pager_->close_stdin();
    (void)pager_->wait();
}

// The pager is closed and waited for as the local goes out of scope, so this returns only after
// the pager has ended.
void show_in_pager(const HumanText& text) {
    PagerOutput pager;
    pager.write(text);
}

}  // namespace vlx::workers::sync
