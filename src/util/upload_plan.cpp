/*
 * Settles the content type, file name and part size of an upload. The functions keep no state
 * between calls. Type rules are tried in a fixed order and the first match wins: explicit type,
 * then sampled bytes where there are any, then the name's extension. A missing name is built from
 * the detected type. multipart_part_count divides by a part size such as plan_multipart_part_size
 * returns, rounding the same way.
 */
#include "util/upload_plan.h"

#include <algorithm>

#include "util/mime_types.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vlx {

namespace {

// A type of nothing but whitespace counts as not given, so the next rules get their turn.
bool is_blank(const std::optional<std::string>& text) { return !text || trim_unicode_whitespace(*text).empty(); }

// The type of a file name's extension (text after the last "."), when the name is valid UTF-8
// and the table knows the extension.
std::optional<std::string_view> type_of_file_name(const std::optional<std::string>& file_name) {
    if (!file_name || !is_valid_utf8(*file_name)) return std::nullopt;
    std::string_view name = *file_name;
    // The directory part goes first, or "/a.b/file" would seem to have the extension "b/file".
    std::size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".png" has no type here, while
    // "a.tar.gz" is looked up as "gz".
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return mime_type_for_extension(name.substr(dot + 1));
}

// Adding the remainder test avoids the usual a + b - 1, which could overflow; b must not be zero.
std::uint64_t divide_up(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

std::string infer_upload_content_type(const std::optional<std::string>& explicit_type,
                                      const std::optional<std::string>& file_name, std::string_view sample) {
    if (!is_blank(explicit_type)) return *explicit_type;
    // The bytes outrank the name, so a wrong extension does not hide a known signature.
    if (auto sniffed = sniff_mime_type(sample)) return std::string(*sniffed);
    if (auto by_name = type_of_file_name(file_name)) return std::string(*by_name);
    if (is_valid_utf8(sample)) return "text/plain";
    return "application/octet-stream";
}

std::string default_upload_file_name(std::string_view content_type) {
    auto extension = extension_for_mime_type(content_type);
    return "upload." + std::string(extension ? *extension : "bin");
}

std::string upload_file_name(const std::optional<std::string>& requested, std::string_view sample) {
    if (requested) return *requested;
    return default_upload_file_name(infer_upload_content_type(std::nullopt, std::nullopt, sample));
}

std::optional<std::string> external_upload_content_type(const std::optional<std::string>& explicit_type,
                                                        const std::optional<std::string>& file_name) {
    if (!is_blank(explicit_type)) return *explicit_type;
    if (auto by_name = type_of_file_name(file_name)) return std::string(*by_name);
    return std::nullopt;
}

std::optional<std::string> file_name_from_url(std::string_view url) {
    auto parsed = Url::parse(url);
    if (!parsed || parsed.value().scheme() != "https") return std::nullopt;
    const auto& segments = parsed.value().path_segments();
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (!it->empty()) return *it;
    }
    return std::nullopt;
}

std::optional<std::string> source_file_name_from_link(std::string_view target) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.starts_with('/') && target.ends_with(kDeleted)) target.remove_suffix(kDeleted.size());
    while (target.size() > 1 && target.ends_with('/')) target.remove_suffix(1);
    std::size_t slash = target.rfind('/');
    std::string_view name = slash == std::string_view::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "stdin" || !is_valid_utf8(name)) return std::nullopt;
    if (name.find(':') != std::string_view::npos) return std::nullopt;
    if (name.starts_with('[') && name.ends_with(']')) return std::nullopt;
    return std::string(name);
}

Result<std::uint64_t> plan_multipart_part_size(std::uint64_t total) {
    // 100 MiB / 1000 is 104858 bytes, raised to 5 MiB, which makes 20 parts.
    std::uint64_t part = std::clamp(divide_up(total, UPLOAD_MAX_PARTS), UPLOAD_MIN_PART_SIZE, UPLOAD_MAX_PART_SIZE);
    // True only when the upper limit cut the part size down, that is for totals above
    // UPLOAD_MAX_SIZE.
    if (divide_up(total, part) > UPLOAD_MAX_PARTS) {
        return CliError::api_with_hint(
            "This upload would require more than " + std::to_string(UPLOAD_MAX_PARTS) + " multipart requests.",
            "Try a smaller file, or use the raw public API if you need a custom multipart strategy.");
    }
    return part;
}

std::uint64_t multipart_part_count(std::uint64_t total, std::uint64_t part_size) {
    // An empty upload still takes one part; part_size must not be zero.
    return std::max<std::uint64_t>(1, divide_up(total, part_size));
}

}  // namespace vlx
