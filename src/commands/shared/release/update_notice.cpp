/*
 * Decides whether to tell the user about a newer release, and keeps that to one check per period
 * and one announcement per version. The state lives in the cache: the time of the last check and
 * the version last announced. A run reads both, asks the release host only when a check is due,
 * compares the answer with the built-in version and writes both back.
 */
#include "commands/shared/release/update_notice.h"

#include <charconv>
#include <chrono>
#include <vector>

#include "build_config.h"
#include "commands/shared/release/release.h"
#include "config/global_config.h"
#include "output.h"

namespace vlx::shared::release {

namespace {

// An unsigned 64-bit decimal number: an optional "+", then digits only.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that is no digit, so "12a" ends early and is refused; a
    // number past 64 bits is refused through `ec`.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "1.2.0-rc1" gives 1, 2, 0, because "0-rc1" is no number; it therefore equals "1.2.0" in a
// comparison. An empty text gives the single number 0.
std::vector<std::uint64_t> version_numbers(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    while (true) {
        auto dot = text.find('.');
        numbers.push_back(parse_u64(text.substr(0, dot)).value_or(0));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

std::optional<std::uint64_t> now_unix_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace

bool is_valid_version_text(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

Result<std::string> fetch_checked_latest_version(const CommandContext& ctx) {
    VLX_TRY_ASSIGN(auto version, fetch_latest_version(ctx));
    if (!is_valid_version_text(version)) {
        return CliError::response_parse("Failed to check for updates",
                                        make_cause("the release host answered an invalid version"));
    }
    return version;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    auto a = version_numbers(candidate);
    auto b = version_numbers(current);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // The first difference decides, as numbers and not as text: "1.10.0" is newer than "1.9.3"
        // because 10 > 9.
        if (a[i] != b[i]) return a[i] > b[i];
    }
    return a.size() > b.size();
}

bool is_prerelease_version(std::string_view version) { return version.find('-') != std::string_view::npos; }

std::string unix_timestamp_string() {
    auto now = now_unix_seconds();
    return now ? std::to_string(*now) : std::string();
}

bool check_due(std::string_view checked_at, std::optional<std::uint64_t> now_seconds) {
    auto then = parse_u64(checked_at);
    if (!then) return true;
    if (!now_seconds) return false;
    // A stored time in the future, as after the clock was set back, counts as 0 seconds elapsed;
    // the plain unsigned subtraction would wrap to a huge value and make the check due.
    std::uint64_t elapsed = *now_seconds > *then ? *now_seconds - *then : 0;
    return elapsed >= kCheckPeriodSeconds;
}

bool check_due(std::string_view checked_at) { return check_due(checked_at, now_unix_seconds()); }

HumanText notice_text(std::string_view latest, std::string_view current) {
    return styled({Style::Bold, Style::Yellow}, "notice:") +
           " A new version of vlx is available: " + std::string(latest) + " (current: " + std::string(current) +
           ")\n  " + styled(Style::Dim, "Run `vlx update` to upgrade") + "\n";
}

void print_notice(std::string_view latest, std::string_view current) {
    (void)styled_stderr().write_all(notice_text(latest, current));
}

void run_notice(const CommandContext& ctx) {
    if (!is_terminal(StdStream::Err)) return;
    auto cache = Cache::load();
    if (!cache) return;
    const auto& previous = cache->last_update_check;
    if (previous && !check_due(previous->checked_at)) return;

    auto latest = fetch_checked_latest_version(ctx);
    // A failed fetch leaves before the save, so the stored time stays old and the next run tries
    // again.
    if (!latest) return;

    bool already_notified = previous && previous->notified_version == *latest;
    LastUpdateCheck check;
    check.checked_at = unix_timestamp_string();
    // The announced version is carried over, since the save below would otherwise forget it and
    // the same release would be announced again at the next check.
    if (previous) check.notified_version = previous->notified_version;
    if (is_newer_version(*latest, VLX_VERSION) && !already_notified) {
        print_notice(*latest, VLX_VERSION);
        check.notified_version = *latest;
    }
    (void)save_last_update_check(std::move(check));
}

}  // namespace vlx::shared::release
