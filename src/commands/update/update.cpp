/*
 * Checks for a newer release and, in Human mode, replaces the running binary with it. run fetches
 * the latest version, reports it in the chosen mode and calls install_release when there is
 * something to install. That function works inside a temporary directory in a fixed order:
 * download, checksum, extraction, replacement. The first failing step ends it, so the installed
 * binary is not touched until the earlier steps have succeeded. Verbose progress goes through
 * print_dim_line to standard error. The check is recorded at the end of run, so an early return
 * skips that.
 */
#include "commands/update/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "build_config.h"
#include "commands/context.h"
#include "commands/shared/release/release.h"
#include "commands/shared/release/update_notice.h"
#include "config/global_config.h"
#include "http/http_client.h"
#include "http/http_status.h"
#include "json/json.h"
#include "output.h"
#include "status.h"
#include "util/archive_extract.h"
#include "util/atomic_file.h"
#include "util/env.h"
#include "util/fd_io.h"
#include "util/sha256.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"
#include "util/utf8.h"
#include "util/whitespace.h"
#include "util/working_names.h"

namespace vlx::update {

namespace fs = std::filesystem;

// Output of the JSON mode. run fills it by position, so the order of the members matters there;
// the names in the record below are the keys that readers of the JSON see.
struct UpdateInfo {
    std::string current_version;
    std::string latest_version;
    bool update_available = false;
};
VLX_JSON_RECORD(UpdateInfo);

VLX_JSON_RECORD(UpdateInfo) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<UpdateInfo>("UpdateInfo",
                                                   json::field("current_version", &UpdateInfo::current_version),
                                                   json::field("latest_version", &UpdateInfo::latest_version),
                                                   json::field("update_available", &UpdateInfo::update_available));
    return d;
    // clang-format on
}

namespace {

constexpr std::string_view kExecutableName = "vlx";
constexpr std::string_view kArchiveExtension = "tar.gz";
// A checksum file is one line; anything this large is not one.
constexpr std::size_t kMaxChecksumBytes = 64 * 1024;

// The release files of one version.
struct ReleaseCoordinates {
    std::string tag;
    std::string asset_name;
    std::string archive_url;
    std::string checksum_url;
    std::string binary_in_archive;
};

ReleaseCoordinates release_coordinates(std::string_view latest) {
    ReleaseCoordinates c;
    // With `latest` as X.Y.Z the tag is vX.Y.Z, the archive
    // BASE/releases/vX.Y.Z/vlx-TARGET.tar.gz, and the checksum the same address with .sha256
    // added.
    c.tag = "v" + std::string(latest);
    c.asset_name = "vlx-" + std::string(VLX_TARGET) + "." + std::string(kArchiveExtension);
    c.archive_url = shared::release::release_base_url() + "/releases/" + c.tag + "/" + c.asset_name;
    c.checksum_url = c.archive_url + ".sha256";
    c.binary_in_archive = "vlx-" + std::string(VLX_TARGET) + "/" + std::string(kExecutableName);
    return c;
}

bool inside_node_modules(const fs::path& path) {
    // Compares whole path components: /usr/lib/node_modules/vlx/bin/vlx matches,
    // /opt/node_modules_old/vlx does not.
    for (const auto& part : path) {
        if (part == "node_modules") return true;
    }
    return false;
}

// The first executable regular file named `name` in PATH's directories.
std::optional<fs::path> find_on_path(std::string_view name) {
    auto path = env_raw("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = *path;
    while (true) {
        auto colon = rest.find(':');
        // Without a colon `colon` is npos and substr takes the whole rest, so the last directory
        // needs no case of its own.
        std::string_view dir = rest.substr(0, colon);
        // An empty entry means the current directory, as in the shell: `/a::/b` tries /a, then
        // `.`, then /b.
        fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / std::string(name);
        struct stat st {};
        // stat follows links, so a link to an executable file counts; the path returned is that of
        // the link itself.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

CliError download_error(const std::string& url, CausePtr cause) {
    return CliError::request_with_hint("Failed to download " + url, std::nullopt, std::move(cause));
}

CliError read_error(std::string_view what, CausePtr cause) {
    return CliError::request_with_hint("Failed to read " + std::string(what) + " response", std::nullopt,
                                       std::move(cause));
}

std::string reinstall_command(std::string_view prefix) {
    return "curl -fsSL " + shared::release::release_base_url() + " | " + std::string(prefix) + "bash";
}

// Downloads the archive (streamed into `archive_path`) and the checksum file
// at the same time; returns the checksum text.
Result<std::string> download_release(const ReleaseCoordinates& release, const fs::path& archive_path,
                                     const CommandContext& ctx) {
    const bool verbose = ctx.verbose;
    // O_EXCL refuses a name that already exists, so the archive starts as a new, empty file,
    // readable and writable by its owner alone.
    int fd = ::open(archive_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return CliError::io("Failed to write archive to disk", last_os_error_cause());
    UniqueFd archive_fd(fd);

    std::uint64_t archive_bytes = 0;
    http::ResponseSink archive_sink =
        http::save_to(archive_fd.get(), http::download_limit(http::RELEASE_ARCHIVE_LIMIT), &archive_bytes);
    std::string checksum_text;
    bool checksum_too_large = false;
    http::ResponseSink checksum_sink{[](const http::Response& head) -> Result<http::BodyAction> {
                                         // The body of an error answer is dropped, so an error
                                         // page is not mistaken for a checksum; the status is
                                         // judged after the loop.
                                         return head.is_success() ? http::BodyAction::Stream
                                                                  : http::BodyAction::Discard;
                                     },
                                     [&](std::string_view chunk) -> Status {
                                         // Checked before appending, so the text never grows past
                                         // the limit: with 65,000 bytes held, a chunk of 600 would
                                         // make 65,600, over 65,536, and is refused.
                                         if (checksum_text.size() + chunk.size() > kMaxChecksumBytes) {
                                             checksum_too_large = true;
                                             return CliError::other("checksum file too large");
                                         }
                                         checksum_text.append(chunk);
                                         return {};
                                     }};

    // Declared after everything the sinks refer to, so the client is destroyed before the buffers,
    // the counters and the descriptor that they use.
    VLX_TRY_ASSIGN(http::HttpClient client, ctx.http(std::chrono::seconds(30)));
    auto archive_id = client.start(http::Request::get(release.archive_url), std::move(archive_sink));
    auto checksum_id = client.start(http::Request::get(release.checksum_url), std::move(checksum_sink));
    std::optional<Result<http::Response>> archive_result;
    std::optional<Result<http::Response>> checksum_result;
    // The transfers may finish in either order. Finished ones are drained first, then the loop
    // waits, with a limit of one second, for more; it ends only when both have a result, even if
    // one failed early.
    while (!archive_result || !checksum_result) {
        while (auto finished = client.take_finished()) {
            if (finished->first == archive_id) archive_result.emplace(std::move(finished->second));
            if (finished->first == checksum_id) checksum_result.emplace(std::move(finished->second));
        }
        if (!archive_result || !checksum_result) client.wait({}, std::chrono::milliseconds(1000));
    }

    // The archive: sent and answered with success, then read whole.
    if (!*archive_result) {
        const CliError& error = archive_result->error();
        // An Io error is taken as a failure to write the file, not one of the network, so it is
        // reported as a disk problem.
        if (error.kind() == CliError::Kind::Io) return CliError::io("Failed to write archive to disk", error.cause());
        // A failure after the head arrived is a failed read of the body.
        if (archive_bytes > 0) return read_error("archive", http::client_error_cause(error));
        return download_error(release.archive_url, http::client_error_cause(error));
    }
    if (!(*archive_result)->is_success()) {
        return download_error(release.archive_url, make_cause(http::status_display((*archive_result)->status)));
    }
    if (!*checksum_result) {
        // The sink's own refusal also ends the transfer with an error; the flag keeps it from
        // being reported as a failed request.
        if (checksum_too_large) return read_error("checksum", make_cause("checksum file too large"));
        return download_error(release.checksum_url, http::client_error_cause(checksum_result->error()));
    }
    if (!(*checksum_result)->is_success()) {
        return download_error(release.checksum_url, make_cause(http::status_display((*checksum_result)->status)));
    }
    // Data is forced to disk and the file closed before it is read again by path, so a late write
    // error shows up here and not as a checksum mismatch.
    if (::fsync(archive_fd.get()) != 0 || archive_fd.close() != 0) {
        return CliError::io("Failed to write archive to disk", last_os_error_cause());
    }
    if (verbose) print_dim_line("Downloaded " + std::to_string(archive_bytes) + " bytes");
    return utf8_lossy(checksum_text);
}

Status install_release(const ReleaseCoordinates& release, const fs::path& current, const CommandContext& ctx) {
    const bool verbose = ctx.verbose;
    // Those of earlier updates that were killed hold a whole release each.
    remove_abandoned_temp_dirs(kUpdateWorkDirPrefix);
    // Locked from its making to its removal, after the binary is replaced too: only the working
    // directory of an update that is no more is ever taken for abandoned.
    VLX_TRY_ASSIGN(auto temp, TempDir::create_locked(kUpdateWorkDirPrefix, "Failed to create temporary directory"));
    kill_if_planted("VLX_TEST_UPDATE_KILL_AT", "created");
    if (verbose) print_dim_line("Downloading archive and checksum...");
    fs::path archive_path = temp.path() / release.asset_name;
    VLX_TRY_ASSIGN(auto checksum_text, download_release(release, archive_path, ctx));

    if (verbose) print_dim_line("Verifying checksum...");
    // Has to stay ahead of the extraction, so that bytes that do not match the checksum are never
    // unpacked.
    VLX_TRY(verify_archive_checksum(archive_path, release.asset_name, checksum_text));
    kill_if_planted("VLX_TEST_UPDATE_KILL_AT", "downloaded");
    if (verbose) {
        print_dim_line("Checksum verified");
        print_dim_line("Extracting archive...");
    }
    fs::path unpacked = temp.path() / "unpacked";
    if (auto extracted = extract_archive(archive_path, unpacked, ExtractRules::release()); !extracted) {
        // The refusal's own text (a limit, an unsafe entry) says why, also without --verbose.
        const CliError& refusal = extracted.error();
        return CliError::io("Failed to extract archive", make_headline_cause(refusal.headline(), refusal.cause()));
    }

    fs::path new_binary = unpacked / release.binary_in_archive;
    struct stat st {};
    // lstat does not follow links, so a symbolic link under the binary's name is refused here, as
    // is a directory.
    if (::lstat(new_binary.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CliError::other("Downloaded archive did not contain an vlx binary");
    }
    kill_if_planted("VLX_TEST_UPDATE_KILL_AT", "unpacked");
    if (verbose) print_dim_line("Replacing " + display_path(current) + " with new binary");
    VLX_TRY(replace_executable(new_binary, current));
    kill_if_planted("VLX_TEST_UPDATE_KILL_AT", "replaced");
    return {};
}

}  // namespace

// The result of the write is dropped, so a progress line that cannot be printed does not fail the
// update.
void print_dim_line(const HumanText& text) { (void)styled_stderr().write_all(styled(Style::Dim, text) + "\n"); }

Result<fs::path> current_executable_path() {
    // readlink adds no terminating null and returns the length, so the path is built from `n`
    // bytes and not read as a C string.
    std::array<char, PATH_MAX + 1> buffer{};
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (n <= 0) return CliError::io("Failed to determine current executable path", last_os_error_cause());
    return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

// Looks at three paths in turn: the running executable, the `vlx` found first on PATH, and that
// file with links resolved. The last is needed for global installs, where /usr/local/bin/vlx can
// be a link into /usr/local/lib/node_modules. A path that cannot be determined counts as no sign
// of a package manager, not as an error.
bool is_package_manager_install() {
    if (auto exe = current_executable_path(); exe && inside_node_modules(*exe)) return true;
    auto found = find_on_path(kExecutableName);
    if (!found) return false;
    if (inside_node_modules(*found)) return true;
    std::error_code ec;
    fs::path resolved = fs::canonical(*found, ec);
    return !ec && inside_node_modules(resolved);
}

Status verify_archive_checksum(const fs::path& archive, std::string_view asset_name, std::string_view checksum_text) {
    // The first white-space separated token.
    std::string_view text = trim_unicode_whitespace(checksum_text);
    std::size_t end = 0;
    // For `ABC123  vlx.tar.gz` this stops at index 6, and the expected value becomes `abc123`
    // after the lowering below.
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r' &&
           text[end] != '\v' && text[end] != '\f') {
        ++end;
    }
    std::string expected(text.substr(0, end));
    // An empty or blank checksum file ends here, before the archive is hashed.
    if (expected.empty()) return CliError::other("Invalid checksum file format");
    // The comparison further down is exact, so the letter case used in the checksum file must not
    // decide it.
    for (char& c : expected) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    Result<std::string> digest = sha256_file_hex(archive);
    if (!digest) {
        // A library that cannot be loaded says so (its cause is the headline); any other failure
        // is the computation's.
        if (const auto& cause = digest.error().cause(); cause && cause->headline) return std::move(digest).error();
        return CliError::other("Checksum computation failed");
    }
    const std::string& actual = *digest;
    if (actual != expected) {
        return CliError::other("Checksum verification failed for " + std::string(asset_name) + " (expected " +
                               expected + ", got " + actual + ")");
    }
    return {};
}

Status replace_executable(const fs::path& new_executable, const fs::path& current) {
    // Takes the error number as an argument, so errno is read at the failing call before building
    // the message can change it.
    auto install_error = [](int err) { return CliError::io("Failed to install new binary", os_error_cause(err)); };
    // Copied from the unpacked file piece by piece: the binary is never held whole in memory.
    UniqueFd binary(::open(new_executable.c_str(), O_RDONLY | O_CLOEXEC));
    if (!binary.valid()) return install_error(errno);
    struct stat st {};
    // Asks the open descriptor, not the path, so the size belongs to the very file that is copied
    // below.
    if (::fstat(binary.get(), &st) != 0) return install_error(errno);
    const std::uint64_t limit = http::download_limit(http::RELEASE_BINARY_LIMIT);
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        return CliError::other("The downloaded vlx binary is larger than the " + http::describe_size(limit) + " limit");
    }
    AtomicWriteOptions options;
    options.mode = 0755;
    FileStep failed_step = FileStep::Create;
    OsStatus written = write_file_atomically(
        current, [&](int fd) { return copy_fd_all(binary.get(), fd); }, options, &failed_step);
    if (written) return {};
    // Failing to create the new file points at the directory and not at the data, so the user gets
    // a command that installs elsewhere; later steps report the plain system error.
    if (failed_step == FileStep::Create) {
        return CliError::io("Cannot write to " + display_path(current) + "; reinstall to a writable directory with `" +
                                reinstall_command("VLX_INSTALL_DIR=\"$HOME/.local/bin\" ") + "`",
                            // The line ends with the command to run; the reason follows under -v.
                            make_cause(written.cause()->text));
    }
    return install_error(written.error_number());
}

Status run(const Args& args, const CommandContext& ctx) {
    const bool verbose = ctx.verbose;
    if (verbose) {
        print_dim_line("Current version: " VLX_VERSION);
        print_dim_line("Checking for updates at " + shared::release::release_base_url() + "/latest.txt");
    }
    VLX_TRY_ASSIGN(auto latest, shared::release::fetch_checked_latest_version(ctx));
    if (verbose) print_dim_line("Latest version: " + latest);

    auto loaded = Cache::load();
    // A cache that fails to load is treated as an empty one, so it does not stop the update.
    Cache cache = loaded ? std::move(loaded).value() : Cache{};
    LastUpdateCheck check;
    check.checked_at = shared::release::unix_timestamp_string();
    // Carried over so that recording this check does not lose the version noted by an earlier one;
    // replaced below when an update is available.
    if (cache.last_update_check) check.notified_version = cache.last_update_check->notified_version;

    const bool update_available = shared::release::is_newer_version(latest, VLX_VERSION);
    // Only Human mode installs; Json and Plain report the versions and leave the binary alone,
    // even with `--force`.
    switch (args.output.mode()) {
        case OutputMode::Json:
            VLX_TRY(print_json(UpdateInfo{VLX_VERSION, latest, update_available}, "Failed to serialize update info"));
            break;
        case OutputMode::Plain:
            VLX_TRY(write_stdout_exact(Exact::PlainLines, std::string(VLX_VERSION) + "\t" + latest + "\t" +
                                                              (update_available ? "true" : "false") + "\n"));
            break;
        case OutputMode::Human:
            // `--force` gets past this test with nothing newer and reinstalls the version in
            // `latest`.
            if (!update_available && !args.force) {
                print_success("Already up to date");
                break;
            }
            if (is_package_manager_install()) {
                return CliError::other("Cannot self-update: vlx was installed via a package manager",
                                       "Uninstall with `npm rm -g vlx` (or `bun rm -g vlx`), then reinstall with `" +
                                           reinstall_command("") + "`");
            }
            VLX_TRY_ASSIGN(auto current, current_executable_path());
            ReleaseCoordinates release = release_coordinates(latest);
            std::optional<Spinner> spinner;
            if (verbose) {
                print_dim_line("Target: " VLX_TARGET);
                print_dim_line("Current binary: " + display_path(current));
                print_dim_line("Archive URL: " + format_hyperlink(release.archive_url, StdStream::Err));
                print_dim_line("Checksum URL: " + format_hyperlink(release.checksum_url, StdStream::Err));
            } else {
                spinner.emplace(start_spinner("Downloading vlx " + release.tag + "..."));
            }
            Status installed = install_release(release, current, ctx);
            spinner.reset();  // clears its line before the outcome is printed
            VLX_TRY(installed);
            print_success("Updated vlx to " + release.tag);
            break;
    }

    // Reporting the version here counts as the notice for it. Human mode gets here after a
    // successful install too; a failed one has returned already.
    if (update_available) check.notified_version = latest;
    (void)save_last_update_check(std::move(check));
    return {};
}

}  // namespace vlx::update
