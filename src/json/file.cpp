/*
 * Gives read_owned_file its two non-template steps, so a failed read and a failed parse both name
 * the file in their message.
 */
#include "json/file.h"

#include "util/file_read.h"

namespace vlx::json {

Result<std::optional<std::string>> read_owned_file_text(const std::filesystem::path& path, std::string_view name) {
    return read_utf8_file_if_present(path, "Failed to read " + std::string(name));
}

CliError owned_file_parse_error(std::string_view name, CliError reader_error) {
    return CliError::json("Failed to parse " + std::string(name), make_cause(reader_error.message()));
}

}  // namespace vlx::json
