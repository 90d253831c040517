/*
 * Builds the form of a file upload: the file part first, then the JSON body flattened into text
 * parts. `build_upload_form` opens a file and fills in a missing content type or name from its
 * path, then hands over to `build_stream_upload_form`, which also serves callers that bring their
 * own stream. Both flatten the body with `multipart_text_fields`, so a body that is not an object
 * stops either one.
 */
#include "public_api/multipart.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "util/mime_types.h"
#include "util/utf8.h"

namespace vlx {

namespace {

// The final component of a path, trailing separators ignored; none for a root, "." or "..".
std::optional<std::string> final_component(const std::filesystem::path& path) {
    // `a/b//` is cut to `a/b` and gives `b`. The size check keeps a lone `/`, whose name is then
    // empty and gives none.
    std::string_view text = path.native();
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    std::size_t slash = text.rfind('/');
    std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return std::string(name);
}

}  // namespace

// Recurses with the name grown by one bracket per level: under `a`, the value {"b":[1,true]} gives
// `a[b][0]` = `1` and `a[b][1]` = `true`. Strings go in without JSON quotes, so the string "null"
// and a null give the same text.
void flatten_form_value(const std::string& name, const nlohmann::json& value, FormFields& out) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: out.emplace_back(name, "null"); break;
        case nlohmann::json::value_t::boolean: out.emplace_back(name, value.get<bool>() ? "true" : "false"); break;
        case nlohmann::json::value_t::string: out.emplace_back(name, value.get<std::string>()); break;
        case nlohmann::json::value_t::array: {
            std::size_t index = 0;
            for (const auto& element : value) {
                flatten_form_value(name + "[" + std::to_string(index++) + "]", element, out);
            }
            break;
        }
        case nlohmann::json::value_t::object:
            for (const auto& [key, member] : value.items()) flatten_form_value(name + "[" + key + "]", member, out);
            break;
        default:  // numbers
            out.emplace_back(name, json::write_value(value, json::Layout::Compact));
            break;
    }
}

Result<FormFields> multipart_text_fields(const std::optional<nlohmann::json>& body) {
    FormFields fields;
    if (!body) return fields;
    if (!body->is_object()) {
        return CliError::api_with_hint(
            "Multipart uploads require a top-level JSON object body.",
            "Pass fields such as `{\"part_number\":\"1\"}` on stdin, or use inline inputs like `part_number=1`.");
    }
    for (const auto& [key, member] : body->items()) flatten_form_value(key, member, fields);
    // Byte order is not numeric order: eleven elements of `a` come out as `a[0]`, `a[10]`, `a[1]`,
    // `a[2]` and so on. Equal names can arise from a key `a[b]` beside a nested `b` in `a`;
    // stability keeps those in body order.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return fields;
}

std::string guess_multipart_content_type(const std::filesystem::path& path) {
    const std::string fallback = "application/octet-stream";
    auto name = final_component(path);
    if (!name || !is_valid_utf8(*name)) return fallback;
    std::size_t dot = name->rfind('.');
    // A name such as `.png` counts as having no extension. Otherwise the text after the last dot
    // decides: `a.tar.gz` is looked up as `gz`.
    if (dot == std::string::npos || dot == 0) return fallback;
    auto type = mime_type_for_extension(std::string_view(*name).substr(dot + 1));
    return type ? std::string(*type) : fallback;
}

std::string multipart_file_name(const std::filesystem::path& path) {
    auto name = final_component(path);
    if (!name || !is_valid_utf8(*name)) return "upload.bin";
    return *name;
}

// The first flattening serves only as the check, and its fields are dropped;
// `build_stream_upload_form` makes them again. A given type or name wins over the guess even when
// it is an empty string.
Result<http::MultipartForm> build_upload_form(const std::optional<nlohmann::json>& body,
                                              const std::filesystem::path& upload_file,
                                              const std::optional<std::string>& content_type,
                                              const std::optional<std::string>& file_name) {
    VLX_TRY(multipart_text_fields(body));  // the body is checked before the file is opened
    VLX_TRY_ASSIGN(http::BodyStream content, http::file_body_stream(upload_file));
    std::string type = content_type ? *content_type : guess_multipart_content_type(upload_file);
    std::string name = file_name ? *file_name : multipart_file_name(upload_file);
    return build_stream_upload_form(body, std::move(content), display_path(upload_file), std::move(type),
                                    std::move(name));
}

Result<http::MultipartForm> build_stream_upload_form(const std::optional<nlohmann::json>& body,
                                                     http::BodyStream content, std::string_view shown_name,
                                                     std::string content_type, std::string file_name) {
    VLX_TRY_ASSIGN(FormFields fields, multipart_text_fields(body));
    http::MultipartForm form;
    if (Status added = form.add_stream("file", std::move(content), std::move(file_name), content_type); !added) {
        // The cause's text is joined to the message because the new error is made from one string.
        std::string reason = added.error().message();
        if (const auto& cause = added.error().cause()) reason += ": " + cause->text;
        return CliError::api("Failed to infer a multipart content type for " + std::string(shown_name) + ": " + reason);
    }
    for (auto& [field, text] : fields) form.add_text(std::move(field), std::move(text));
    return form;
}

}  // namespace vlx
