// The public API calls of the skills commands: pages, page Markdown, data sources, the
// multi-part upload of a skill's file archive, and plain downloads of page attachments.
// Pages and data sources are read as their records.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "public_api/client.h"
#include "records/data_sources.h"
#include "records/pages.h"

namespace vlx::skills {

// GET /v1/pages/<id>; a 404 gets a hint that names the page. A parent data source ID that breaks
// the returned-ID check (records/pages.h) fails the read.
Result<PageWithProperties> get_page(const PublicApiClient& client, std::string_view page_id);
// GET /v1/data_sources/<id>; a 404 gets a hint that names the data source. The ID mostly comes
// from an answer (a page's parent, a database's only data source): one that is empty or holds a
// `/` or `\` (another path, wherever the encoded segment is decoded again) is refused with an
// Api error before anything is sent.
Result<DataSourceSchema> get_data_source(const PublicApiClient& client, std::string_view data_source_id);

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
