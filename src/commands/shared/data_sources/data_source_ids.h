// Data-source and database IDs: users mix up a database (the container) and
// its data sources (the tables that hold the pages). These services turn one
// into the other by asking the service, for every command that takes either.
//
//   // With the command's context `ctx`: a database ID becomes its only data
//   // source's ID; an ID the service does not know as a database is taken to
//   // be a data source ID already.
//   VLX_TRY_ASSIGN(std::string data_source_id, resolve_database_data_source_id(version, id, ctx));
//   // Fetches the data source by either kind of ID.
//   VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(version));
//   VLX_TRY_ASSIGN(ResolvedDataSource found, resolve_data_source(api.client, id, ctx));
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/context.h"
#include "config/environment.h"
#include "config/resolution.h"
#include "error.h"
#include "http/http_client.h"
#include "public_api/client.h"
#include "records/data_sources.h"

namespace vlx::shared::data_sources {

// A data source ID the service answered, checked before it goes into a path: Api "The service
// answered a data source without an ID." when empty (its path would be that of the list), and Api
// "The service answered an invalid data source ID `<id>`." for `.` and `..` (another path). Any
// other ID goes percent-encoded into one segment (`ds#1/x` as `ds%231%2Fx`); one with a control
// character fails the read of the answer that holds it.
Status check_returned_data_source_id(std::string_view id);

// GET /v1/data_sources/<id>; the successful answer unread.
Result<PublicApiResponse> fetch_data_source(const PublicApiClient& client, std::string_view id);

// GET /v1/databases/<id> (token, version and base URL resolved first) and its data sources.
Result<json::SentList<DatabaseDataSource>> fetch_database_data_sources(
    const std::optional<std::string>& explicit_version, std::string_view database_id, const CommandContext& ctx);

// The ID of the database's only data source; the ID itself when the service answers 404 for the
// database (it is then taken to be a data source ID). A database with no data source or with
// several is an error naming them; an only data source whose ID fails
// check_returned_data_source_id is that error. Without an explicit version, VELLIX_API_VERSION is used when
// set. Builds its own HTTP client.
Result<std::string> resolve_database_data_source_id(const std::optional<std::string>& explicit_version,
                                                    std::string_view database_id, const CommandContext& ctx);

struct ResolvedDataSource {
    // The successful answer of the data source fetch, body unread.
    PublicApiResponse response;
    // The ID that was fetched: the given one, or the data source found through the database.
    std::string id;
};

// The data source by its ID, or, when the service answers 404, by the ID of the database that
// holds it as its only data source (looked up with the client's version). An ID unknown as
// either is the first 404.
Result<ResolvedDataSource> resolve_data_source(const PublicApiClient& client, std::string_view id,
                                               const CommandContext& ctx);

// Gives a 404 API error without a hint the hint of `datasources resolve`, which takes a database
// ID; every other error comes back unchanged.
CliError add_database_not_found_hint(CliError error, std::string_view id);

}  // namespace vlx::shared::data_sources
