#include "project/archive_intake.h"

namespace vlx {

std::string archive_kind_title(ArchiveKind kind) { return archive_words(kind).title; }
std::string archive_limit_hint(ArchiveKind kind) { return archive_words(kind).limit_hint; }

namespace {

Result<SanitizedArchive> sanitize(TempFile downloaded, ExtractRules rules, ArchiveKind kind, std::uint64_t max_bytes,
                                  std::uint64_t max_entries) {
    rules.words = archive_words(kind);
    rules.max_bytes = max_bytes;
    rules.max_entries = max_entries;
    rules.stream_cap = kArchiveStreamCap;
    VLX_TRY_ASSIGN(ArchiveSummary summary, inspect_archive(downloaded.path(), rules));
    // The file is private and stays as it is: its stream need not be read through again.
    rules.check_stream = false;
    return SanitizedArchive{std::move(downloaded), std::move(rules), std::move(summary.top_level_names),
                            summary.entry_count};
}

}  // namespace

Result<SanitizedArchive> sanitize_downloaded_archive(TempFile downloaded, std::uint64_t max_bytes,
                                                     std::uint64_t max_entries, ArchiveKind kind) {
    return sanitize(std::move(downloaded), ExtractRules::source(), kind, max_bytes, max_entries);
}

Result<SanitizedArchive> sanitize_template_archive(TempFile downloaded, const std::optional<std::string>& subdirectory,
                                                   std::uint64_t max_bytes, std::uint64_t max_entries,
                                                   ArchiveKind kind) {
    return sanitize(std::move(downloaded), ExtractRules::project_template(subdirectory), kind, max_bytes, max_entries);
}

Result<std::uint64_t> extract_sanitized_archive(const SanitizedArchive& archive,
                                                const std::filesystem::path& destination) {
    VLX_TRY_ASSIGN(ArchiveSummary summary, extract_archive(archive.file.path(), destination, archive.rules));
    return summary.entry_count;
}

}  // namespace vlx
