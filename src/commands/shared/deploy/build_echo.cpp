/*
 * Handles the lines of a build's answer stream one at a time: log events are echoed, a result is
 * stored in the caller's context, and an error is echoed and returned as a failed status. One
 * template serves worker and app builds, which differ only in the result type. An OK status says
 * only that the line did not report a failure; whether the build delivered anything shows in the
 * context.
 */
#include "commands/shared/deploy/build_echo.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "json/json.h"
#include "util/whitespace.h"

namespace vlx::shared::deploy {

void print_build_log_event(StyledStream& out, const BuildLogEvent& event) {
    std::string_view prefix = event.is_stderr() ? "[build:err]" : "[build:out]";
    std::string_view data = event.data;
    while (!data.empty()) {
        std::size_t nl = data.find('\n');
        // Without a newline `nl` is npos and substr takes all that is left. For "a\r\n\nb" the
        // loop prints "a", skips the empty line and ends after "b".
        std::string_view line = data.substr(0, nl);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        std::string_view trimmed = trim_unicode_whitespace(line);
        if (!trimmed.empty())
            (void)out.write_all(styled(Style::Dim, prefix) + " " + HumanText::one_line(trimmed) + "\n");
        if (nl == std::string_view::npos) break;
        data.remove_prefix(nl + 1);
    }
}

namespace {

// An empty line counts as blank too, since all_of is true for an empty range.
bool ascii_blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

template <class R>
Status handle_build_stream_line(std::string_view line, StyledStream& out, BuildStreamContext<R>& context) {
    if (ascii_blank(line)) return {};
    auto parsed = json::deserialize<BuildStreamLine<R>>(line);
    // A line that does not decode is passed over and the status stays OK, so it does not end the
    // stream.
    if (!parsed) return {};
    using Line = BuildStreamLine<R>;
    if (auto* log = std::get_if<typename Line::Log>(&parsed->value)) {
        print_build_log_event(out, log->event);
        return {};
    }
    if (auto* result = std::get_if<typename Line::Result>(&parsed->value)) {
        // A later result line replaces an earlier one.
        context.result = std::move(result->result);
        return {};
    }
    // With Log and Result ruled out, only Error is expected here. std::get throws for any other
    // alternative, so a new kind of line needs its own branch above.
    const std::string& error = std::get<typename Line::Error>(parsed->value).error;
    (void)out.write_all(styled(Style::BoldRed, "[build:error]") + " " + HumanText::one_line(error) + "\n");
    return CliError::api_with_hint(context.kind_label + " build failed: " + error, context.failure_hint);
}

}  // namespace

Status handle_worker_build_stream_line(std::string_view line, StyledStream& out,
                                       BuildStreamContext<BuildResult>& context) {
    return handle_build_stream_line(line, out, context);
}

Status handle_app_build_stream_line(std::string_view line, StyledStream& out,
                                    BuildStreamContext<AppBuildResult>& context) {
    return handle_build_stream_line(line, out, context);
}

}  // namespace vlx::shared::deploy
