#include "commands/files/display.h"

#include "public_api/openapi_cache.h"
#include "public_api/response.h"
#include "util/display_text.h"
#include "util/text_table.h"

namespace vlx::files {

namespace {

// The label column of a record: every label padded to 15 characters.
HumanText label(std::string_view name, const HumanText& value) {
    std::string padded(name);
    if (padded.size() < 15) padded.append(15 - padded.size(), ' ');
    return padded + value + "\n";
}

// The text of a count of `number_of_parts`: numbers and strings only.
std::optional<std::string> count_text(const std::optional<json::RawValue>& count) {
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

std::string file_upload_plain_text(const FileUploadFields& record) {
    const std::string fields[] = {
        field_text(record.id),           field_text(record.filename),       field_text(record.status),
        field_text(record.content_type), field_text(record.content_length), field_text(record.created_time),
        field_text(record.expiry_time)};
    std::string out;
    append_plain_line(out, fields);
    return out;
}

HumanText file_upload_human_text(const FileUploadFields& record, HumanText (*link)(std::string_view)) {
    auto shown = [](const std::optional<json::RawValue>& value) { return safe_display_text(field_text(value)); };
    HumanText out;
    out += label("ID", shown(record.id));
    out += label("Filename", shown(record.filename));
    out += label("Status", shown(record.status));
    out += label("Content type", shown(record.content_type));
    out += label("Content length", shown(record.content_length));
    out += label("Created time", shown(record.created_time));
    out += label("Last edited", shown(record.last_edited_time));
    out += label("Expiry time", shown(record.expiry_time));
    if (record.number_of_parts) {
        auto sent = count_text(record.number_of_parts->sent);
        auto total = count_text(record.number_of_parts->total);
        if (sent && total) out += label("Parts", HumanText::one_line(*sent + "/" + *total));
    }
    for (const auto& [url_value, name] :
         {std::pair{&record.upload_url, "Upload URL"}, std::pair{&record.complete_url, "Complete URL"}}) {
        std::string url = shown(*url_value);
        if (url.empty()) continue;
        out += label(name, link ? link(url) : HumanText(url));
    }
    return out;
}

Status print_file_upload(const json::RawValue& record, OutputMode mode, std::string_view context) {
    if (mode == OutputMode::Json) return print_json(record, "Failed to serialize file upload");
    VLX_TRY_ASSIGN(FileUploadFields fields, decode_public_answer<FileUploadFields>(record, context));
    if (mode == OutputMode::Plain) return write_stdout_exact(file_upload_plain_text(fields));  // exact: --plain
    return write_stdout(file_upload_human_text(fields, stdout_link));
}

}  // namespace vlx::files
