// pending-login.json in the cache directory: the one login session that a
// two-step login started and `vlx login poll` collects. It holds the session
// ID and when it was saved, nothing secret.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "json/json.h"

namespace vlx {

// Age in seconds after which a pending login is expired.
inline constexpr std::uint64_t kPendingLoginLifetimeSeconds = 600;

struct PendingLogin {
    std::string session_id;
    // Whole seconds since the Unix epoch when the record was saved.
    std::uint64_t issued_at = 0;

    // Each under the configuration lock (lock_config_files), so that a login started while a
    // poll runs is never lost to it.
    // None when there is no record.
    static Result<std::optional<PendingLogin>> load();
    // The same read without the lock, for a diagnostic, which never waits for it: the file is
    // only ever replaced whole, so this sees the record from before a change or after it.
    static Result<std::optional<PendingLogin>> peek();
    // Saves a record for `session_id` issued now, replacing any earlier one.
    static Status save(std::string_view session_id);
    // Removes the record while it is still that of `session_id` (one that does not parse too);
    // no record, or another session's, is success and stays.
    static Status remove(std::string_view session_id);
    // Older than 600 seconds (a record from the future is not stale).
    static bool is_stale(const PendingLogin& record);
    static bool is_stale(const PendingLogin& record, std::uint64_t now_seconds);

    bool operator==(const PendingLogin&) const = default;
};
VLX_JSON_RECORD(PendingLogin);

// The system clock in whole seconds since the Unix epoch; 0 for a clock set
// before 1970.
std::uint64_t unix_now_seconds();

}  // namespace vlx
