/*
 * Turns the text of a bindings argument into a checked list. parse_instance_bindings takes the
 * text as it is or loads it from the file named after "@", decodes the JSON and hands the list to
 * check_instance_bindings, which rewrites each ID in place. The first bad entry ends the work with
 * an error, so a partly checked list is not returned.
 */
#include "commands/workers/instance_bindings.h"

#include <filesystem>
#include <set>
#include <string>

#include "commands/shared/ids/ids.h"
#include "util/file_read.h"
#include "util/whitespace.h"

namespace vlx::workers {

namespace {

constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";

}  // namespace

Result<std::vector<DataSourceBinding>> check_instance_bindings(std::vector<DataSourceBinding> bindings) {
    std::set<std::string> seen;
    for (DataSourceBinding& binding : bindings) {
        // Trimming serves only the emptiness test. The set holds keys as written, so "a" and "a "
        // count as two different keys.
        if (trim_unicode_whitespace(binding.key).empty() || !seen.insert(binding.key).second) {
            return CliError::other("Binding keys must be nonempty and unique.",
                                   "Use each data-source key from the custom block declaration once.");
        }
        std::optional<std::string> id = shared::ids::normalize_id(binding.data_source_id);
        // The comparison comes after normalizing, so the nil UUID is refused in whichever spelling
        // normalize_id accepts.
        if (!id || *id == kNilUuid) {
            return CliError::other("Invalid data_source_id for binding `" + binding.key + "`.",
                                   "Use a data source UUID. Run `vlx datasources resolve <database-id>` if you have "
                                   "a database ID.");
        }
        binding.data_source_id = std::move(*id);
    }
    return bindings;
}

Result<std::vector<DataSourceBinding>> parse_instance_bindings(std::string_view text) {
    // `text` is only a view. File content is kept here so that it outlives the decoding below.
    std::string owned;
    if (text.starts_with('@')) {
        std::string_view path = text.substr(1);
        if (path.empty()) {
            return CliError::other("`--bindings @` is missing a file path.",
                                   "Use `--bindings @bindings.json` or pass a JSON array.");
        }
        VLX_TRY_ASSIGN(owned, read_utf8_file(std::filesystem::path(std::string(path)),
                                             "Failed to read bindings from " + std::string(path)));
        text = owned;
    }
    auto bindings = json::deserialize<std::vector<DataSourceBinding>>(text);
    if (!bindings) {
        return CliError::json("Invalid --bindings JSON. Expected an array of data-source bindings",
                              make_cause(bindings.error().message(), bindings.error().cause()));
    }
    return check_instance_bindings(std::move(bindings).value());
}

}  // namespace vlx::workers
