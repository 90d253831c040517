/*
 * Turns the arguments of a raw call into one public API request, sends it and writes the answer to
 * standard output. `run_raw_request` drives the rest: it settles the path, the token and the body,
 * then the method, whose default depends on there being a body or a file. The answer takes one of
 * two routes, chosen when its head arrives: JSON is read whole and rewritten compactly, while
 * other content passes through `StreamedAnswer` chunk by chunk. On both routes a body that is
 * empty or blank gives a success message instead of output.
 */
#include "commands/api/request.h"

#include <cerrno>
#include <string_view>

#include "commands/context.h"
#include "commands/shared/arguments/json_input.h"
#include "config/resolution.h"
#include "http/http_client.h"
#include "http/trace.h"
#include "json/json.h"
#include "json/reindent.h"
#include "output.h"
#include "public_api/catalog.h"
#include "public_api/client.h"
#include "public_api/openapi_cache.h"
#include "status.h"
#include "util/file_read.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx::api {

namespace {

constexpr std::string_view kInputHint = "Use `Header:Value`, `name==value`, `path=value`, or `path:=json`.";
constexpr std::string_view kDataHint =
    "Pass a JSON string such as `--data '{\"foo\":\"bar\"}'`, a file such as `--data @body.json`, or stdin with "
    "`--data @-`.";

// The characters HTTP allows in a token, which is what a method name must be; a space, a colon or
// a slash fails. The ranges are spelled out so that the locale has no say.
bool is_tchar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Unlike `isspace`, this does not count the vertical tab as blank.
bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The answer's Content-Type when it is visible ASCII and tabs only.
std::optional<std::string> printable_content_type(const PublicApiResponse& response) {
    auto value = response.header("content-type");
    if (!value) return std::nullopt;
    for (char c : *value) {
        // Makes bytes from 0x80 up count as 128 to 255 whether or not plain `char` is signed, so
        // they fail the upper bound.
        auto u = static_cast<unsigned char>(c);
        if (c != '\t' && (u < 32 || u > 126)) return std::nullopt;
    }
    return std::string(*value);
}

// Looks for "json" anywhere in the value, so `application/problem+json` counts too. A missing or
// unprintable type counts as not JSON, which sends the body down the streaming route.
bool is_json_content_type(const std::optional<std::string>& content_type) {
    return content_type && content_type->find("json") != std::string::npos;
}

// Takes the saved error number as an argument, because `errno` itself may have changed since the
// write.
CliError stdout_write_error(int err) {
    return CliError::io("Failed to write the public API response to stdout", os_error_cause(err));
}

Status print_answer(const std::string& body, const std::optional<std::string>& content_type) {
    // Starts true, so an empty body, which never enters the loop, counts as blank.
    bool blank = true;
    for (char c : body) {
        if (!is_ascii_blank(c)) {
            blank = false;
            break;
        }
    }
    if (blank) {
        print_success("Request completed");
        return {};
    }
    StdoutLock out;
    if (is_json_content_type(content_type)) {
        // Written anew in the compact layout as it is read, without a tree: what it costs beside
        // the answer stays near the answer's size whatever its shape.
        int err = 0;
        // Returning false tells the rewriter to stop; the error number stays in `err` for the test
        // after it.
        auto sink = [&](std::string_view piece) {
            err = out.write_exact_raw(Exact::AnswerBody, piece);
            return err == 0;
        };
        // `Written` adds the final line feed and falls through, so one test covers a failed piece
        // and a failed line feed alike. `NotJson` leaves the switch and the body is printed
        // unchanged below, which relies on `sink` having received nothing in that case.
        switch (json::write_compact_text(body, sink)) {
            case json::CompactRewrite::Written: err = out.write_exact_raw(Exact::AnswerBody, "\n"); [[fallthrough]];
            case json::CompactRewrite::Stopped:
                if (err != 0) return stdout_write_error(err);
                return {};
            case json::CompactRewrite::NotJson: break;
        }
    }
    // No line feed is added here: the bytes go out exactly as they came.
    if (int err = out.write_exact_raw(Exact::AnswerBody, body); err != 0) return stdout_write_error(err);
    return {};
}

// Writes an answer that is printed as received to standard output as it arrives. Leading
// ASCII blanks are held back until something else arrives: a body of blanks only prints
// nothing (the caller then reports "Request completed").
class StreamedAnswer {
public:
    // The first chunk with a non-blank byte goes out joined to the held blanks, so nothing is lost
    // or reordered: a chunk of two spaces and then `ok` are written as one piece of four bytes.
    // Later chunks skip the test.
    Status write(std::string_view chunk) {
        if (!started_) {
            std::size_t i = 0;
            while (i < chunk.size() && is_ascii_blank(chunk[i])) ++i;
            // Also true for an empty chunk, which adds nothing and leaves the answer not started.
            if (i == chunk.size()) {
                held_.append(chunk);
                return {};
            }
            // Set before the write, so `started()` means that a non-blank byte arrived, not that
            // it was written.
            started_ = true;
            if (!held_.empty()) {
                held_.append(chunk);
                Status written = write_out(held_);
                held_ = std::string();
                return written;
            }
        }
        return write_out(chunk);
    }

    bool started() const { return started_; }
    // The errno of a failed write to standard output, or 0.
    int write_failure() const { return write_errno_; }

private:
    Status write_out(std::string_view bytes) {
        if (int err = out_.write_exact_raw(Exact::AnswerBody, bytes); err != 0) {
            // Kept beside the returned error, so that the caller can later tell a failure of
            // standard output from a failure to receive the body.
            write_errno_ = err;
            return stdout_write_error(err);
        }
        return {};
    }

    // Held for the object's whole life, so the lock spans all the chunks and not just one write.
    StdoutLock out_;
    std::string held_;
    bool started_ = false;
    int write_errno_ = 0;
};

}  // namespace

// Path, token, inputs, body and method are settled before the request is sent, so an error in any
// of them ends the call without reaching the endpoint.
Status run_raw_request(const Args& args, const CommandContext& ctx) {
    const Environment environment = ctx.environment;
    const ProjectConfig& workers_config = ctx.project_config;
    const bool verbose = ctx.verbose;
    const bool unsafe_verbose = ctx.unsafe_verbose;
    // This copy serves only the OAuth check; the request further down gets the path as typed.
    const std::string path = normalize_api_path(*args.path);
    VLX_TRY(refuse_oauth_path(path));
    VLX_TRY_ASSIGN(std::string token, resolve_api_token(environment, workers_config));
    VLX_TRY_ASSIGN(InlineRequestInputs inline_inputs, parse_inline_inputs(args.inputs));

    std::optional<nlohmann::json> from_stdin;
    // Standard input is read only when neither `--data` nor an inline body is given. That leaves
    // it unread for `--data @-`; headers and query parameters alone do not prevent the read.
    if (!args.data && !inline_inputs.body) {
        VLX_TRY_ASSIGN(from_stdin, shared::arguments::read_stdin_json("Failed to read request JSON from stdin"));
    }
    VLX_TRY_ASSIGN(auto from_data, read_data_body(args.data));
    VLX_TRY_ASSIGN(auto body,
                   choose_request_body(std::move(from_stdin), std::move(from_data), std::move(inline_inputs.body)));
    // Has to follow the choice of body, which can turn the default from GET to POST, and to
    // precede the move of `body` into the request.
    VLX_TRY_ASSIGN(std::string method, resolve_request_method(args.method, body.has_value(), args.file.has_value()));

    VLX_TRY_ASSIGN(http::HttpClient http, ctx.http());
    VLX_TRY_ASSIGN(std::string version, resolve_vellix_version(args.vellix_version, http));
    const std::string base_url = public_api_base_url(environment);

    PublicApiRequest request;
    request.method = std::move(method);
    // Normalised once, when the request is built: "///" stays empty there and the URL is the
    // base URL alone.
    request.path = *args.path;
    request.query = std::move(inline_inputs.query);
    request.headers = std::move(inline_inputs.headers);
    request.body = std::move(body);
    request.base_url = base_url;
    request.vellix_version = version;
    request.token = token;
    request.upload_file = args.file;
    request.verbose = verbose;
    request.unsafe_verbose = unsafe_verbose;
    // A body printed as received goes to standard output as it arrives (and, with --verbose, to
    // the trace as it passes); a JSON answer, written anew, is read whole first.
    std::optional<StreamedAnswer> streamed;
    std::optional<StreamedBodyTrace> traced;
    // Creates `streamed` before returning true because `sink` dereferences it without a test. When
    // this returns false, `streamed` stays empty, and that is how the code after the call knows
    // the body was read whole.
    auto stream_if = [&](const PublicApiResponse& head) {
        auto content_type = printable_content_type(head);
        if (is_json_content_type(content_type)) return false;
        streamed.emplace();
        if (verbose) traced.emplace(stderr_trace_writer(), content_type);
        return true;
    };
    auto sink = [&](std::string_view chunk) {
        // The trace comes first, so a chunk is traced even when writing it to standard output then
        // fails.
        if (traced) traced->pass(chunk);
        return streamed->write(chunk);
    };
    VLX_TRY_ASSIGN(PublicApiResponse response, execute_public_request(http, std::move(request), sink, stream_if));

    if (streamed) {
        // Finished before the error checks, so the trace is closed on every way out of this
        // branch.
        if (traced) traced->finish();
        // Checked before `body_error`: a failed write stops the sink and may surface as a body
        // error as well, and the write is then the real cause.
        if (streamed->write_failure() != 0) return stdout_write_error(streamed->write_failure());
        if (response.body_error) {
            const CliError& e = *response.body_error;
            return CliError::request_with_hint(std::string(READ_BODY_FAILED), std::nullopt,
                                               make_cause(e.message(), e.cause()));
        }
        if (!streamed->started()) print_success("Request completed");
        return {};
    }

    auto content_type = printable_content_type(response);
    // A body cut off midway prints nothing on this route, whereas on the streamed one the chunks
    // before the break are already out.
    if (response.body_error) {
        const CliError& e = *response.body_error;
        return CliError::request_with_hint(std::string(READ_BODY_FAILED), std::nullopt,
                                           make_cause(e.message(), e.cause()));
    }
    if (verbose) trace_response_body(response.body, content_type);
    return print_answer(response.body, content_type);
}

// Reports one reason at most, since collecting stops at the first bad word.
Result<InlineRequestInputs> parse_inline_inputs(const std::vector<std::string>& inputs) {
    auto collected = collect_request_inputs(inputs);
    if (auto* error = std::get_if<RequestInputError>(&collected)) {
        return CliError::api_with_hint("Failed to parse inline request input: " + error->message,
                                       std::string(kInputHint));
    }
    return std::get<InlineRequestInputs>(std::move(collected));
}

// No `--data` gives an empty optional, which is not the same as `--data null`: that one holds a
// JSON null and counts as a body.
Result<std::optional<nlohmann::json>> read_data_body(const std::optional<std::string>& data) {
    if (!data) return std::optional<nlohmann::json>();
    std::string label;
    std::string text;
    // The exact words `@-` and `@` are tested before the general `@` prefix, which would otherwise
    // take them for files named "-" and "".
    if (*data == "@-") {
        label = "--data @-";
        VLX_TRY_ASSIGN(text, read_stdin_utf8("Failed to read request JSON from stdin for --data @-"));
    } else if (*data == "@") {
        return CliError::api_with_hint("`--data @` is missing a file path.",
                                       "Use `--data @path/to/body.json` or `--data @-` to read from stdin.");
    } else if (data->starts_with('@')) {
        std::string path = data->substr(1);
        label = "--data @" + path;
        VLX_TRY_ASSIGN(text, read_utf8_file(path, "Failed to read request JSON from " + path));
    } else {
        label = "--data";
        text = *data;
    }
    // A view into `text`, which must outlive it. Blank input is caught here and gets the hint
    // instead of a parser error.
    std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty())
        return CliError::api_with_hint(label + " requires a valid JSON value.", std::string(kDataHint));
    auto value = json::parse_value(trimmed);
    if (!value) return CliError::json("Invalid JSON from " + label, make_cause(value.error().message()));
    return std::optional<nlohmann::json>(std::move(value).value());
}

// `run_raw_request` reads standard input only when the other two are absent, so the clash it can
// meet is `--data` with inline inputs, reported as "--data, inline body inputs".
Result<std::optional<nlohmann::json>> choose_request_body(std::optional<nlohmann::json> from_stdin,
                                                          std::optional<nlohmann::json> from_data,
                                                          std::optional<nlohmann::json> from_inputs) {
    std::vector<std::string_view> labels;
    if (from_stdin) labels.push_back("stdin JSON");
    if (from_data) labels.push_back("--data");
    if (from_inputs) labels.push_back("inline body inputs");
    if (labels.size() > 1) {
        std::string joined;
        for (auto l : labels) joined += (joined.empty() ? "" : ", ") + std::string(l);
        return CliError::api_with_hint("Request body can come from only one source, but got: " + joined + ".",
                                       "Use either `--data` or `path=value` / `path:=json` inputs, not both; implicit "
                                       "stdin is ignored when either is provided.");
    }
    // At most one source is set by now, so the order of these tests does not matter; with none
    // set, the empty `from_inputs` is returned.
    if (from_stdin) return from_stdin;
    if (from_data) return from_data;
    return from_inputs;
}

// A given method wins over the default even with a body: `get` with `--data` stays GET.
Result<std::string> resolve_request_method(const std::optional<std::string>& method, bool has_body, bool has_file) {
    if (!method) return std::string(has_body || has_file ? "POST" : "GET");
    // The empty string needs its own test, because the loop below would let it pass.
    bool valid = !method->empty();
    for (char c : *method) valid = valid && is_tchar(c);
    if (!valid) {
        return CliError::api_with_hint("Invalid HTTP method `" + *method + "`.",
                                       "Use a standard method such as GET, POST, PATCH, PUT, or DELETE.");
    }
    std::string upper = *method;
    // Changes ASCII letters only, so `patch` becomes `PATCH` and other token characters such as
    // `-` stay.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace vlx::api
