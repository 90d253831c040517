/*
 * Answers lookups from the OpenAPI description or from the command tree and writes the result to
 * standard output. The endpoint lookups share one path: take an HTTP client from the context, load
 * the description through `load_openapi_description`, pick the operations, then format and write.
 * Each `VLX_TRY_ASSIGN` step ends the function with its error, so the result is written only after
 * all the steps before it have succeeded. Command help goes another way and needs just the tree in
 * the context.
 */
#include "commands/api/lookup.h"

#include <unistd.h>

#include <algorithm>

#include "cli/help.h"
#include "commands/context.h"
#include "commands/shared/printing/document_output.h"
#include "http/http_client.h"
#include "json/member.h"
#include "json/writer.h"
#include "output.h"
#include "public_api/client.h"
#include "public_api/endpoint_docs.h"
#include "public_api/openapi_cache.h"
#include "public_api/openapi_fragment.h"
#include "status.h"
#include "util/env.h"
#include "util/text_table.h"

namespace vlx::api {

namespace {

// A stale description is still used: the caller gets it like a fresh one, and the warning is the
// only sign of the difference.
Result<OpenApiDescription> load_openapi_description(http::HttpClient& http) {
    VLX_TRY_ASSIGN(FetchedOpenApiSpec fetched, fetch_openapi_spec(http));
    if (fetched.stale) print_warning(STALE_SPEC_WARNING);
    // `fetched.spec` is a member, which a plain `return` would copy instead of move.
    return std::move(fetched.spec);
}

// A context without a tree and a `path` that has no help both end in the bare `failure` message; a
// failed write adds its own message and cause beneath it.
Status print_long_help(const CommandContext& ctx, std::initializer_list<std::string_view> path,
                       std::string_view failure) {
    if (ctx.cli_tree == nullptr) return CliError::other(std::string(failure));
    cli::Command root = ctx.cli_tree();
    std::optional<HumanText> text = cli::help_text_at(root, path, cli::HelpKind::Long);
    if (!text) return CliError::other(std::string(failure));
    // Adds the line feed only when the text lacks one, so the output ends its last line without
    // gaining a blank one.
    if (!text->bytes().ends_with('\n')) *text += "\n";
    // Styled like the parser's own help: plain when standard output takes no colours.
    Status written = ColorStream::open(StdStream::Out).write_all(*text);
    if (!written)
        return CliError::io(std::string(failure), make_cause(written.error().message(), written.error().cause()));
    return {};
}

// Counts bytes, not columns. Text already `width` bytes or longer comes back whole, never cut:
// "GET" padded to 6 gains three spaces, "DELETE" none.
std::string pad(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

HumanText help_heading(std::string_view text, bool styled_heading) {
    // The colon is joined on before the styling, so it is bold and underlined with the text.
    HumanText heading = std::string(text) + ":";
    if (!styled_heading) return heading;
    return styled(Style::BoldUnderline, heading);
}

// The colon counts towards `width`, and a gap of two spaces follows. With indent 4 and width 6,
// "Ref" becomes "Ref:" and two spaces, so its value starts after 4 + 6 + 2 = 12 characters.
HumanText help_row(std::size_t indent, std::string_view label, const HumanText& value, std::size_t width) {
    return std::string(indent, ' ') + pad(std::string(label) + ":", width) + "  " + value + "\n";
}

}  // namespace

Status print_help(const CommandContext& ctx) { return print_long_help(ctx, {"api"}, "Failed to print `vlx api` help"); }

Status print_ls_help(const CommandContext& ctx) {
    return print_long_help(ctx, {"api", "ls"}, "Failed to print `vlx api ls` help");
}

// Written by hand in one pass, so the keys keep the order seen here. Every value goes through
// `append_quoted`; no rows give `[]`, and a row without tags gets an empty array.
std::string write_endpoint_index_json(const std::vector<EndpointSummary>& rows) {
    std::string out;
    out.reserve(128);
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EndpointSummary& row = rows[i];
        // The comma goes before each row but the first, because JSON allows none after the last.
        if (i > 0) out += ',';
        out += "{\"method\":";
        json::append_quoted(out, row.method);
        out += ",\"path\":";
        json::append_quoted(out, row.path);
        out += ",\"summary\":";
        json::append_quoted(out, row.summary);
        out += ",\"tags\":[";
        for (std::size_t t = 0; t < row.tags.size(); ++t) {
            if (t > 0) out += ',';
            json::append_quoted(out, row.tags[t]);
        }
        out += "],\"operation_id\":";
        json::append_quoted(out, row.operation_id);
        out += '}';
    }
    out += ']';
    return out;
}

// Leaves out the tags and the operation id, as the plain lines do; the JSON form alone carries
// them.
HumanText format_endpoint_table(const std::vector<EndpointSummary>& rows) {
    TextTable table({"METHOD", "PATH", "SUMMARY"});
    for (const auto& row : rows) table.add_row({row.method, row.path, row.summary});
    return table.render();
}

Status run_ls(const api::ListArgs& args, const CommandContext& ctx) {
    // Tested first, so that help needs neither an HTTP client nor the description.
    if (args.help) return print_ls_help(ctx);
    VLX_TRY_ASSIGN(http::HttpClient http, ctx.http());
    VLX_TRY_ASSIGN(OpenApiDescription spec, load_openapi_description(http));
    VLX_TRY_ASSIGN(auto rows, list_endpoints(spec));
    // The JSON and plain forms return from inside the switch; the human form leaves it for the
    // table below.
    switch (args.output.mode()) {
        case OutputMode::Json: return write_stdout_json_text(Exact::Json, write_endpoint_index_json(rows) + "\n");
        case OutputMode::Plain: {
            std::string out;
            for (const auto& row : rows) out += row.method + "\t" + row.path + "\t" + row.summary + "\n";
            return write_stdout_exact(Exact::PlainLines, out);
        }
        case OutputMode::Human: break;
    }
    return write_stdout(format_endpoint_table(rows));
}

HumanText format_endpoint_help(std::string_view request_path, const std::vector<OpenApiOperation>& operations,
                               std::string_view docs_base_url, bool styled_headings) {
    // `operations` must not be empty, as `front()` of an empty vector is undefined. The first
    // operation's path stands for the whole list.
    const std::string& templ = operations.front().path;
    HumanText out = help_heading("Endpoint Help", styled_headings) + "\n";
    out += help_row(2, "Path", HumanText::one_line(request_path), 12);
    // Shown only when the two differ, for example a template `/things/{id}` for a request to
    // `/things/42`.
    if (templ != request_path) out += help_row(2, "OpenAPI Path", HumanText::one_line(templ), 12);
    out += "\n" + help_heading("Methods", styled_headings) + "\n";
    std::size_t method_width = 0;
    // A first pass finds the longest method, so that the summaries line up: with GET and DELETE
    // the width is 6.
    for (const auto& op : operations) method_width = std::max(method_width, op.method.size());
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const OpenApiOperation& op = operations[i];
        if (i > 0) out += "\n";
        out += "  " + HumanText::one_line(pad(op.method, method_width)) + "  " +
               HumanText::one_line(json_string_member_or_empty(op.operation, "summary")) + "\n";
        EndpointDocsLinks links = endpoint_docs_links(docs_base_url, op.operation);
        // This row is printed even without a reference link, whereas the guides give one row each
        // and none when there are none.
        out += help_row(4, "Ref",
                        links.reference ? format_hyperlink(*links.reference, StdStream::Out) : HumanText("unavailable"),
                        6);
        for (const auto& guide : links.guides) out += help_row(4, "Guide", format_hyperlink(guide, StdStream::Out), 6);
        // Names the method with `-X`, so the command picks this operation even where the path has
        // several.
        out += help_row(4, "Docs", HumanText::one_line("vlx api " + op.path + " --docs -X " + op.method), 6);
        out += help_row(4, "Spec", HumanText::one_line("vlx api " + op.path + " --spec -X " + op.method), 6);
    }
    out += "\n" + help_heading("Environment Variables", styled_headings) + "\n";
    out += help_row(2, "VELLIX_API_TOKEN", "Override the token used for authentication", 24);
    out += help_row(2, "VELLIX_API_BASE_URL", "Base URL for public API requests", 24);
    out += help_row(2, "VELLIX_API_DOCS_BASE_URL", "Base URL for OpenAPI and docs lookups", 24);
    out += help_row(2, "VELLIX_API_VERSION", "Override the Vellix-Version header", 24);
    out += help_row(2, "VELLIX_HOME", "Override the CLI state root for cache and config", 24);
    out += help_row(2, "VELLIX_ENV", "Shared CLI environment selection", 24);
    return out;
}

Status print_endpoint_help_form(std::string_view path, const std::optional<std::string>& method,
                                const CommandContext& ctx) {
    VLX_TRY_ASSIGN(http::HttpClient http, ctx.http());
    VLX_TRY_ASSIGN(OpenApiDescription spec, load_openapi_description(http));
    const std::string normalized = normalize_api_path(path);
    const std::string docs_base = api_docs_base_url();
    std::vector<OpenApiOperation> operations;
    // With a method the list holds the one selected operation, otherwise all that the path
    // resolves to. The formatter needs at least one.
    if (method) {
        VLX_TRY_ASSIGN(OpenApiOperation op, select_operation(spec, normalized, method));
        operations.push_back(std::move(op));
    } else {
        VLX_TRY_ASSIGN(operations, resolve_operations_for_path(spec, normalized));
    }
    // Decided here and handed over as a flag, so the headings stay plain in a pipe or when
    // `NO_COLOR` is present.
    bool styled_headings = is_terminal(StdStream::Out) && !env_present("NO_COLOR");
    return write_stdout(format_endpoint_help(normalized, operations, docs_base, styled_headings));
}

// The description supplies the operation, the operation supplies the page's address, and only then
// is the page fetched; an error at any step leaves no partial page on standard output.
Status print_endpoint_docs(std::string_view path, const std::optional<std::string>& method, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(http::HttpClient http, ctx.http());
    VLX_TRY_ASSIGN(OpenApiDescription spec, load_openapi_description(http));
    VLX_TRY_ASSIGN(OpenApiOperation op, select_operation(spec, path, method));
    VLX_TRY_ASSIGN(std::string url, endpoint_docs_url(api_docs_base_url(), op));
    VLX_TRY_ASSIGN(std::string page, http_get_text(http, url, "Failed to fetch endpoint docs"));
    // Taken after the last fetch, so standard output is not locked while waiting for the network.
    StdoutLock out;
    return shared::printing::write_document(out, strip_docs_preamble(page));
}

Status print_openapi_fragment(std::string_view path, const std::optional<std::string>& method,
                              const CommandContext& ctx) {
    VLX_TRY_ASSIGN(http::HttpClient http, ctx.http());
    VLX_TRY_ASSIGN(OpenApiDescription spec, load_openapi_description(http));
    VLX_TRY_ASSIGN(OpenApiOperation op, select_operation(spec, path, method));
    // The tree is asked for after the operation is selected, so an unmatched path or method fails
    // before this step.
    VLX_TRY_ASSIGN(nlohmann::json tree, spec.tree());
    VLX_TRY_ASSIGN(nlohmann::json fragment, reduced_openapi_fragment(tree, op));
    return write_stdout_exact(Exact::Json, json::write_value(fragment, json::Layout::Compact) + "\n");
}

}  // namespace vlx::api
