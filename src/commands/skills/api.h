// The public API calls of the skills commands: pages, page Markdown, data sources, the
// multi-part upload of a skill's file archive, and plain downloads of page attachments.
// Answers are JSON values; callers pick the members they need out of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error.h"
#include "public_api/client.h"

namespace vlx::skills {

// GET /v1/pages/<id>; a 404 gets a hint that names the page.
Result<nlohmann::json> get_page(const PublicApiClient& client, std::string_view page_id);
// GET /v1/data_sources/<id>; a 404 gets a hint that names the data source.
Result<nlohmann::json> get_data_source(const PublicApiClient& client, std::string_view data_source_id);

// "/v1/pages/<id>" with the ID as one encoded path segment, then `tail`.
std::string page_path(std::string_view page_id, std::string_view tail = {});

// Uploads the file at `path` as one multi-part file upload named after its final component;
// returns the completed upload's ID.
Result<std::string> upload_file(const PublicApiClient& client, const std::filesystem::path& path);

// Whether an attachment may be fetched from `url`: https, or http when the API itself is
// reached over http (a local service).
bool is_allowed_download_url(std::string_view url, std::string_view api_base_url);

// GETs an attachment without the API's credentials into a new file `destination` (never over
// an existing one); a non-2xx answer creates no file. Messages name the file `shown` (where it
// ends up, never a staging path).
Status download_to_file(const PublicApiClient& client, const std::string& url, const std::filesystem::path& destination,
                        const std::filesystem::path& shown);

}  // namespace vlx::skills
