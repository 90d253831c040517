// libarchive, loaded on first use (see util/shared_library.h): every call into it
// goes through `libarchive()`. Nothing of it (nor of what it depends on: libxml2,
// ICU, the compressors) is loaded by `--version`, help or completion.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace vlx {

// The functions of libarchive this program calls, without the "archive_" prefix.
// clang-format off
#define VLX_ARCHIVE_FUNCTIONS(X)         \
    X(error_string)                      \
    X(read_new)                          \
    X(read_free)                         \
    X(read_support_filter_gzip)          \
    X(read_support_format_tar)           \
    X(read_support_format_gnutar)        \
    X(read_support_format_zip_seekable)  \
    X(read_open)                         \
    X(read_open_filename)                \
    X(read_next_header)                  \
    X(read_data)                         \
    X(read_data_block)                   \
    X(set_error)                         \
    X(write_new)                         \
    X(write_free)                        \
    X(write_set_format_zip)              \
    X(write_zip_set_compression_deflate) \
    X(write_open_fd)                     \
    X(write_header)                      \
    X(write_data)                        \
    X(write_finish_entry)                \
    X(write_close)                       \
    X(entry_new)                         \
    X(entry_free)                        \
    X(entry_pathname)                    \
    X(entry_pathname_utf8)               \
    X(entry_set_pathname)                \
    X(entry_filetype)                    \
    X(entry_set_filetype)                \
    X(entry_size)                        \
    X(entry_size_is_set)                 \
    X(entry_set_size)                    \
    X(entry_perm)                        \
    X(entry_set_perm)                    \
    X(entry_symlink)                     \
    X(entry_hardlink)                    \
    X(entry_unset_mtime)                 \
    X(entry_mtime)                       \
    X(entry_mtime_is_set)
// clang-format on

struct ArchiveLibrary {
    // False when the library or one of the functions is missing; `error` says
    // why and every function pointer may be null.
    bool loaded = false;
    std::string error;
#define VLX_ARCHIVE_FIELD(name) decltype(&::archive_##name) name = nullptr;
    VLX_ARCHIVE_FUNCTIONS(VLX_ARCHIVE_FIELD)
#undef VLX_ARCHIVE_FIELD
    // archive_errno, under a name that is not the C library's macro.
    decltype(&::archive_errno) error_number = nullptr;
};

// Loaded once, on the first call; kept for the rest of the process.
const ArchiveLibrary& libarchive();

}  // namespace vlx
