/*
 * Keeps a single login session as a small JSON record that is saved, read back and removed by
 * session ID. Saving, loading and removing hold the configuration lock throughout, while the
 * atomic replacement in save is what lets peek do without it. Reading applies no expiry: an old
 * record is returned like a fresh one, and the caller has to ask is_stale.
 */
#include "config/pending_login.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "config/global_config.h"
#include "config/paths.h"
#include "json/file.h"
#include "util/atomic_file.h"

namespace vlx {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kPendingLoginFile = "pending-login.json";
}  // namespace

// The quoted names are the keys in the file, so changing one changes the stored format.
VLX_JSON_RECORD(PendingLogin) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<PendingLogin>("PendingLogin",
                                                     json::field("sessionId", &PendingLogin::session_id),
                                                     json::field("issuedAt", &PendingLogin::issued_at));
    return d;
    // clang-format on
}

std::uint64_t unix_now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A negative count cast to unsigned would become a huge time, -1 turning into
    // 18446744073709551615, and ordinary records would look expired.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

Result<std::optional<PendingLogin>> PendingLogin::load() {
    // The lock lives until the function returns, so the read in peek is done under it.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    return peek();
}

Result<std::optional<PendingLogin>> PendingLogin::peek() {
    VLX_TRY_ASSIGN(fs::path dir, cache_dir());
    return json::read_owned_file<PendingLogin>(dir / kPendingLoginFile, kPendingLoginFile);
}

Status PendingLogin::save(std::string_view session_id) {
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(fs::path dir, cache_dir());
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return CliError::io("Failed to create cache directory", os_error_cause(ec.value()));
    PendingLogin record{std::string(session_id), unix_now_seconds()};
    auto bytes = json::serialize(record, json::Layout::Pretty);
    if (!bytes) return CliError::json("Failed to serialize pending login", make_cause(bytes.error().message()));
    OsStatus written = write_file_atomically(dir / kPendingLoginFile, *bytes);
    if (!written) return CliError::io("Failed to write pending-login.json", written.cause());
    return {};
}

Status PendingLogin::remove(std::string_view session_id) {
    // Held across both the read and the unlink; otherwise a save between the two could put a new
    // session in place and have it deleted here.
    VLX_TRY_ASSIGN(auto lock, lock_config_files());
    VLX_TRY_ASSIGN(fs::path dir, cache_dir());
    fs::path path = dir / kPendingLoginFile;
    // A session started meanwhile by another `vlx login` is that login's: it stays.
    auto current = json::read_owned_file<PendingLogin>(path, kPendingLoginFile);
    // A failed read leaves `current` false and goes on to the unlink, so a damaged record does not
    // linger. A missing file reads as an empty optional and returns here.
    if (current && (!*current || (*current)->session_id != session_id)) return {};
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return CliError::io("Failed to delete pending-login.json", last_os_error_cause());
}

bool PendingLogin::is_stale(const PendingLogin& record, std::uint64_t now_seconds) {
    // The subtraction is unsigned and would wrap for a record from the future, so that counts as
    // age 0. With issued_at 1000, a time of 1600 gives 600, still valid, and 1601 gives 601,
    // stale.
    std::uint64_t age = now_seconds > record.issued_at ? now_seconds - record.issued_at : 0;
    return age > kPendingLoginLifetimeSeconds;
}

bool PendingLogin::is_stale(const PendingLogin& record) { return is_stale(record, unix_now_seconds()); }

}  // namespace vlx
