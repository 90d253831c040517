// The release check shared by the update notice, `doctor` and `update`: the
// latest version from the release host (validated), the dotted-version
// comparison, the once-a-day clock of cache.json and the notice itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "output.h"

namespace vlx {
struct CommandContext;
}

namespace vlx::shared::release {

// Seconds between two checks of the update notice.
inline constexpr std::uint64_t kCheckPeriodSeconds = 86'400;

// Whether a version text from the release host may be used: 1 to 64 of
// [0-9A-Za-z.+-].
bool is_valid_version_text(std::string_view text);

// The latest released version (fetch_latest_version); an answer that is not a
// valid version text counts as a failed fetch.
Result<std::string> fetch_checked_latest_version(const CommandContext& ctx);

// Whether `candidate` is newer than `current`: both read as lists of numbers
// (parts split at "."; a part that is not an unsigned 64-bit decimal number,
// with an optional leading "+", counts as 0), compared from the left; of two
// lists where one is a prefix of the other, the longer is newer.
bool is_newer_version(std::string_view candidate, std::string_view current);

// Whether a version counts as a pre-release: it carries a "-" suffix ("1.2.0-rc1").
bool is_prerelease_version(std::string_view version);

// The current time as decimal Unix seconds; "" when the clock reads before 1970.
std::string unix_timestamp_string();

// Whether a check is due for the stored `checked_at` text at `now_seconds`
// (none: the clock reads before 1970, never due). An unreadable text is due.
bool check_due(std::string_view checked_at, std::optional<std::uint64_t> now_seconds);
bool check_due(std::string_view checked_at);

// The two notice lines, with their styles.
HumanText notice_text(std::string_view latest, std::string_view current);
// Writes the notice on the styled standard error; write failures are ignored.
void print_notice(std::string_view latest, std::string_view current);

// After a successful command: at most once a day, and only when standard
// error is a terminal, asks for the latest release and announces a newer one
// once. Never fails and never prints anything but the notice.
void run_notice(const CommandContext& ctx);

}  // namespace vlx::shared::release
