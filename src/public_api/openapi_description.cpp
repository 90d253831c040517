/*
 * Keeps an OpenAPI description as one block of JSON text and answers each question from that text,
 * building a tree only of the part asked for. The text is either copied into memory or mapped from
 * a file, in both cases with readable padding behind it for the reader. `latest_version` and
 * `paths_member` skim to one member; `endpoints`, `paths_tree_for` and `tree` then pass text to
 * the reader, which answers through callbacks taking a context pointer. A failure is reported
 * under the name stored with the text.
 */
#include "public_api/openapi_description.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "json/json.h"
#include "json/skim.h"
#include "public_api/openapi_reader.h"
#include "util/ascii.h"
#include "util/unique_fd.h"

namespace vlx {

namespace {

// Both conversions only pass a pointer and a length, so the bytes must outlive each use.
VlxText reader_text(std::string_view text) { return {text.data(), text.size()}; }
std::string_view view_of(VlxText text) { return {text.data, text.size}; }

// Empty segments are dropped: `/v1//users/` gives `v1` and `users`, and an empty path gives none.
// The views borrow from `path`.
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

// The comparison is case-sensitive and expects lower case. Other members of a path item, such as
// `parameters` or `summary`, are refused and so do not become endpoints.
bool is_openapi_method_member(std::string_view name) {
    constexpr std::string_view kMethodMembers[] = {"delete", "get", "patch", "post", "put"};
    return std::find(std::begin(kMethodMembers), std::end(kMethodMembers), name) != std::end(kMethodMembers);
}

CliError openapi_missing_paths() { return CliError::api("OpenAPI spec is missing a top-level `paths` object."); }

// Segments are compared in pairs, and one in braces accepts any text: `/v1/pages/{id}` matches
// `/v1/pages/abc` but not `/v1/pages/abc/x`. More than one template can match: `/v1/users/me` fits
// both itself and `/v1/users/{id}`, so a caller must choose.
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

// The text, owned or mapped from a file, readable VLX_OPENAPI_READER_PADDING bytes past its end.
struct OpenApiDescription::Text {
    // What `parse_error` calls the text in its message.
    std::string name;
    // One of `owned` and `mapped` holds the text. `length` counts the text alone, `mapped_length`
    // whole pages including the padding, which is the size `munmap` needs.
    std::unique_ptr<char[]> owned;
    char* mapped = nullptr;
    std::size_t mapped_length = 0;
    std::size_t length = 0;
    // The latest version, found once: every read of the file checks it, and the walk to it crosses
    // the whole description.
    std::optional<Result<std::string>> latest_version;

    Text() = default;
    // A copy would unmap the same pages a second time.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() {
        if (mapped != nullptr) ::munmap(mapped, mapped_length);
    }
    const char* data() const { return mapped != nullptr ? mapped : owned.get(); }
    std::string_view view() const { return {data(), length}; }
    // A copy of `text` followed by zeros.
    void own(std::string_view text) {
        // `make_unique` zeroes the array, which makes the padding zeros. The copy is skipped for
        // empty text, whose data pointer may be null.
        owned = std::make_unique<char[]>(text.size() + VLX_OPENAPI_READER_PADDING);
        if (!text.empty()) std::memcpy(owned.get(), text.data(), text.size());
        length = text.size();
    }
};

OpenApiDescription::OpenApiDescription(std::unique_ptr<Text> text) : text_(std::move(text)) {}
// Defaulted here, where `Text` is complete, as its `unique_ptr` needs for deletion. A move hands
// over the pointer only, so views into the text stay valid, but the moved-from object has no text
// and must not be queried.
OpenApiDescription::OpenApiDescription(OpenApiDescription&&) noexcept = default;
OpenApiDescription& OpenApiDescription::operator=(OpenApiDescription&&) noexcept = default;
OpenApiDescription::~OpenApiDescription() = default;

CliError OpenApiDescription::parse_error(std::string_view reason) const {
    return CliError::json("Failed to parse " + text_->name, make_cause(std::string(reason)));
}

// Copies the text without checking it; bad JSON shows up at the first query that meets it.
OpenApiDescription OpenApiDescription::from_text(std::string_view text, std::string name) {
    auto owned = std::make_unique<Text>();
    owned->name = std::move(name);
    owned->own(text);
    return OpenApiDescription(std::move(owned));
}

OpenApiDescription OpenApiDescription::from_tree(const nlohmann::json& tree) {
    return from_text(json::write_value(tree, json::Layout::Compact));
}

Result<std::optional<OpenApiDescription>> OpenApiDescription::read_file(const std::filesystem::path& path) {
    auto read_error = [&](int err) {
        return CliError::io("Failed to read " + display_path(path), os_error_cause(err));
    };
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        // Only a missing file is none; any other failure to open is an error.
        if (errno == ENOENT) return std::optional<OpenApiDescription>();
        return read_error(errno);
    }
    int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return read_error(errno);
    // A directory can be opened read-only, so it is turned away here. Other special files have no
    // size that could be mapped.
    if (!S_ISREG(st.st_mode)) return read_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

    auto text = std::make_unique<Text>();
    text->name = display_path(path);
    text->length = static_cast<std::size_t>(st.st_size);
    // `mmap` refuses a length of zero, so an empty file gets an owned, padded buffer.
    if (text->length == 0) {
        text->own({});
    } else {
        // The file is replaced by rename, never rewritten in place: mapped, it stays as it was.
        // Zero pages follow it for the padding the parser reads past the end.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // Both lengths are rounded up to whole pages. With 4096-byte pages and a padding of, say,
        // 64, a text of 5000 bytes needs 8192 for both; one of 8190 bytes has 8192 file pages but
        // 12288 mapped, as the padding crosses into a third page.
        const std::size_t file_pages = (text->length + page - 1) / page * page;
        text->mapped_length = (text->length + VLX_OPENAPI_READER_PADDING + page - 1) / page * page;
        // Zero pages are reserved for the whole range first, then the file is laid over its start.
        // Mapping the file alone would not do: touching a page wholly past the end of a file
        // raises SIGBUS. MAP_FIXED replaces only pages of this reservation.
        void* area = ::mmap(nullptr, text->mapped_length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) return read_error(errno);
        // Set before the second `mmap`, so the destructor frees the range if that call fails.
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

// A description without a version list passes, since its other parts can still be read; only a
// JSON error on the way to the list fails.
Status OpenApiDescription::check() const {
    auto version = latest_version();
    if (!version && version.error().kind() == CliError::Kind::Json) return std::move(version).error();
    return {};
}

Result<std::string> OpenApiDescription::latest_version() const {
    // Errors are kept as well as versions, so the search runs once per text. The const method can
    // write here because constness does not reach through `text_`; nothing locks the write, so
    // threads sharing a description must do so themselves.
    if (!text_->latest_version) text_->latest_version = find_latest_version();
    return *text_->latest_version;
}

Result<std::string> OpenApiDescription::find_latest_version() const {
    json::SkimResult found = json::skim_member(text(), kVersionPath);
    if (found.status == json::SkimStatus::Malformed) return parse_error("not JSON along the way to the version list");
    if (found.status == json::SkimStatus::Missing) return missing_version();
    // Only the list itself becomes a tree. The first entry is taken as it stands, not the
    // greatest; an empty list, a non-array or a first entry that is not a string counts as
    // missing.
    auto versions = json::parse_value(found.value);
    if (!versions) return parse_error(versions.error().message());
    if (versions->is_array() && !versions->empty() && versions->front().is_string()) {
        return versions->front().get<std::string>();
    }
    return missing_version();
}

// The view points into this description's text and must not outlive it. Whether the member is an
// object is not checked here; the reader reports that through `is_object`.
Result<std::optional<std::string_view>> OpenApiDescription::paths_member() const {
    constexpr std::string_view kPaths[] = {"paths"};
    json::SkimResult found = json::skim_member(text(), kPaths);
    if (found.status == json::SkimStatus::Malformed) return parse_error("not JSON along the way to `paths`");
    if (found.status == json::SkimStatus::Missing) return std::optional<std::string_view>();
    // The text goes on after the member, and is padded after its end: the reader may read
    // past the member's last byte.
    return std::optional<std::string_view>(found.value);
}

namespace {

// The tree of the JSON the reader wrote.
struct Written {
    // Empty until the reader calls `take`, which lets callers tell no answer from an answer that
    // failed to parse.
    std::optional<Result<nlohmann::json>> tree;
    static void take(void* context, VlxText json) {
        static_cast<Written*>(context)->tree = json::parse_value(view_of(json));
    }
};

}  // namespace

Result<std::vector<EndpointSummary>> OpenApiDescription::endpoints() const {
    VLX_TRY_ASSIGN(auto paths, paths_member());
    if (!paths) return openapi_missing_paths();
    VLX_TRY_ASSIGN(const VlxOpenApiReader* reader, openapi_reader());
    std::vector<EndpointSummary> rows;
    // Captures nothing, so that it can serve as a plain callback; the rows arrive through
    // `context`. Each text is copied into the row, so the row does not depend on the reader's
    // memory.
    auto add = [](void* context, VlxText path, VlxText member, VlxText summary, VlxText operation_id,
                  const VlxText* tags, std::size_t tag_count) {
        if (view_of(path).starts_with(OPENAPI_OAUTH_PREFIX) || !is_openapi_method_member(view_of(member))) return;
        EndpointSummary row{to_upper_ascii(view_of(member)),
                            std::string(view_of(path)),
                            std::string(view_of(summary)),
                            {},
                            std::string(view_of(operation_id))};
        for (std::size_t i = 0; i < tag_count; ++i) row.tags.emplace_back(view_of(tags[i]));
        static_cast<std::vector<EndpointSummary>*>(context)->push_back(std::move(row));
    };
    int is_object = 0;
    // A null return means success, and only then is `is_object` looked at. A `paths` that is not
    // an object gives the same error as a missing one.
    if (const char* error = reader->endpoints(reader_text(*paths), OPENAPI_MAX_DEPTH, &is_object, &rows, add)) {
        return parse_error(error);
    }
    if (is_object == 0) return openapi_missing_paths();
    // Members come in key order: rows are sorted by path, then method.
    return rows;
}

Result<nlohmann::json> OpenApiDescription::paths_tree_for(std::string_view normalized_path) const {
    VLX_TRY_ASSIGN(auto paths, paths_member());
    if (!paths) return nlohmann::json::object();
    VLX_TRY_ASSIGN(const VlxOpenApiReader* reader, openapi_reader());
    // `take` casts the context to Written and `wanted` casts it to Choice, so both must find their
    // object at the same address: Written has to stay the first base.
    struct Choice : Written {
        std::string_view path;
    } choice;
    choice.path = normalized_path;
    auto wanted = [](void* context, VlxText templ) {
        return path_template_matches(view_of(templ), static_cast<Choice*>(context)->path) ? 1 : 0;
    };
    int is_object = 0;
    if (const char* error = reader->select_paths(reader_text(*paths), OPENAPI_MAX_DEPTH, reader_text(normalized_path),
                                                 &is_object, &choice, wanted, Written::take)) {
        return parse_error(error);
    }
    if (is_object == 0) return nlohmann::json::object();
    if (!choice.tree) return parse_error("the reader gave no answer");
    VLX_TRY_ASSIGN(nlohmann::json chosen, std::move(*choice.tree));
    // Wrapped under `paths` to keep the nesting of the full description. A missing or non-object
    // `paths` gave an empty object above instead of an error.
    return nlohmann::json::object({{"paths", std::move(chosen)}});
}

// Builds the tree of the whole description, the costliest query here; the others parse only a
// part.
Result<nlohmann::json> OpenApiDescription::tree() const {
    VLX_TRY_ASSIGN(const VlxOpenApiReader* reader, openapi_reader());
    Written whole;
    if (const char* error = reader->rewrite(reader_text(text()), OPENAPI_MAX_DEPTH, &whole, Written::take)) {
        return parse_error(error);
    }
    if (!whole.tree) return parse_error("the reader gave no answer");
    return std::move(*whole.tree);
}

}  // namespace vlx
