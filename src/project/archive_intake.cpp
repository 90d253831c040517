/*
 * Pairs a downloaded archive with the rules for extracting it, then extracts it under them. The
 * sanitize step only fills in the rules and takes over the file without opening it, so a bad
 * archive is first noticed during extraction. Both public variants share one helper and differ
 * only in the rule set they start from.
 */
#include "project/archive_intake.h"

namespace vlx {

std::string archive_kind_title(ArchiveKind kind) { return archive_words(kind).title; }
std::string archive_limit_hint(ArchiveKind kind) { return archive_words(kind).limit_hint; }

namespace {

// The archive is checked as it is extracted, in its one pass.
Result<SanitizedArchive> sanitize(TempFile downloaded, ExtractRules rules, ArchiveKind kind, std::uint64_t max_bytes,
                                  std::uint64_t max_entries) {
    rules.words = archive_words(kind);
    rules.max_bytes = max_bytes;
    rules.max_entries = max_entries;
    // The same for both variants, unlike the two limits above, which the caller chooses.
    rules.stream_cap = kArchiveStreamCap;
    return SanitizedArchive{std::move(downloaded), std::move(rules)};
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
                                                const std::filesystem::path& destination, const StagedTreeCheck& check,
                                                const std::optional<std::filesystem::path>& given) {
    // A copy, because the archive is const and the destination belongs to this one extraction.
    // Without `given` the value already in the rules stays.
    ExtractRules rules = archive.rules;
    if (given) rules.given_destination = given;
    VLX_TRY_ASSIGN(ArchiveSummary summary, extract_archive(archive.file.path(), destination, rules, check));
    return summary.entry_count;
}

}  // namespace vlx
