// Identifiers typed on the command line: worker, run, app and workspace IDs,
// and IDs of service objects given as an ID or as a link copied from the web
// application. Pure text functions, plus the argument value checks built on them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "util/value_or_message.h"

namespace vlx::shared::ids {

// Kind words and hints of the identifier kinds.
inline constexpr std::string_view WORKER_ID_KIND = "worker ID";
inline constexpr std::string_view WORKER_ID_HINT =
    "Pass the worker ID, not the worker name. Run `vlx workers list` to look up the correct ID.";
inline constexpr std::string_view RUN_ID_KIND = "run ID";
inline constexpr std::string_view RUN_ID_HINT =
    "Run `vlx workers runs list <worker-id>` to look up the correct run ID.";
inline constexpr std::string_view WORKFLOW_RUN_ID_KIND = "workflow run ID";
inline constexpr std::string_view WORKFLOW_RUN_ID_HINT =
    "Run `vlx apps workflows runs list` to look up the correct run ID.";
inline constexpr std::string_view ATTEMPT_RUN_ID_KIND = "attempt run ID";
inline constexpr std::string_view ATTEMPT_RUN_ID_HINT =
    "Copy the attempt run ID from `vlx apps workflows runs get` or `runs logs` output.";
inline constexpr std::string_view APP_ID_KIND = "app ID";
inline constexpr std::string_view APP_ID_HINT = "Copy the app ID from the app's `app.json`, or from its install link.";
inline constexpr std::string_view WORKSPACE_ID_KIND = "workspace ID";
inline constexpr std::string_view WORKSPACE_ID_HINT = "Copy the workspace ID from your Vellix workspace settings.";

inline constexpr std::string_view NIL_UUID = "00000000-0000-0000-0000-000000000000";
// The largest page a paginated list command may ask for.
inline constexpr std::uint64_t MAX_PAGE_SIZE = 100;

// 36 characters, `-` at 8, 13, 18 and 23, hexadecimal digits elsewhere.
bool is_hyphenated_uuid(std::string_view value);

// The value unchanged, or "Invalid <kind> `<value>`. Expected a UUID. Hint: <hint>".
ValueOrMessage<std::string> validate_uuid_arg(std::string_view value, std::string_view kind, std::string_view hint);

// A CliError::Other with the message "Invalid <kind> `<value>`. Expected a UUID."
// and the hint kept apart, when the value is no hyphenated ID.
Status ensure_worker_id(std::string_view value);
Status ensure_run_id(std::string_view value);
Status ensure_uuid_with_hint(std::string_view value, std::string_view kind, std::string_view hint);

// Canonical form of a compact or hyphenated ID, untrimmed; none otherwise.
std::optional<std::string> canonical_uuid(std::string_view text);
// Canonical form of a trimmed compact or hyphenated ID; links are refused.
std::optional<std::string> normalize_id(std::string_view text);
// Canonical ID from a bare ID or from the last path segment of a link
// (a page link's title slug in front of the 32 digits is allowed).
std::optional<std::string> parse_id_or_url(std::string_view text);

struct ParsedLink {
    std::string id;
    std::optional<std::string> page_id;
    std::optional<std::string> view_id;
    std::optional<std::string> anchor_id;
    bool bare = true;
    bool data_source_link = false;
    bool operator==(const ParsedLink&) const = default;
};
std::optional<ParsedLink> parse_link(std::string_view text);

// Argument value checks. The raw text has already been checked to be UTF-8.
ValueOrMessage<std::string> parse_worker_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_run_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_workflow_run_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_attempt_run_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_app_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_workspace_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_database_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_database_or_data_source_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_page_id_arg(std::string_view text);
ValueOrMessage<std::string> parse_collection_id_arg(std::string_view text);
ValueOrMessage<std::uint64_t> parse_page_size_arg(std::string_view text);
ValueOrMessage<std::uint64_t> parse_limit_arg(std::string_view text);

struct SortSpec {
    std::string property;
    bool descending = false;
    bool operator==(const SortSpec&) const = default;
};
ValueOrMessage<SortSpec> parse_sort_arg(std::string_view text);

// The unsigned number rule of the count parsers: an optional `+` and decimal
// digits. Failures carry the standard integer-parse messages.
ValueOrMessage<std::uint64_t> parse_unsigned(std::string_view text);

// An ID typed as it is sent, one segment of a request path: an empty ID, "." or ".." would name
// another path (the list, or a parent), so it is refused before anything is sent with the usage
// error "Invalid <kind> `<id>`." and `hint`.
Status check_path_id(std::string_view kind, std::string_view id, std::string_view hint);
// The same with an optional `-` as well.
ValueOrMessage<std::int64_t> parse_signed(std::string_view text);

// One select option typed as `stable-name=Display title`.
struct SelectOption {
    std::string name;
    std::string title;
    bool operator==(const SelectOption&) const = default;
};
// Splits at the first `=`; both halves trimmed of Unicode white space and non-empty.
ValueOrMessage<SelectOption> parse_select_option(std::string_view text);

// Where the ID of an `IdOrUrl` was found.
enum class IdOrUrlKind : std::uint8_t { Path = 0, Anchor = 1, View = 2, Bare = 3 };

struct IdOrUrl {
    std::string id;
    bool bare = false;
    IdOrUrlKind kind = IdOrUrlKind::Path;
    bool operator==(const IdOrUrl&) const = default;
};

ValueOrMessage<IdOrUrl> parse_id_or_url_arg(std::string_view text);
ValueOrMessage<std::string> parse_skill_page_arg(std::string_view text);
ValueOrMessage<std::uint64_t> parse_sample_limit_arg(std::string_view text);

}  // namespace vlx::shared::ids
