// How an upload is named, typed and cut into parts: the rules shared by every command that
// uploads bytes to the service (file uploads, skill attachments).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace vlx {

inline constexpr std::uint64_t UPLOAD_MAX_PARTS = 1000;
inline constexpr std::uint64_t UPLOAD_MIN_PART_SIZE = 5ULL * 1024 * 1024;   // 5 MiB
inline constexpr std::uint64_t UPLOAD_MAX_PART_SIZE = 20ULL * 1024 * 1024;  // 20 MiB
// The largest upload: 1000 parts of 20 MiB.
inline constexpr std::uint64_t UPLOAD_MAX_SIZE = UPLOAD_MAX_PARTS * UPLOAD_MAX_PART_SIZE;
// How many leading bytes decide the type and the default name of data without a name.
inline constexpr std::size_t UPLOAD_SAMPLE_SIZE = 8192;

// The content type of an upload, first rule that applies: the explicit type when it is not
// blank (exactly as given); the type of a known file signature at the start of `sample`; the
// type of the file name's extension; "text/plain" when `sample` is valid UTF-8 (also when
// empty); "application/octet-stream".
std::string infer_upload_content_type(const std::optional<std::string>& explicit_type,
                                      const std::optional<std::string>& file_name, std::string_view sample);

// "upload." with the usual extension of `content_type`, or "upload.bin".
std::string default_upload_file_name(std::string_view content_type);

// The name of data read from standard input: the requested name as given (also when empty),
// else the default name of the type detected from `sample` alone.
std::string upload_file_name(const std::optional<std::string>& requested, std::string_view sample);

// The content type sent with an external-URL upload: the explicit type when not blank, else the
// type of the file name's extension, else none.
std::optional<std::string> external_upload_content_type(const std::optional<std::string>& explicit_type,
                                                        const std::optional<std::string>& file_name);

// The last non-empty path segment of an https URL, as written (percent-encoding kept); none for
// another scheme, a URL that does not parse, or a path without a non-empty segment.
std::optional<std::string> file_name_from_url(std::string_view url);

// The file name of a link target such as /proc/self/fd/0 points to: its final component, without
// the " (deleted)" the kernel adds for a removed file; none for pipes and sockets ("pipe:[…]"),
// "[…]" names, "stdin", invalid UTF-8 and names with ':'.
std::optional<std::string> source_file_name_from_link(std::string_view target);

// The part size of an upload of `total` bytes: total / 1000 rounded up, kept within
// 5 MiB ..= 20 MiB. More than 1000 parts fails with CliError::Api and a hint.
Result<std::uint64_t> plan_multipart_part_size(std::uint64_t total);

// The number of parts: at least 1, `total` / `part_size` rounded up.
std::uint64_t multipart_part_count(std::uint64_t total, std::uint64_t part_size);

}  // namespace vlx
