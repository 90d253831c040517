// The program's one error type, its exit codes and the context helpers that build it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace vlx {

// A lower-level error kept for diagnosis: a display text and its own cause. A headline cause
// says something a person needs even without --verbose (a request limit that ended the command,
// an answer cut short): the error report adds it to the message.
struct ErrorCause {
    std::string text;
    std::shared_ptr<const ErrorCause> source;
    bool headline = false;
};
using CausePtr = std::shared_ptr<const ErrorCause>;

CausePtr make_cause(std::string text, CausePtr source = nullptr);
CausePtr make_headline_cause(std::string text, CausePtr source = nullptr);
// The display text of an operating-system error: "<description> (os error <n>)".
CausePtr os_error_cause(int errno_value);
// The same for the errno of the calling thread.
CausePtr last_os_error_cause();

inline constexpr std::string_view KEYCHAIN_HINT =
    "Set VELLIX_KEYRING=0 to use file-based auth instead of the OS keychain.";

// Plain data taken from an error, kept by callers that show errors later.
struct CliErrorParts {
    std::string message;
    std::optional<std::string> hint;
    std::optional<std::uint16_t> status;
    std::uint8_t kind = 0;
    bool operator==(const CliErrorParts&) const = default;
};

class CliError {
public:
    enum class Kind : std::uint8_t {
        Usage,
        Auth,
        Api,
        RequestWithHint,
        Request,
        ResponseParse,
        Csv,
        Message,
        Other,
        Operation,
        IoWithHint,
        Io,
        Json,
        Keyring,
        ExitCode,
    };

    // Constructors of the common kinds.
    static CliError usage(std::string message);
    static CliError auth(std::string message, std::string hint);
    static CliError api(std::string message);
    static CliError api_with_hint(std::string message, std::string hint);
    static CliError other(std::string message, std::string hint);
    static CliError other(std::string message);  // no hint
    static CliError operation(std::string message, std::string hint);
    static CliError operation(std::string message);  // no hint

    // The kinds built directly from their fields.
    static CliError request_with_hint(std::string message, std::optional<std::string> hint, CausePtr cause);
    static CliError request(std::string message, CausePtr cause);
    static CliError response_parse(std::string message, CausePtr cause);
    static CliError csv(std::string message, CausePtr cause);
    static CliError plain_message(std::string message);
    // "Out of memory": the command could not get the memory it needed (status 1).
    static CliError out_of_memory();
    static CliError io_with_hint(std::string message, std::optional<std::string> hint, CausePtr cause);
    static CliError io(std::string message, CausePtr cause);
    static CliError json(std::string message, CausePtr cause);
    static CliError keyring(std::string message, CausePtr cause);
    // A Keyring error whose hint is `hint` in place of KEYCHAIN_HINT, for a failure that the
    // file store would not mend (a locked keychain).
    static CliError keyring(std::string message, std::string hint, CausePtr cause);
    static CliError exit_code_error(std::string message, std::optional<std::string> hint, std::int32_t code);
    // Ends the program with `code` and no report: a child process that shared the terminal
    // has already said why it failed.
    static CliError silent_exit(std::int32_t code);

    // Returns the error with its hint replaced, for the kinds that carry a hint;
    // every other kind is returned unchanged.
    CliError with_hint(std::string hint) &&;
    CliError with_hint(std::string hint) const&;
    // An Api error carrying the HTTP status of the answer that caused it.
    CliError with_status(std::uint16_t status) &&;

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    // The message as reported: followed by ": <text>" of the first headline cause of its chain.
    std::string headline() const;
    // The effective hint: the variant's own, for Keyring its own or else KEYCHAIN_HINT, none otherwise.
    std::optional<std::string> hint() const;
    // The cause of the variants that carry one.
    const CausePtr& cause() const { return cause_; }
    std::optional<std::uint16_t> status() const { return status_; }
    int exit_code() const;
    // Whether the error ends the program without a report (silent_exit).
    bool is_silent() const { return kind_ == Kind::ExitCode && message_.empty(); }

    // Turns the error into plain parts; the error is consumed.
    CliErrorParts flatten() &&;

    static bool kind_has_hint(Kind kind);
    static bool kind_has_cause(Kind kind);

private:
    CliError(Kind kind, std::string message, std::optional<std::string> hint = std::nullopt, CausePtr cause = nullptr)
        : kind_(kind), message_(std::move(message)), hint_(std::move(hint)), cause_(std::move(cause)) {}

    Kind kind_;
    std::string message_;
    std::optional<std::string> hint_;
    std::optional<std::uint16_t> status_;
    CausePtr cause_;
    std::int32_t code_ = 0;
};

// ---------------------------------------------------------------------------
// Result: a value or a CliError.

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(CliError error) : data_(std::in_place_index<1>, std::move(error)) {}
    template <class U, class = std::enable_if_t<
                           std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                           !std::is_same_v<std::decay_t<U>, CliError> && !std::is_same_v<std::decay_t<U>, Result>>>
    Result(U&& value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    CliError& error() & { return std::get<1>(data_); }
    const CliError& error() const& { return std::get<1>(data_); }
    CliError&& error() && { return std::get<1>(std::move(data_)); }

private:
    std::variant<T, CliError> data_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    // Provided, not defaulted: `return {}` then only marks the result empty, where a defaulted
    // constructor would first clear the whole error's storage (which hot loops would pay for).
    Result() {}
    Result(CliError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    CliError& error() & { return *error_; }
    const CliError& error() const& { return *error_; }
    CliError&& error() && { return std::move(*error_); }

private:
    std::optional<CliError> error_;
};

using Status = Result<void>;

#define VLX_CONCAT_INNER(a, b) a##b
#define VLX_CONCAT(a, b) VLX_CONCAT_INNER(a, b)

// Returns the error of a failed Result<void> (or any Result whose value is unused).
#define VLX_TRY(expr)                                  \
    do {                                               \
        auto vlx_try_result_ = (expr);                 \
        if (!vlx_try_result_) {                        \
            return std::move(vlx_try_result_).error(); \
        }                                              \
    } while (0)

// `VLX_TRY_ASSIGN(auto x, expr);` declares x from a successful Result, or returns its error.
#define VLX_TRY_ASSIGN(decl, expr) VLX_TRY_ASSIGN_IMPL(VLX_CONCAT(vlx_try_, __LINE__), decl, expr)
#define VLX_TRY_ASSIGN_IMPL(tmp, decl, expr) \
    auto tmp = (expr);                       \
    if (!tmp) {                              \
        return std::move(tmp).error();       \
    }                                        \
    decl = std::move(tmp).value()

// ---------------------------------------------------------------------------
// Context helpers: fixed messages for failed I/O and JSON operations.

std::string display_path(const std::filesystem::path& path);

CliError context_serialize_worker(CausePtr cause);
CliError context_create_staging_dir_in(const std::filesystem::path& path, CausePtr cause);
CliError context_write_path(const std::filesystem::path& path, CausePtr cause);
CliError context_create_path(const std::filesystem::path& path, CausePtr cause);
CliError context_create_worker_source_staging_dir(CausePtr cause);
CliError context_create_staged_project_dir(CausePtr cause);
CliError context_move_worker_source(const std::filesystem::path& path, CausePtr cause);
CliError context_read_staged_worker_source(CausePtr cause);
CliError context_create_workers_config_dir(CausePtr cause);
CliError context_read_worker_source_staging_dir(CausePtr cause);
CliError context_read_confirmation(CausePtr cause);
CliError context_prompt_failed(CausePtr cause);
CliError context_rewind_path(const std::filesystem::path& path, CausePtr cause);
CliError context_reopen_path(const std::filesystem::path& path, CausePtr cause);
CliError context_execute_tsx(CausePtr cause);
CliError context_write_shell_completions(CausePtr cause);
CliError custom_block_link_missing();

// The current directory joined with `path`, or the failure to read it.
Result<std::filesystem::path> join_current_dir(const std::filesystem::path& path);

}  // namespace vlx
