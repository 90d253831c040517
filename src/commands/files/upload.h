// `vlx files create`: a byte upload of standard input in parts, or an import from a URL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/context.h"
#include "commands/files/args.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"
#include "public_api/client.h"
#include "public_api/response.h"
#include "util/unique_fd.h"

namespace vlx::files {

Status run_upload(const CreateArgs& args, const CommandContext& ctx);

// Standard input, ready to be sent in parts: a regular file redirected to standard input is
// read where it is; anything else is first copied to a private temporary file.
class SpooledUpload {
public:
    SpooledUpload(SpooledUpload&&) noexcept;
    SpooledUpload& operator=(SpooledUpload&&) = delete;
    ~SpooledUpload();

    // Reads standard input (descriptor `fd`, normally 0). The copy goes to a new file in
    // `temp_dir` that is unlinked at once, so it never outlives the process. Fails when `fd` is
    // a terminal, is empty, or holds more than the largest upload.
    static Result<SpooledUpload> from_stdin(int fd, const std::filesystem::path& temp_dir);

    int fd() const { return fd_; }  // owned by the object only when it is a copy
    // Where the bytes start in fd() and how many there are.
    std::uint64_t offset() const { return offset_; }
    std::uint64_t size() const { return size_; }
    // The first bytes (at most 8192), for the type and the default name.
    const std::string& sample() const { return sample_; }
    // The name of the source in messages: the redirected file, or "stdin" for a copy (its
    // private file is no name of the user's).
    const std::string& shown_name() const { return shown_name_; }

private:
    SpooledUpload() = default;
    int fd_ = -1;
    UniqueFd copy_;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
    std::string sample_;
    std::string shown_name_;
};

// The name of the file redirected to standard input, from the /proc/self/fd/0 or /dev/fd/0
// link: its final component, without the " (deleted)" the kernel adds for a removed file;
// none for pipes, sockets, "stdin", invalid UTF-8 and the like.
std::optional<std::string> stdin_source_file_name();

}  // namespace vlx::files
