#include "commands/files/display.h"

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/member.h"
#include "public_api/openapi_cache.h"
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

// The text of `sent` or `total` of `number_of_parts`: numbers and strings only.
std::optional<std::string> count_text(const nlohmann::json& parts, const char* key) {
    const nlohmann::json* it = json_member(parts, key);
    if (it == nullptr) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return json::write_value(*it, json::Layout::Compact);
    return std::nullopt;
}

HumanText stdout_link(std::string_view url) { return format_hyperlink(url, StdStream::Out); }

}  // namespace

std::string json_field_text(const nlohmann::json& value, std::string_view key) {
    const nlohmann::json* it = json_member(value, key);
    if (it == nullptr) return {};
    switch (it->type()) {
        case nlohmann::json::value_t::null: return {};
        case nlohmann::json::value_t::boolean: return it->get<bool>() ? "true" : "false";
        case nlohmann::json::value_t::string: return it->get<std::string>();
        default: return json::write_value(*it, json::Layout::Compact);
    }
}

std::string file_upload_plain_text(const nlohmann::json& record) {
    std::string out;
    bool first = true;
    for (const char* key :
         {"id", "filename", "status", "content_type", "content_length", "created_time", "expiry_time"}) {
        if (!first) out += '\t';
        first = false;
        out += plain_field(json_field_text(record, key));
    }
    out += '\n';
    return out;
}

HumanText file_upload_human_text(const nlohmann::json& record, HumanText (*link)(std::string_view)) {
    auto shown = [&](const char* key) { return safe_display_text(json_field_text(record, key)); };
    HumanText out;
    out += label("ID", shown("id"));
    out += label("Filename", shown("filename"));
    out += label("Status", shown("status"));
    out += label("Content type", shown("content_type"));
    out += label("Content length", shown("content_length"));
    out += label("Created time", shown("created_time"));
    out += label("Last edited", shown("last_edited_time"));
    out += label("Expiry time", shown("expiry_time"));
    if (const nlohmann::json* parts = json_member(record, "number_of_parts"); parts != nullptr && parts->is_object()) {
        auto sent = count_text(*parts, "sent");
        auto total = count_text(*parts, "total");
        if (sent && total) out += label("Parts", HumanText::one_line(*sent + "/" + *total));
    }
    for (auto [key, name] : {std::pair{"upload_url", "Upload URL"}, std::pair{"complete_url", "Complete URL"}}) {
        std::string url = shown(key);
        if (url.empty()) continue;
        out += label(name, link ? link(url) : HumanText(url));
    }
    return out;
}

Status print_file_upload(const nlohmann::json& record, OutputMode mode) {
    if (mode == OutputMode::Json) return print_json_value(record, "Failed to serialize file upload");
    if (mode == OutputMode::Plain) return write_stdout_exact(file_upload_plain_text(record));  // exact: --plain
    return write_stdout(file_upload_human_text(record, stdout_link));
}

}  // namespace vlx::files
