// Unpacking downloaded archives (tar, gzip-compressed or not, and ZIP) safely.
#pragma once

#include <cstdint>
#include <filesystem>

#include "error.h"

namespace vlx {

struct ExtractLimits {
    std::uint64_t max_entries = 10'000;
    // Bytes of file content written in all.
    std::uint64_t max_total_bytes = std::uint64_t{1} << 30;
};

// Unpacks the archive at `archive` into the existing directory `destination`.
// Only regular files and directories are written; links and special files are
// skipped. An entry with an absolute path or a ".." component, one that would
// be written through a symbolic link, or an archive beyond the limits is
// refused. Owners are not restored and set-id and sticky bits are dropped.
// Failures are CliError::Io "Failed to extract archive" with the reason as cause;
// what was written before a failure stays for the caller to remove.
Status extract_archive(const std::filesystem::path& archive, const std::filesystem::path& destination,
                       const ExtractLimits& limits = {});

}  // namespace vlx
