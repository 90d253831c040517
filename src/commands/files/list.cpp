#include "commands/files/list.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/files/display.h"
#include "public_api/client.h"
#include "records/file_uploads.h"
#include "status.h"
#include "tui/table.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::files {

namespace {

constexpr const char* kListKeys[] = {"id", "filename", "status", "content_type", "content_length", "created_time"};

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    constexpr std::string_view context = "Failed to parse the file uploads list";
    VLX_TRY_ASSIGN(PublicApiResponse response,
                   send_public_request(api.client, "GET", "/v1/file_uploads", std::nullopt));
    VLX_TRY_ASSIGN(FileUploadList list, read_public_answer<FileUploadList>(response, context, api.client.verbose));
    if (!list.results) {
        return CliError::api("File uploads list response did not include `results`.");
    }
    for (const nlohmann::json& upload : *list.results) VLX_TRY(decode_public_answer<ShownFileUpload>(upload, context));
    const nlohmann::json results(std::move(*list.results));
    const bool has_more = list.has_more;
    auto warn_more = [&] {
        if (has_more) {
            print_warning("Pagination is not implemented yet for `vlx files list`; use `vlx api v1/file_uploads` for "
                          "cursor-based pagination queries.");
        }
    };

    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        warn_more();
        return print_json_value(results, "Failed to serialize file uploads");
    }
    if (results.empty()) {
        if (mode == OutputMode::Human) write_stderr("No file uploads found for this integration.\n");
    } else if (mode == OutputMode::Plain) {
        VLX_TRY(write_stdout_exact(list_plain_text(results)));  // exact: --plain
    } else {
        VLX_TRY(write_stdout(list_table_text(results)));
    }
    warn_more();
    return {};
}

std::string list_plain_text(const nlohmann::json& results) {
    if (!results.is_array()) return {};
    std::string out;
    for (const auto& element : results) {
        bool first = true;
        for (const char* key : kListKeys) {
            if (!first) out += '\t';
            first = false;
            out += plain_field(json_field_text(element, key));
        }
        out += '\n';
    }
    return out;
}

HumanText list_table_text(const nlohmann::json& results) {
    if (!results.is_array() || results.empty()) return {};
    std::vector<std::vector<std::string>> rows;
    rows.reserve(results.size() + 1);
    rows.push_back({"ID", "FILENAME", "STATUS", "CONTENT TYPE", "CONTENT LENGTH", "CREATED TIME"});
    for (const auto& element : results) {
        std::vector<std::string> row;
        for (const char* key : kListKeys) row.push_back(safe_display_text(json_field_text(element, key)));
        rows.push_back(std::move(row));
    }
    return tui::render_table(rows);
}

}  // namespace vlx::files
