/*
 * Shows one file upload record as JSON, as a tab-separated line or as labelled rows.
 * print_file_upload picks the mode, decodes the members when the mode needs them, and passes a
 * writer to one of the two put functions. Those know nothing of standard output: they hand over
 * pieces in order and return the first failure, so another sink can be used in its place.
 */
#include "commands/files/display.h"

#include "public_api/openapi_cache.h"
#include "public_api/response.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::files {

namespace {

// The label column of a record: every label padded to 15 characters.
HumanText label(std::string_view name) {
    std::string padded(name);
    // "ID" gets 13 spaces and "Content length", the longest label used here, gets one. A label of
    // 15 characters or more would run straight into its value.
    if (padded.size() < 15) padded.append(15 - padded.size(), ' ');
    return padded;
}

// A member as people see it, made one copy at a time so that a long member is held at most twice.
std::string shown(const std::optional<json::RawValue>& value) {
    std::string text = field_text(value);
    text = safe_display_text(text);
    return text;
}

// The text of a count of `number_of_parts`: numbers and strings only.
std::optional<std::string> count_text(const std::optional<json::RawValue>& count) {
    // The first character of the compact JSON tells arrays and objects from the rest; 0 stands for
    // a missing count, which must not be dereferenced.
    const char first = count ? count->compact().front() : 0;
    if (!count || count->is_null() || count->is_bool() || first == '[' || first == '{') return std::nullopt;
    return field_text(count);
}

HumanText stdout_link(std::string_view url) { return format_hyperlink(url, StdStream::Out); }

}  // namespace

std::string field_text(const std::optional<json::RawValue>& value) {
    if (!value || value->is_null()) return {};
    if (std::optional<std::string> text = value->string()) return *text;
    return std::string(value->compact());
}

Status put_file_upload_plain(const FileUploadFields& record, const std::function<Status(std::string_view)>& put) {
    // The order here is the column order of the plain line. A missing member still gets its tab,
    // so with no filename the status stays in the third column.
    const std::optional<json::RawValue>* fields[] = {&record.id,           &record.filename,       &record.status,
                                                     &record.content_type, &record.content_length, &record.created_time,
                                                     &record.expiry_time};
    for (const std::optional<json::RawValue>* field : fields) {
        // Compares addresses, not values: a tab goes before each field but the first.
        if (field != fields[0]) VLX_TRY(put("\t"));
        std::string text = field_text(*field);
        text = plain_field(text);
        VLX_TRY(put(text));
    }
    return put("\n");
}

Status put_file_upload_human(const FileUploadFields& record, HumanText (*link)(std::string_view),
                             const std::function<Status(const HumanText&)>& put) {
    auto line = [&put](std::string_view name, const HumanText& value) -> Status {
        VLX_TRY(put(label(name)));
        VLX_TRY(put(value));
        return put("\n");
    };
    // These rows appear even when the member is missing, with nothing after the label, unlike the
    // parts and URL rows below. The pairs hold pointers, so no member is copied.
    for (const auto& [value, name] :
         {std::pair{&record.id, "ID"}, std::pair{&record.filename, "Filename"}, std::pair{&record.status, "Status"},
          std::pair{&record.content_type, "Content type"}, std::pair{&record.content_length, "Content length"},
          std::pair{&record.created_time, "Created time"}, std::pair{&record.last_edited_time, "Last edited"},
          std::pair{&record.expiry_time, "Expiry time"}}) {
        VLX_TRY(line(name, shown(*value)));
    }
    if (record.number_of_parts) {
        auto sent = count_text(record.number_of_parts->sent);
        auto total = count_text(record.number_of_parts->total);
        // With 2 sent of 5 in total the row reads 2/5; if either count is unusable the row is left
        // out.
        if (sent && total) VLX_TRY(line("Parts", HumanText::one_line(*sent + "/" + *total)));
    }
    for (const auto& [url_value, name] :
         {std::pair{&record.upload_url, "Upload URL"}, std::pair{&record.complete_url, "Complete URL"}}) {
        std::string url = shown(*url_value);
        if (url.empty()) continue;
        // `link` may be null, in which case the URL is shown as plain text.
        VLX_TRY(line(name, link ? link(url) : HumanText(url)));
    }
    return {};
}

Status print_file_upload(json::RawValue record, OutputMode mode, std::string_view context) {
    // Returns before any decoding, so JSON output keeps members that FileUploadFields does not
    // know.
    if (mode == OutputMode::Json) return print_json(record, "Failed to serialize file upload");
    VLX_TRY_ASSIGN(FileUploadFields fields, decode_public_answer<FileUploadFields>(record, context));
    record.release();  // only the members shown are kept
    if (mode == OutputMode::Plain) {
        return put_file_upload_plain(
            fields, [](std::string_view piece) { return write_stdout_exact(Exact::PlainLines, piece); });
    }
    return put_file_upload_human(fields, stdout_link, [](const HumanText& piece) { return write_stdout(piece); });
}

}  // namespace vlx::files
