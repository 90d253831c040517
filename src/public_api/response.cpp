/*
 * Sorts API answers into usable bodies and errors. A caller first passes the answer through the
 * error mapping, which lets 2xx through untouched, and then reads the body with read_public_text
 * or the templates in the header. Both ways of reading go through check_public_body first, so a
 * body that was cut short is refused before its JSON is looked at.
 */
#include "public_api/response.h"

#include "http/http_status.h"
#include "json/json.h"
#include "records/public_api.h"
#include "util/utf8.h"

namespace vlx {

// Takes the answer by value so that a successful one can be handed straight back with its body.
Result<PublicApiResponse> map_public_api_error(PublicApiResponse response, std::string_view context,
                                               const TraceWriter& writer, bool trace_body) {
    if (response.is_success()) return response;
    const std::uint16_t status = response.status;
    // A body cut short counts as no body at all.
    std::string text = response.body_error ? std::string() : utf8_lossy(response.body);
    // Tracing uses the text prepared above, so a body that broke off is traced as empty, not as
    // the part that arrived.
    if (trace_body && writer) write_body_trace(writer, text, trace_content_type(response.headers));

    // Only an object has a code or a message: text or a list is shown as it came.
    PublicApiErrorBody body;
    // A failed read is no error here: `body` keeps both members absent and the raw text is used
    // further down.
    if (auto read = json::deserialize<PublicApiErrorBody>(text, json::Reading::Answer)) body = std::move(read).value();
    const std::optional<std::string>& code = body.code;
    const std::optional<std::string>& message = body.message;

    const std::string prefix(context);
    // Handled before the general case: the message shows neither the status text nor the code, and
    // "unauthorized" stands in when the body has no message.
    if (status == 401) {
        return CliError::auth(prefix + ": " + message.value_or("unauthorized"), std::string(PUBLIC_API_TOKEN_HINT));
    }
    const std::string shown = http::status_display(status);
    // From most to least detail. A code without a message falls to the third branch, which shows
    // the whole body text, the code included.
    std::string full;
    if (message && code) {
        full = prefix + " (" + shown + " " + *code + "): " + *message;
    } else if (message) {
        full = prefix + " (" + shown + "): " + *message;
    } else if (!text.empty()) {
        full = prefix + ": " + shown + " " + text;
    } else {
        full = prefix + ": " + shown;
    }
    return CliError::api(std::move(full)).with_status(status);
}

// The order matters: a body that broke off returns its error before the trace, so only whole
// bodies are traced here.
Status check_public_body(const PublicApiResponse& response, bool trace_body) {
    if (response.body_error) {
        return CliError::request_with_hint(std::string(READ_BODY_FAILED), std::nullopt,
                                           http::client_error_cause(*response.body_error));
    }
    if (trace_body) trace_response_body(response.body, trace_content_type(response.headers));
    return {};
}

// Builds a chain of causes: the context on top, the reader's message below it, and the reader's
// own cause below that.
CliError public_answer_error(std::string_view context, const CliError& reader_error) {
    return CliError::json(std::string(context), make_cause(reader_error.message(), reader_error.cause()));
}

Result<std::string> read_public_text(PublicApiResponse response, std::string_view context, bool trace_body) {
    VLX_TRY(check_public_body(response, trace_body));
    // This only validates; the text returned is the body exactly as received, with its spacing and
    // key order.
    if (Status checked = json::check_value(response.body); !checked)
        return public_answer_error(context, checked.error());
    return std::move(response.body);
}

}  // namespace vlx
