// The module's entry points that report through CliError; the engine itself
// (json.cpp, reader.cpp, writer.cpp, raw_value.cpp) stands alone.
#include <nlohmann/json.hpp>

#include "json/content.h"
#include "json/json.h"
#include "json/raw_value.h"
#include "json/reader.h"

namespace vlx::json {

namespace detail {

CliError read_error(std::string message) { return CliError::json(std::move(message), nullptr); }
CliError write_error(std::string message) { return CliError::json(std::move(message), nullptr); }

}  // namespace detail

Result<Content> parse_content(std::string_view text) {
    Content c;
    std::string error;
    if (!detail::parse_content(text, c, error)) return detail::read_error(std::move(error));
    return c;
}

// Two kinds of failure are kept apart: a failed read is the returned error, while a message left
// in `rest` goes to `trailing` and the content is still returned, so a caller must look at both.
Result<Content> parse_content_deferred(std::string_view text, std::optional<CliError>& trailing) {
    Content c;
    std::string error, rest;
    // Cleared before the read, so that an optional used for an earlier call keeps no old error,
    // whichever way this one returns.
    trailing.reset();
    if (!detail::parse_content(text, c, error, &rest)) return detail::read_error(std::move(error));
    if (!rest.empty()) trailing = detail::read_error(std::move(rest));
    return c;
}

Result<nlohmann::json> parse_value(std::string_view text) {
    nlohmann::json v;
    std::string error;
    if (!detail::deserialize(text, kAnyOps, &v, error)) return detail::read_error(std::move(error));
    return v;
}

Result<RawValue> RawValue::parse(std::string_view text) {
    RawValue value;
    TextReader r(text);
    if (!r.parse_compact(value.text())) return detail::read_error(r.take_error());
    // `parse_compact` stops after one value, so text such as `1 2` would pass as `1` without this
    // check; a negative peek means that nothing is left.
    if (r.peek() >= 0) {
        r.fail_next("trailing characters");
        return detail::read_error(r.take_error());
    }
    return value;
}

Status check_value(std::string_view text) {
    std::string error;
    if (!detail::check_value(text, error)) return detail::read_error(std::move(error));
    return {};
}

// `in` must point at an object of the very type that `type` describes: the pointer is untyped, so
// the compiler cannot catch a mismatch.
Result<nlohmann::json> to_json_value_erased(const TypeOps& type, const void* in) {
    nlohmann::json out;
    std::string error;
    if (!detail::to_json_value(type, in, out, error)) return detail::write_error(std::move(error));
    return out;
}

}  // namespace vlx::json
