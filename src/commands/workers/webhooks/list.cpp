/*
 * Lists a worker's webhook URLs, from two parallel requests to output in JSON, plain or human
 * form. Each capability is filled with its URLs and then reduced to key and URL entries, while its
 * webhook keys are gathered for the completion cache. The filling has to come before the reducing
 * and the debug lines, as both read the URLs. The cache is written before the list is printed, so
 * this happens even when there is nothing to show.
 */
#include "commands/workers/webhooks/list.h"

#include <set>

#include "commands/shared/completion/completion_cache.h"
#include "config/resolution.h"
#include "output.h"
#include "records/workers.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"
#include "util/open_url.h"
#include "util/text_table.h"

namespace vlx::workers::webhooks {

namespace {

constexpr std::string_view kWebhookKind = "webhook";

// A URL from the service for people: a hyperlink for a plain http(s)
// address, otherwise the text made safe.
HumanText shown_url(std::string_view url, StdStream target) {
    return is_openable_url(url) ? format_hyperlink(url, target) : HumanText::one_line(url);
}

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(std::string worker_id, shared::workers::resolve_worker_id(args.worker_id, ctx.project_config,
                                                                             shared::workers::WORKERS_ID_HINTS));
    // Resolved explicitly because the workspace ID is also needed below, for the URLs and the JSON
    // output.
    VLX_TRY_ASSIGN(ApiCredentials credentials,
                   resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt));
    std::string workspace_id = credentials.workspace_id;
    VLX_TRY_ASSIGN(InternalApiClient client, ctx.rpc(credentials));

    // Both requests are in flight at once; neither is dropped when the other fails.
    StartedCall<GetWorkerResponse> worker_call = client.start_get_worker(worker_id);
    StartedCall<ListCapabilitiesResponse> capabilities_call = client.start_list_capabilities(worker_id);
    Result<ListCapabilitiesResponse> listed = capabilities_call.wait(client.http());
    Result<GetWorkerResponse> worker = worker_call.wait(client.http());
    // Checked only after both waits, so the worker request has been waited for as well before the
    // function returns.
    if (!listed) return std::move(listed).error();
    // The name only adorns the output: a failed lookup leaves it out.
    std::optional<std::string> worker_name;
    if (worker) worker_name = std::move(worker).value().worker.name;

    // One capability decoded at a time: of each only its webhook key and shown URL are kept.
    const ListCapabilitiesResponse& response = listed.value();
    // A set, so the keys reach the cache sorted and without duplicates.
    std::set<std::string> webhook_keys;
    std::vector<WebhookUrlEntry> entries;
    HumanText debug;
    for (std::size_t i = 0; i < response.capabilities.size(); ++i) {
        // A capability that fails to decode ends the command here, before the cache is written or
        // any output appears.
        VLX_TRY_ASSIGN(Capability capability, response.capabilities.at(i));
        std::vector<Capability> one;
        one.push_back(std::move(capability));
        for (std::string& key : shared::completion::collect_webhook_keys(one)) webhook_keys.insert(std::move(key));
        fill_webhook_urls(one, response.webhook_base_url, workspace_id, worker_id);
        for (WebhookUrlEntry& entry : webhook_capability_urls(one)) entries.push_back(std::move(entry));
        if (ctx.verbose) debug += webhook_debug_lines(one);
    }
    const std::vector<std::string> keys(webhook_keys.begin(), webhook_keys.end());
    shared::completion::write_webhook_keys(ctx.environment, worker_id, keys);

    // Debug lines go to stderr and a failure to write them is ignored: they must not mix with the
    // results or change the command's status.
    if (ctx.verbose) (void)styled_stderr().write_all(debug);

    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        // The lock is held over all pieces and the closing line feed, which
        // `write_webhook_list_json` leaves out. An empty list needs no special case here: it
        // prints "[]".
        StdoutLock out;
        VLX_TRY(write_webhook_list_json(entries, worker_id, worker_name, workspace_id, [&out](std::string_view piece) {
            return out.write_json_text(Exact::Json, piece);
        }));
        return out.write_json_text(Exact::Json, "\n");
    }
    if (entries.empty()) {
        // Having no entries is a success in both remaining modes; plain output then stays empty,
        // and the notice is for people only.
        if (mode == OutputMode::Human) {
            write_stderr("No webhook capabilities found for this worker.\n");
        }
        return {};
    }
    if (mode == OutputMode::Plain) {
        std::string lines;
        for (const WebhookUrlEntry& entry : entries) append_plain_line(lines, {worker_id, entry.key, entry.url});
        return write_stdout_exact(Exact::PlainLines, lines);
    }
    std::string title = worker_name ? safe_display_text(*worker_name) + " (" + worker_id + ")" : worker_id;
    HumanText out = "Webhook URLs for " + title + ":\n";
    for (const WebhookUrlEntry& entry : entries) {
        out += "  " + safe_display_text(entry.key) + " \xE2\x86\x92 " + shown_url(entry.url, StdStream::Out) + "\n";
    }
    return write_stdout(out);
}

std::vector<WebhookUrlEntry> webhook_capability_urls(const std::vector<Capability>& capabilities) {
    std::vector<WebhookUrlEntry> entries;
    for (const Capability& capability : capabilities) {
        if (capability.tag != kWebhookKind) continue;
        if (std::optional<std::string> url = capability.first_webhook_url())
            entries.push_back({capability.key, std::move(*url)});
    }
    return entries;
}

// Builds the array by hand, entry by entry, so that the full text need not be in memory at once.
// The first failure reported by `sink` stops the writing and is returned.
Status write_webhook_list_json(const std::vector<WebhookUrlEntry>& entries, std::string_view worker_id,
                               const std::optional<std::string>& worker_name, std::string_view workspace_id,
                               const std::function<Status(std::string_view)>& sink) {
    if (entries.empty()) return sink("[]");
    // Each entry is written as the tree's element: pretty, one level in.
    constexpr std::size_t kPiece = 64 * 1024;
    std::string piece = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WebhookUrlOutput entry{entries[i].key, entries[i].url, std::string(worker_id), worker_name,
                                     std::string(workspace_id)};
        Result<std::string> text = json::serialize(entry, json::Layout::Pretty);
        if (!text) return CliError::json("Failed to serialize webhook URLs", make_cause(text.error().message()));
        piece += "  ";
        // Each line feed is followed by two blanks, which moves every line of the entry in by one
        // level. JSON escapes line feeds within strings, so those met here belong to the layout
        // and no value is altered.
        for (char c : *text) {
            piece += c;
            if (c == '\n') piece += "  ";
        }
        // With three entries, the first two end in a comma and the third closes the array.
        piece += i + 1 < entries.size() ? ",\n" : "\n]";
        // Checked after a complete entry, so a piece can exceed 65536 bytes by as much as one
        // entry.
        if (piece.size() >= kPiece) {
            VLX_TRY(sink(piece));
            piece.clear();
        }
    }
    // Passes on the rest, which is empty text when the last entry has just filled a piece.
    return sink(piece);
}

HumanText webhook_debug_lines(const std::vector<Capability>& capabilities) {
    HumanText out;
    for (const Capability& capability : capabilities) {
        if (capability.tag != kWebhookKind) continue;
        std::size_t n = capability.webhook_urls.size();
        out += "[debug] capability " + safe_display_text(capability.key) + " webhookUrls (" + std::to_string(n) +
               (n == 1 ? " entry" : " entries") + "):\n";
        for (std::size_t i = 0; i < n; ++i) {
            // An entry that fails to decode still gets its numbered line, so the indices keep
            // matching the list.
            Result<std::string> url = capability.webhook_urls.at(i);
            out += "[debug]   [" + std::to_string(i) + "] " + shown_url(url ? *url : std::string(), StdStream::Err);
            if (i == 0) out += " <- picked by webhook_url()";
            out += "\n";
        }
        if (capability.state && capability.state->unique_webhook_ids) {
            out += "[debug]   uniqueWebhookIds: [";
            bool first = true;
            const json::RawList<std::string>& ids = *capability.state->unique_webhook_ids;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (!first) out += ", ";
                first = false;
                // Each ID is kept as the text written of it: the quoted string.
                out += safe_display_text(ids.compact(i));
            }
            out += "]\n";
        }
    }
    return out;
}

}  // namespace vlx::workers::webhooks
