#include "public_api/openapi_description.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include <simdjson.h>

#include "json/json.h"
#include "json/skim.h"
#include "util/unicode_case.h"
#include "util/unique_fd.h"

namespace vlx {

namespace {

namespace dom = simdjson::dom;

// The members of an object by key, in byte order; of a repeated key the last one.
std::map<std::string_view, dom::element> members(dom::object object) {
    std::map<std::string_view, dom::element> out;
    for (dom::key_value_pair field : object) out.insert_or_assign(field.key, field.value);
    return out;
}

// The value of `key` in `element` when it is an object; the last one of a repeated key.
std::optional<dom::element> member(dom::element element, std::string_view key) {
    dom::object object;
    if (element.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    std::optional<dom::element> found;
    for (dom::key_value_pair field : object)
        if (field.key == key) found = field.value;
    return found;
}

std::string string_member(dom::element element, std::string_view key) {
    std::string_view text;
    auto value = member(element, key);
    if (!value || value->get_string().get(text) != simdjson::SUCCESS) return {};
    return std::string(text);
}

nlohmann::json to_tree(dom::element element) {
    switch (element.type()) {
        case dom::element_type::OBJECT: {
            nlohmann::json out = nlohmann::json::object();
            for (dom::key_value_pair field : dom::object(element)) out[std::string(field.key)] = to_tree(field.value);
            return out;
        }
        case dom::element_type::ARRAY: {
            nlohmann::json out = nlohmann::json::array();
            for (dom::element item : dom::array(element)) out.push_back(to_tree(item));
            return out;
        }
        case dom::element_type::STRING:
            return std::string(std::string_view(element));
        case dom::element_type::INT64: {
            // Like the program's JSON reader: non-negative integers are unsigned.
            std::int64_t value = int64_t(element);
            if (value >= 0) return static_cast<std::uint64_t>(value);
            return value;
        }
        case dom::element_type::UINT64:
            return uint64_t(element);
        case dom::element_type::DOUBLE:
            return double(element);
        case dom::element_type::BOOL:
            return bool(element);
        case dom::element_type::NULL_VALUE:
            break;
    }
    return nullptr;
}

std::vector<std::string_view> template_segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > pos) out.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    return out;
}

}  // namespace

bool is_openapi_method_member(std::string_view name) {
    constexpr std::string_view kMethodMembers[] = {"delete", "get", "patch", "post", "put"};
    return std::find(std::begin(kMethodMembers), std::end(kMethodMembers), name) != std::end(kMethodMembers);
}

CliError openapi_missing_paths() { return CliError::api("OpenAPI spec is missing a top-level `paths` object."); }

bool path_template_matches(std::string_view templ, std::string_view path) {
    if (templ.starts_with(OPENAPI_OAUTH_PREFIX)) return false;
    auto want = template_segments(templ);
    auto have = template_segments(path);
    if (want.size() != have.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        std::string_view w = want[i];
        bool parameter = w.size() >= 2 && w.front() == '{' && w.back() == '}';
        if (!parameter && w != have[i]) return false;
    }
    return true;
}

// The text, owned or mapped from a file, readable SIMDJSON_PADDING bytes past its end.
struct OpenApiDescription::Text {
    std::string name;
    simdjson::padded_string owned;
    char* mapped = nullptr;
    std::size_t mapped_length = 0;
    std::size_t length = 0;

    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() {
        if (mapped != nullptr) ::munmap(mapped, mapped_length);
    }
    const char* data() const { return mapped != nullptr ? mapped : owned.data(); }
    std::string_view view() const { return {data(), length}; }
    simdjson::padded_string_view padded() const {
        return mapped != nullptr ? simdjson::padded_string_view(mapped, length, mapped_length)
                                 : simdjson::padded_string_view(owned);
    }
};

OpenApiDescription::OpenApiDescription(std::unique_ptr<Text> text) : text_(std::move(text)) {}
OpenApiDescription::OpenApiDescription(OpenApiDescription&&) noexcept = default;
OpenApiDescription& OpenApiDescription::operator=(OpenApiDescription&&) noexcept = default;
OpenApiDescription::~OpenApiDescription() = default;

CliError OpenApiDescription::parse_error(std::string_view reason) const {
    return CliError::json("Failed to parse " + text_->name, make_cause(std::string(reason)));
}

OpenApiDescription OpenApiDescription::from_text(std::string_view text, std::string name) {
    auto owned = std::make_unique<Text>();
    owned->name = std::move(name);
    owned->owned = simdjson::padded_string(text);
    owned->length = text.size();
    return OpenApiDescription(std::move(owned));
}

OpenApiDescription OpenApiDescription::from_tree(const nlohmann::json& tree) {
    return from_text(json::write_value(tree, json::Layout::Compact));
}

Result<std::optional<OpenApiDescription>> OpenApiDescription::read_file(const std::filesystem::path& path) {
    auto read_error = [&](int err) { return CliError::io("Failed to read " + display_path(path), os_error_cause(err)); };
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ENOENT) return std::optional<OpenApiDescription>();
        return read_error(errno);
    }
    int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return read_error(errno);
    if (!S_ISREG(st.st_mode)) return read_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

    auto text = std::make_unique<Text>();
    text->name = display_path(path);
    text->length = static_cast<std::size_t>(st.st_size);
    if (text->length == 0) {
        text->owned = simdjson::padded_string(std::string_view());
    } else {
        // The file is replaced by rename, never rewritten in place: mapped, it stays as it was.
        // Zero pages follow it for the padding the parser reads past the end.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t file_pages = (text->length + page - 1) / page * page;
        text->mapped_length = (text->length + simdjson::SIMDJSON_PADDING + page - 1) / page * page;
        void* area = ::mmap(nullptr, text->mapped_length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) return read_error(errno);
        text->mapped = static_cast<char*>(area);
        if (::mmap(area, file_pages, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
            return read_error(errno);
        }
    }
    OpenApiDescription description(std::move(text));
    VLX_TRY(description.check());
    return std::optional<OpenApiDescription>(std::move(description));
}

std::string_view OpenApiDescription::text() const { return text_->view(); }

namespace {

constexpr std::string_view kVersionPath[] = {"components", "parameters", "vellixVersion", "schema", "enum"};

CliError missing_version() { return CliError::api("OpenAPI spec is missing the Vellix-Version header enum."); }

}  // namespace

Status OpenApiDescription::check() const {
    auto version = latest_version();
    if (!version && version.error().kind() == CliError::Kind::Json) return std::move(version).error();
    return {};
}

Result<std::string> OpenApiDescription::latest_version() const {
    json::SkimResult found = json::skim_member(text(), kVersionPath);
    if (found.status == json::SkimStatus::Malformed) return parse_error("not JSON along the way to the version list");
    if (found.status == json::SkimStatus::Missing) return missing_version();
    auto versions = json::parse_value(found.value);
    if (!versions) return parse_error(versions.error().message());
    if (versions->is_array() && !versions->empty() && versions->front().is_string()) {
        return versions->front().get<std::string>();
    }
    return missing_version();
}

namespace {

using simdjson::SUCCESS;

// The whole text checked and indexed; `root` lives as long as `parser`.
simdjson::error_code parse_whole(std::string_view text, dom::parser& parser, dom::element& root) {
    auto code = parser.allocate(std::max<std::size_t>(text.size(), 64), OPENAPI_MAX_DEPTH);
    if (code == SUCCESS) code = parser.parse(text.data(), text.size(), false).get(root);
    return code;
}

}  // namespace

Result<std::optional<dom::object>> OpenApiDescription::paths_object(dom::parser& parser) const {
    constexpr std::string_view kPaths[] = {"paths"};
    json::SkimResult found = json::skim_member(text(), kPaths);
    if (found.status == json::SkimStatus::Malformed) return parse_error("not JSON along the way to `paths`");
    if (found.status == json::SkimStatus::Missing) return std::optional<dom::object>();
    // The text goes on after the member, and is padded after its end: the parser may read
    // past the member's last byte.
    dom::element value;
    if (auto code = parse_whole(found.value, parser, value); code != SUCCESS) {
        return parse_error(simdjson::error_message(code));
    }
    dom::object paths;
    if (value.get_object().get(paths) != SUCCESS) return std::optional<dom::object>();
    return std::optional<dom::object>(paths);
}

Result<std::vector<EndpointSummary>> OpenApiDescription::endpoints() const {
    dom::parser parser;
    VLX_TRY_ASSIGN(auto found, paths_object(parser));
    if (!found) return openapi_missing_paths();
    dom::object paths = *found;
    std::vector<EndpointSummary> rows;
    for (const auto& [templ, item] : members(paths)) {
        dom::object operations;
        if (templ.starts_with(OPENAPI_OAUTH_PREFIX) || item.get_object().get(operations) != SUCCESS) continue;
        for (const auto& [name, operation] : members(operations)) {
            if (!is_openapi_method_member(name) || !operation.is_object()) continue;
            EndpointSummary row{to_upper_ascii(name), std::string(templ), string_member(operation, "summary"), {},
                                string_member(operation, "operationId")};
            dom::array tags;
            if (auto value = member(operation, "tags"); value && value->get_array().get(tags) == SUCCESS) {
                for (dom::element tag : tags) {
                    std::string_view text;
                    if (tag.get_string().get(text) == SUCCESS) row.tags.emplace_back(text);
                }
            }
            rows.push_back(std::move(row));
        }
    }
    // Members come in key order: rows are sorted by path, then method.
    return rows;
}

Result<nlohmann::json> OpenApiDescription::paths_tree_for(std::string_view normalized_path) const {
    dom::parser parser;
    VLX_TRY_ASSIGN(auto found, paths_object(parser));
    if (!found) return nlohmann::json::object();
    dom::object paths = *found;
    auto all = members(paths);
    nlohmann::json chosen = nlohmann::json::object();
    if (auto exact = all.find(normalized_path); exact != all.end()) {
        chosen[std::string(exact->first)] = to_tree(exact->second);
    } else {
        for (const auto& [templ, item] : all)
            if (path_template_matches(templ, normalized_path)) chosen[std::string(templ)] = to_tree(item);
    }
    return nlohmann::json::object({{"paths", std::move(chosen)}});
}

Result<nlohmann::json> OpenApiDescription::tree() const {
    dom::parser parser;
    dom::element root;
    if (auto code = parse_whole(text(), parser, root); code != SUCCESS) return parse_error(simdjson::error_message(code));
    return to_tree(root);
}

}  // namespace vlx
