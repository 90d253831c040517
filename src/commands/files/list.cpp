/*
 * Fetches the uploads in a single request and writes them as JSON, a table or plain lines.
 * run_list first checks that every entry can be read, then leaves the text modes to
 * write_list_text. Decoded rows are not kept: a row is decoded from the raw list again whenever it
 * is asked for, which keeps memory use low for long lists.
 */
#include "commands/files/list.h"

#include <string>
#include <vector>

#include "commands/files/display.h"
#include "public_api/client.h"
#include "records/file_uploads.h"
#include "status.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::files {

namespace {

// The cells of upload i: ID, filename, status, content type, content length, created time.
Result<std::vector<std::string>> list_cells(const json::RawList<json::RawValue>& uploads, std::size_t i,
                                            std::string_view context) {
    VLX_TRY_ASSIGN(json::RawValue upload, uploads.at(i));
    VLX_TRY_ASSIGN(FileUploadFields fields, decode_public_answer<FileUploadFields>(upload, context));
    // The order must match the table headings in write_list_text, and it is also the column order
    // of the plain lines.
    return std::vector<std::string>{
        field_text(fields.id),           field_text(fields.filename),       field_text(fields.status),
        field_text(fields.content_type), field_text(fields.content_length), field_text(fields.created_time)};
}

}  // namespace

Status run_list(const ListArgs& args, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(args.vellix_version));
    constexpr std::string_view context = "Failed to parse the file uploads list";
    VLX_TRY_ASSIGN(FileUploadList list,
                   fetch_public_answer<FileUploadList>(api.client, "GET", "/v1/file_uploads", std::nullopt, context));
    // A missing `results` is an error, while an empty one is a normal answer handled below.
    if (!list.results) {
        return CliError::api("File uploads list response did not include `results`.");
    }
    const json::RawList<json::RawValue>& results = *list.results;
    // Goes through the whole list before any output, so one unreadable entry fails the command
    // instead of leaving half a table behind. The decoded values are dropped.
    for (std::size_t i = 0; i < results.size(); ++i) {
        VLX_TRY_ASSIGN(json::RawValue upload, results.at(i));
        VLX_TRY(decode_public_answer<ShownFileUpload>(upload, context));
    }
    const bool has_more = list.has_more;
    auto warn_more = [&] {
        if (has_more) {
            print_warning("Pagination is not implemented yet for `vlx files list`; use `vlx api v1/file_uploads` for "
                          "cursor-based pagination queries.");
        }
    };

    OutputMode mode = args.output.mode();
    if (mode == OutputMode::Json) {
        // This branch returns with the print, so the warning has to come first; the text modes
        // give it after their rows.
        warn_more();
        return print_json(results, "Failed to serialize file uploads");
    }
    if (results.empty()) {
        // An empty list still succeeds. Only people get the message, on stderr; Plain writes
        // nothing, so a script sees zero lines.
        if (mode == OutputMode::Human) write_stderr("No file uploads found for this integration.\n");
    } else {
        // Held across all pieces of the list and released at the end of this block, before the
        // warning.
        StdoutLock out;
        VLX_TRY(write_list_text(results, mode, context, [&](std::string_view piece) {
            if (mode == OutputMode::Plain) return out.write_exact(Exact::PlainLines, piece);
            return out.write_all(piece);
        }));
    }
    warn_more();
    return {};
}

Status write_list_text(const json::RawList<json::RawValue>& uploads, OutputMode mode, std::string_view context,
                       const std::function<Status(std::string_view)>& sink) {
    if (uploads.empty()) return {};
    auto row = [&](std::size_t i) -> Result<std::vector<std::string>> {
        VLX_TRY_ASSIGN(std::vector<std::string> cells, list_cells(uploads, i, context));
        // Only table cells are made fit for display; plain cells go to append_plain_line as they
        // were read.
        if (mode != OutputMode::Plain)
            for (std::string& cell : cells) cell = safe_display_text(cell);
        return cells;
    };
    if (mode != OutputMode::Plain) {
        TextTable table({"ID", "FILENAME", "STATUS", "CONTENT TYPE", "CONTENT LENGTH", "CREATED TIME"});
        // The table gets the function, not finished rows, and calls it again for the same index,
        // so `row` must give the same cells each time or the measured widths would not fit.
        return table.write_rows_to(uploads.size(), row, sink);
    }
    return write_lines_to(
        uploads.size(),
        [&](std::string& out, std::size_t i) -> Status {
            VLX_TRY_ASSIGN(std::vector<std::string> cells, row(i));
            append_plain_line(out, cells);
            return {};
        },
        sink);
}

}  // namespace vlx::files
