/*
 * Builds errors and derives from their kind what the program reports: the hint, the exit status
 * and the flattened parts. Each factory fixes the `Kind` once, and later calls branch on it.
 * Causes form a chain of immutable shared nodes, so copying an error shares its chain. The context
 * helpers at the end wrap a cause in a fixed message. A new kind must be considered in
 * `kind_has_hint`, `kind_has_cause`, `exit_code` and `flatten`, whose default branches would
 * otherwise take it silently.
 */
#include "error.h"

#include <cerrno>
#include <cstring>

namespace vlx {

CausePtr make_cause(std::string text, CausePtr source) {
    return std::make_shared<const ErrorCause>(ErrorCause{std::move(text), std::move(source), false});
}

// Differs from `make_cause` only in the flag, which lets `headline` lift this text into the
// message.
CausePtr make_headline_cause(std::string text, CausePtr source) {
    return std::make_shared<const ErrorCause>(ErrorCause{std::move(text), std::move(source), true});
}

// Walks from the outermost cause inwards and stops at the first headline one. With the message
// "Request failed" and the causes "connection closed" (plain), then "answer cut short" (headline),
// it gives "Request failed: answer cut short".
std::string CliError::headline() const {
    for (const ErrorCause* cause = cause_.get(); cause != nullptr; cause = cause->source.get()) {
        if (cause->headline) return message_ + ": " + cause->text;
    }
    return message_;
}

CausePtr os_error_cause(int errno_value) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in `buffer`.
    const char* text = strerror_r(errno_value, buffer, sizeof buffer);
    // The text is copied into a string here because it may point into the local buffer. On Linux,
    // 2 typically gives "No such file or directory (os error 2)".
    return make_cause(std::string(text) + " (os error " + std::to_string(errno_value) + ")");
}

// Call it directly after the failing operation, since another library call may change errno.
CausePtr last_os_error_cause() { return os_error_cause(errno); }

CliError CliError::usage(std::string message) { return CliError(Kind::Usage, std::move(message)); }

CliError CliError::auth(std::string message, std::string hint) {
    return CliError(Kind::Auth, std::move(message), std::move(hint));
}

// Starts with neither hint nor HTTP status; `with_hint` and `with_status` add them.
CliError CliError::api(std::string message) { return CliError(Kind::Api, std::move(message)); }

CliError CliError::api_with_hint(std::string message, std::string hint) {
    return CliError(Kind::Api, std::move(message), std::move(hint));
}

CliError CliError::other(std::string message, std::string hint) {
    return CliError(Kind::Other, std::move(message), std::move(hint));
}

CliError CliError::other(std::string message) { return CliError(Kind::Other, std::move(message)); }

CliError CliError::out_of_memory() { return CliError(Kind::Other, "Out of memory"); }

CliError CliError::operation(std::string message, std::string hint) {
    return CliError(Kind::Operation, std::move(message), std::move(hint));
}

CliError CliError::operation(std::string message) { return CliError(Kind::Operation, std::move(message)); }

// An absent hint stays absent; no default text takes its place, unlike for Keyring errors.
CliError CliError::request_with_hint(std::string message, std::optional<std::string> hint, CausePtr cause) {
    return CliError(Kind::RequestWithHint, std::move(message), std::move(hint), std::move(cause));
}

CliError CliError::request(std::string message, CausePtr cause) {
    return CliError(Kind::Request, std::move(message), std::nullopt, std::move(cause));
}

CliError CliError::response_parse(std::string message, CausePtr cause) {
    return CliError(Kind::ResponseParse, std::move(message), std::nullopt, std::move(cause));
}

CliError CliError::csv(std::string message, CausePtr cause) {
    return CliError(Kind::Csv, std::move(message), std::nullopt, std::move(cause));
}

// This kind carries neither hint nor cause, so `with_hint` has no effect on it.
CliError CliError::plain_message(std::string message) { return CliError(Kind::Message, std::move(message)); }

CliError CliError::io_with_hint(std::string message, std::optional<std::string> hint, CausePtr cause) {
    return CliError(Kind::IoWithHint, std::move(message), std::move(hint), std::move(cause));
}

CliError CliError::io(std::string message, CausePtr cause) {
    return CliError(Kind::Io, std::move(message), std::nullopt, std::move(cause));
}

CliError CliError::json(std::string message, CausePtr cause) {
    return CliError(Kind::Json, std::move(message), std::nullopt, std::move(cause));
}

// The hint is left unset, and `hint()` fills in KEYCHAIN_HINT when it is asked.
CliError CliError::keyring(std::string message, CausePtr cause) {
    return CliError(Kind::Keyring, std::move(message), std::nullopt, std::move(cause));
}

CliError CliError::keyring(std::string message, std::string hint, CausePtr cause) {
    return CliError(Kind::Keyring, std::move(message), std::move(hint), std::move(cause));
}

// The private constructor takes no code, so it is set afterwards. An empty `message` makes the
// error silent, because `is_silent` tests just that.
CliError CliError::exit_code_error(std::string message, std::optional<std::string> hint, std::int32_t code) {
    CliError e(Kind::ExitCode, std::move(message));
    e.hint_ = std::move(hint);
    e.code_ = code;
    return e;
}

CliError CliError::silent_exit(std::int32_t code) { return exit_code_error(std::string(), std::nullopt, code); }

// Governs what `with_hint` may replace. Keyring is false here although `hint()` answers for it:
// its hint is settled when the error is built.
bool CliError::kind_has_hint(Kind kind) {
    switch (kind) {
        case Kind::Usage:
        case Kind::Auth:
        case Kind::Api:
        case Kind::RequestWithHint:
        case Kind::Other:
        case Kind::Operation:
        case Kind::IoWithHint:
        case Kind::ExitCode: return true;
        default: return false;
    }
}

bool CliError::kind_has_cause(Kind kind) {
    switch (kind) {
        case Kind::RequestWithHint:
        case Kind::Request:
        case Kind::ResponseParse:
        case Kind::Csv:
        case Kind::IoWithHint:
        case Kind::Io:
        case Kind::Json:
        case Kind::Keyring: return true;
        default: return false;
    }
}

// Consumes the error it is called on, as in `CliError::api(text).with_hint(hint)`; use the
// returned object afterwards.
CliError CliError::with_hint(std::string hint) && {
    if (kind_has_hint(kind_)) hint_ = std::move(hint);
    return std::move(*this);
}

// Works on a copy, so the original keeps its hint.
CliError CliError::with_hint(std::string hint) const& {
    CliError copy = *this;
    return std::move(copy).with_hint(std::move(hint));
}

CliError CliError::with_status(std::uint16_t status) && {
    // On any other kind the status is dropped without notice.
    if (kind_ == Kind::Api) status_ = status;
    return std::move(*this);
}

std::optional<std::string> CliError::hint() const {
    // Must be tested before `kind_has_hint`, which is false for Keyring and would lead to no hint.
    if (kind_ == Kind::Keyring) return hint_ ? *hint_ : std::string(KEYCHAIN_HINT);
    if (kind_has_hint(kind_)) return hint_;
    return std::nullopt;
}

// Usage gives 2, Auth 4, and the request and answer kinds 5. An ExitCode error passes its own code
// through unchanged, and the remaining kinds, such as Io, Json and Keyring, give 1.
int CliError::exit_code() const {
    switch (kind_) {
        case Kind::Usage: return 2;
        case Kind::Auth: return 4;
        case Kind::Api:
        case Kind::RequestWithHint:
        case Kind::Request:
        case Kind::ResponseParse: return 5;
        case Kind::ExitCode: return code_;
        default: return 1;
    }
}

// The exit code is not among the parts, so a caller that needs it must ask `exit_code()` first.
CliErrorParts CliError::flatten() && {
    CliErrorParts parts;
    parts.message = headline();
    parts.hint = hint();
    if (kind_ == Kind::Api) parts.status = status_;
    // These numbers are a coarser grouping of their own, not the values of `Kind`: Usage is 0 in
    // the enum but 3 here. The default, 4, takes the rest, including Request, which is thereby
    // kept apart from RequestWithHint at 2.
    switch (kind_) {
        case Kind::Auth: parts.kind = 0; break;
        case Kind::Api:
        case Kind::ExitCode: parts.kind = 1; break;
        case Kind::RequestWithHint: parts.kind = 2; break;
        case Kind::Usage:
        case Kind::Other:
        case Kind::Operation: parts.kind = 3; break;
        default: parts.kind = 4; break;
    }
    // Released only now because `headline()` above walks the chain; the text it needed has been
    // copied into the message.
    cause_.reset();
    return parts;
}

// ---------------------------------------------------------------------------

std::string display_path(const std::filesystem::path& path) { return path.string(); }

// A Json error, unlike the path and staging helpers below, which build Io errors; both kinds exit
// with 1.
CliError context_serialize_worker(CausePtr cause) {
    return CliError::json("Failed to serialize worker", std::move(cause));
}
CliError context_create_staging_dir_in(const std::filesystem::path& path, CausePtr cause) {
    return CliError::io("Failed to create a staging directory in " + display_path(path), std::move(cause));
}
CliError context_write_path(const std::filesystem::path& path, CausePtr cause) {
    return CliError::io("Failed to write " + display_path(path), std::move(cause));
}
CliError context_create_path(const std::filesystem::path& path, CausePtr cause) {
    return CliError::io("Failed to create " + display_path(path), std::move(cause));
}
CliError context_create_worker_source_staging_dir(CausePtr cause) {
    return CliError::io("Failed to create worker source staging directory", std::move(cause));
}
CliError context_create_staged_project_dir(CausePtr cause) {
    return CliError::io("Failed to create staged project directory", std::move(cause));
}
CliError context_move_worker_source(const std::filesystem::path& path, CausePtr cause) {
    return CliError::io("Failed to move worker source to " + display_path(path), std::move(cause));
}
CliError context_read_staged_worker_source(CausePtr cause) {
    return CliError::io("Failed to read staged worker source", std::move(cause));
}
CliError context_create_workers_config_dir(CausePtr cause) {
    return CliError::io("Failed to create workers config directory", std::move(cause));
}
CliError context_read_worker_source_staging_dir(CausePtr cause) {
    return CliError::io("Failed to read worker source staging directory", std::move(cause));
}
CliError context_read_confirmation(CausePtr cause) {
    return CliError::io("Failed to read confirmation", std::move(cause));
}
CliError context_prompt_failed(CausePtr cause) { return CliError::io("Prompt failed", std::move(cause)); }
CliError context_rewind_path(const std::filesystem::path& path, CausePtr cause) {
    return CliError::io("Failed to rewind " + display_path(path), std::move(cause));
}
CliError context_reopen_path(const std::filesystem::path& path, CausePtr cause) {
    return CliError::io("Failed to reopen " + display_path(path), std::move(cause));
}
CliError context_execute_tsx(CausePtr cause) { return CliError::io("Failed to execute tsx", std::move(cause)); }
CliError context_write_shell_completions(CausePtr cause) {
    return CliError::io("failed to write shell completions", std::move(cause));
}
// Has no lower-level cause to keep. As an Api error it exits with 5 and carries no HTTP status.
CliError custom_block_link_missing() { return CliError::api("Could not construct a link to the new custom block."); }

Result<std::filesystem::path> join_current_dir(const std::filesystem::path& path) {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) return CliError::io("Failed to read the current directory", os_error_cause(ec.value()));
    // An absolute `path` replaces the directory: with /home/u as the current one, "src" gives
    // /home/u/src, but "/tmp/x" stays /tmp/x. The result is not normalized, so ".." parts remain.
    return cwd / path;
}

}  // namespace vlx
