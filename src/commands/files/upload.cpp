/*
 * Creates a file upload, either by asking the service to import a URL or by sending the bytes of
 * stdin in parts. For bytes, SpooledUpload first settles on a descriptor, an offset and a size:
 * the redirected file itself, or a private copy of whatever else stdin is. A sample of the first
 * bytes then helps to choose the file name and content type before the parts are sent. Both paths
 * end in print_file_upload with the record the service returned.
 */
#include "commands/files/upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "commands/files/display.h"
#include "commands/files/files.h"
#include "commands/shared/uploads/multipart_upload.h"
#include "output.h"
#include "public_api/client.h"
#include "util/bounded_growth.h"
#include "util/descriptor_paths.h"
#include "util/fd_io.h"
#include "util/temp_file.h"
#include "util/upload_plan.h"

namespace vlx::files {

namespace {

constexpr std::string_view kRedirectHint = "Redirect a file, for example: `vlx files create < file.png`.";
constexpr std::size_t kReadSize = 8192;

// Plans a size one byte over the limit just to get its error, so this relies on the planner
// refusing that size.
CliError too_large() {
    // The part planner words the refusal.
    return plan_multipart_part_size(UPLOAD_MAX_SIZE + 1).error();
}

}  // namespace

// ---------------------------------------------------------------------------
// Standard input

std::optional<std::string> stdin_source_file_name() {
    // Looks at descriptor 0 itself, not at the spooled copy, whose file has no meaningful name.
    std::string target = descriptor_link_target(0);
    if (target.empty()) return std::nullopt;
    return source_file_name_from_link(target);
}

// `fd_` is just a number. When it refers to the private copy, `copy_` holds that descriptor and
// moves along with it, so the number stays valid in the new object.
SpooledUpload::SpooledUpload(SpooledUpload&& other) noexcept
    : fd_(other.fd_),
      copy_(std::move(other.copy_)),
      offset_(other.offset_),
      size_(other.size_),
      sample_(std::move(other.sample_)),
      shown_name_(std::move(other.shown_name_)) {
    // The moved-from object must no longer name a descriptor that now belongs to the new one.
    other.fd_ = -1;
}

// `fd_` is not closed by hand: for a redirected file it is the descriptor the caller passed in.
SpooledUpload::~SpooledUpload() = default;

Result<SpooledUpload> SpooledUpload::from_stdin(int fd, const std::filesystem::path& temp_dir) {
    // Reading from a terminal would leave the command waiting for typed input, so it is refused
    // before any read.
    if (is_terminal_fd(fd)) {
        return CliError::api_with_hint("`vlx files create` reads file bytes from stdin unless `--external-url` is set.",
                                       std::string(kRedirectHint));
    }
    SpooledUpload out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A redirected file is sent from where it is, from the current offset on.
        off_t at = ::lseek(fd, 0, SEEK_CUR);
        // A 100-byte file already read up to 40 gives offset 40 and size 60. The check keeps the
        // subtraction from going below zero; a failed seek or an offset past the end falls through
        // to the copy.
        if (at >= 0 && at <= st.st_size) {
            out.fd_ = fd;
            out.offset_ = static_cast<std::uint64_t>(at);
            out.size_ = static_cast<std::uint64_t>(st.st_size) - out.offset_;
            std::string target = descriptor_link_target(fd);
            out.shown_name_ = target.empty() ? "stdin" : target;
            // Also true for a file that has content but whose offset is already at its end.
            if (out.size_ == 0) {
                return CliError::api_with_hint("No file bytes were received on stdin.", std::string(kRedirectHint));
            }
            if (out.size_ > UPLOAD_MAX_SIZE) return too_large();
            out.sample_.resize(std::min<std::uint64_t>(out.size_, UPLOAD_SAMPLE_SIZE));
            // Reads at `offset_`, so the sample starts with the first byte that will be sent; it
            // is cut below to what was really read.
            ssize_t got = pread_fd_full(fd, out.sample_.data(), out.sample_.size(), static_cast<off_t>(out.offset_));
            if (got < 0) return CliError::io("Failed to read file bytes from stdin", last_os_error_cause());
            out.sample_.resize(static_cast<std::size_t>(got));
            // The bytes count as read, as when they are copied from a pipe.
            (void)::lseek(fd, 0, SEEK_END);
            return out;
        }
    }

    // Anything else is copied to a private file first: created 0600 and unlinked at once, so
    // that no way out of the process leaves it behind.
    auto temp = TempFile::create_in(temp_dir, "vlx-upload-", "");
    if (!temp) return CliError::io("Failed to create a temporary upload file", temp.error().cause());
    // Taken before the file is unlinked, because the write error further down still names this
    // path.
    const std::string copy_path = temp->path().string();
    out.shown_name_ = "stdin";
    out.copy_ = temp->unlink_keep_open();
    // Borrowed from `copy_`, so the descriptor is good only while `copy_` is held.
    out.fd_ = out.copy_.get();
    std::unique_ptr<char[]> buffer(new char[kReadSize]);
    for (;;) {
        ssize_t n = read_fd_some(fd, buffer.get(), kReadSize);
        if (n < 0) return CliError::io("Failed to read file bytes from stdin", last_os_error_cause());
        if (n == 0) break;
        auto count = static_cast<std::size_t>(n);
        // The sample may fill over several reads, as a pipe can deliver small chunks. With room
        // for 100 more bytes and 8192 read, only the first 100 are added.
        if (out.sample_.size() < UPLOAD_SAMPLE_SIZE) {
            out.sample_.append(buffer.get(), std::min(count, UPLOAD_SAMPLE_SIZE - out.sample_.size()));
        }
        // The error number comes back as the result, with 0 for success, so the cause is built
        // from `err` and not from errno.
        if (int err = write_fd_all(out.fd_, std::string_view(buffer.get(), count)); err != 0) {
            return CliError::io("Failed to write " + copy_path, os_error_cause(err));
        }
        out.size_ += count;
        // Checked after each chunk, so an endless pipe is stopped at most one buffer, 8192 bytes,
        // past the limit.
        if (out.size_ > UPLOAD_MAX_SIZE) return too_large();
    }
    if (out.size_ == 0) {
        return CliError::api_with_hint("No file bytes were received on stdin.", std::string(kRedirectHint));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The command

namespace {

// The name comes from `--filename`, else from the URL, else from the content type if one was
// given. When none of these yields a name, the request leaves `filename` out.
Status run_external_upload(const CreateArgs& args, const PublicApiClient& client) {
    std::optional<std::string> file_name = args.filename;
    if (!file_name) file_name = file_name_from_url(*args.external_url);
    if (!file_name && args.content_type) file_name = default_upload_file_name(*args.content_type);
    // Runs after the name is settled, since the name is one of its inputs.
    std::optional<std::string> content_type = external_upload_content_type(args.content_type, file_name);

    nlohmann::json body = {{"mode", "external_url"}, {"external_url", *args.external_url}};
    if (file_name) body["filename"] = *file_name;
    if (content_type) body["content_type"] = *content_type;
    constexpr std::string_view context = "Failed to parse the create file upload response";
    VLX_TRY_ASSIGN(json::RawValue record,
                   fetch_public_answer<json::RawValue>(client, "POST", "/v1/file_uploads", std::move(body), context));
    return print_file_upload(std::move(record), args.output.mode(), context);
}

// The order matters: spooling comes first because both the file name and the content type depend
// on the sample, and the content type also depends on the name.
Status run_byte_upload(const CreateArgs& args, const PublicApiClient& client) {
    VLX_TRY_ASSIGN(SpooledUpload spooled, SpooledUpload::from_stdin(STDIN_FILENO, system_temp_directory()));

    std::optional<std::string> requested = args.filename;
    if (!requested) requested = stdin_source_file_name();
    // `requested` may still be empty here, for example for a pipe without a usable name; the
    // result is a plain string either way.
    const std::string filename = upload_file_name(requested, spooled.sample());
    const std::string content_type = infer_upload_content_type(args.content_type, filename, spooled.sample());
    // `spooled` has to outlive this call, which reads the bytes through its descriptor; as a local
    // it lasts until the function returns.
    VLX_TRY_ASSIGN(
        shared::uploads::MultipartUpload upload,
        shared::uploads::upload_in_parts(client, {spooled.fd(), spooled.offset(), spooled.size(), spooled.shown_name()},
                                         filename, content_type, /*show_progress=*/true));
    constexpr std::string_view context = "Failed to parse the complete file upload response";
    VLX_TRY_ASSIGN(json::RawValue completed,
                   read_public_answer<json::RawValue>(upload.completed, context, client.verbose));
    release(upload.completed.body);  // the record holds the answer now
    return print_file_upload(std::move(completed), args.output.mode(), context);
}

}  // namespace

Status run_upload(const CreateArgs& args, const CommandContext& ctx) {
    // The session is opened before stdin is touched, so a failure here consumes no input.
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    // A given URL takes precedence, and stdin is then never read.
    if (args.external_url) return run_external_upload(args, api.client);
    return run_byte_upload(args, api.client);
}

}  // namespace vlx::files
