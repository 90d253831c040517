// The public API's OpenAPI description, read the fast way: only the parts a command
// needs are read from its compact JSON text, without a tree of the rest. The version
// list and the top-level `paths` member are reached by a tolerant walk that checks only
// what it passes (of a repeated key the last member counts); `paths` is then indexed
// by the OpenAPI reader (simdjson, public_api/openapi_reader.h), which checks that member
// whole (grammar, UTF-8, nesting). `tree()` reads and checks the whole text, and of a key
// repeated in one object the last one counts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"

namespace vlx {

// One row of the endpoint index.
struct EndpointSummary {
    std::string method;
    std::string path;
    std::string summary;
    std::vector<std::string> tags;
    std::string operation_id;
};

// The OAuth endpoints' paths start so; the API commands leave them out.
inline constexpr std::string_view OPENAPI_OAUTH_PREFIX = "/v1/oauth";

// Whether a member of a path item is an operation (a lower-case HTTP method the commands use).
bool is_openapi_method_member(std::string_view name);

// The error of a description without a top-level `paths` object.
CliError openapi_missing_paths();

// Whether a description path template matches a normalised request path segment by
// segment (`{…}` matches any segment; templates under /v1/oauth never match).
bool path_template_matches(std::string_view templ, std::string_view path);

// Deepest nesting of a description, as for every JSON value the program reads.
inline constexpr std::size_t OPENAPI_MAX_DEPTH = 127;

class OpenApiDescription {
public:
    // The description of JSON text; parse errors name it `name`.
    static OpenApiDescription from_text(std::string_view text, std::string name = "OpenAPI spec");
    // The description of a JSON tree (written compact, keys in order).
    static OpenApiDescription from_tree(const nlohmann::json& tree);
    // Maps a file and checks it as far as the version list (see `latest_version`). None when
    // the file does not exist; CliError::Io "Failed to read <path>", or CliError::Json "Failed
    // to parse <path>" when the check fails.
    static Result<std::optional<OpenApiDescription>> read_file(const std::filesystem::path& path);

    OpenApiDescription(OpenApiDescription&&) noexcept;
    OpenApiDescription& operator=(OpenApiDescription&&) noexcept;
    ~OpenApiDescription();

    // The text the description was read from.
    std::string_view text() const;

    // The walk to the version list, the one read every command makes: the path
    // /components/parameters/vellixVersion/schema/enum is followed without reading the rest of
    // the description (of a repeated key the last member counts, as everywhere). Fails with CliError::Json
    // "Failed to parse <name>" when the text is not JSON along that walk.
    Status check() const;

    // The first entry of the version list when it is a string; CliError::Api "OpenAPI spec is
    // missing the Vellix-Version header enum." otherwise, or the error of `check`.
    Result<std::string> latest_version() const;

    // The catalogue reads the top-level `paths` member alone, reached by the same tolerant walk
    // (its last member), then read whole.

    // Every operation object (members get, put, post, patch, delete) of every path item
    // outside /v1/oauth, sorted by path then method; CliError::Api when there is no
    // top-level `paths` object.
    Result<std::vector<EndpointSummary>> endpoints() const;

    // A tree of the description reduced to what resolving `normalized_path` needs:
    // {"paths": {…}} with the path item of the exact key when there is one, else with
    // every path item whose template matches; {} when there is no `paths` object.
    Result<nlohmann::json> paths_tree_for(std::string_view normalized_path) const;

    // The whole description as a tree.
    Result<nlohmann::json> tree() const;

private:
    struct Text;
    explicit OpenApiDescription(std::unique_ptr<Text> text);
    CliError parse_error(std::string_view reason) const;
    // The text of the top-level `paths` member; none when there is none.
    Result<std::optional<std::string_view>> paths_member() const;
    // The walk `latest_version` keeps the result of.
    Result<std::string> find_latest_version() const;
    std::unique_ptr<Text> text_;
};

}  // namespace vlx
