// Archives brought from the network onto disk (a worker's deployed source, a
// project template), in three steps the caller runs in order:
//   download_archive            the gzip-compressed tar, streamed to a private
//                               temporary file within a size limit;
//   sanitize_*_archive          the rules of util/archive_extract.h the archive is
//                               held to, with the caller's limits;
//   extract_sanitized_archive   the archive read once: every entry checked against
//                               those rules as it is staged, links made copies of
//                               their targets inside the tree, and only a tree that
//                               passed them all moved into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "error.h"
#include "util/archive_extract.h"
#include "util/temp_file.h"

namespace vlx::http {
class HttpClient;
}

namespace vlx {

using ArchiveKind = TemplateSource;

inline constexpr std::uint64_t kArchiveDownloadLimit = 100ULL << 20;    // 100 MiB
inline constexpr std::uint64_t kArchiveExtractionLimit = 512ULL << 20;  // 512 MiB
inline constexpr std::uint64_t kArchiveEntryLimit = 100'000;
// The decompressed tar stream of any archive.
inline constexpr std::uint64_t kArchiveStreamCap = 1ULL << 30;

struct SanitizedArchive {
    // The downloaded archive, read when it is extracted.
    TempFile file;
    ExtractRules rules;
};

// "Template" or "Source"; the hint of the limit messages.
std::string archive_kind_title(ArchiveKind kind);
std::string archive_limit_hint(ArchiveKind kind);

// GET `url` without authorization through `client` into a temporary file, with
// a spinner "Downloading <kind>..." finished as "<Kind> downloaded". A body
// above `limit` bytes (announced or counted) is refused before it is written.
// (archive_download.cpp: the only part that needs the HTTP client.)
Result<TempFile> download_archive(http::HttpClient& client, const std::string& url, std::uint64_t limit,
                                  ArchiveKind kind);

// Entry paths as they stand (worker source archives).
Result<SanitizedArchive> sanitize_downloaded_archive(TempFile downloaded, std::uint64_t max_bytes,
                                                     std::uint64_t max_entries, ArchiveKind kind);
// Every path loses its first component (the repository's wrapping folder);
// with a subdirectory only entries below it are kept, relative to it.
Result<SanitizedArchive> sanitize_template_archive(TempFile downloaded, const std::optional<std::string>& subdirectory,
                                                   std::uint64_t max_bytes, std::uint64_t max_entries,
                                                   ArchiveKind kind);

// Extracts into `destination` (created when missing, else receiving the tree, files of the
// same names replaced); `check` sees the staged tree before it is moved into place (see
// extract_archive). Answers the entry count. A refusal leaves the destination as it was.
// `given` is the destination as the user gave it (see ExtractRules::given_destination).
Result<std::uint64_t> extract_sanitized_archive(const SanitizedArchive& archive,
                                                const std::filesystem::path& destination,
                                                const StagedTreeCheck& check = {},
                                                const std::optional<std::filesystem::path>& given = {});

}  // namespace vlx
