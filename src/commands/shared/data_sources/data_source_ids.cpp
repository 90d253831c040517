/*
 * Turns an ID that may name a database or a data source into an answer about one data source.
 * resolve_data_source tries the ID as a data source first and, on a 404 alone, goes through
 * resolve_database_data_source_id, which lists the database's sources and accepts exactly one. The
 * 404 steers both lookups: it means "the other kind of ID", while every other error ends the
 * search and is passed on.
 */
#include "commands/shared/data_sources/data_source_ids.h"

#include <nlohmann/json.hpp>

#include "commands/context.h"
#include "public_api/openapi_cache.h"
#include "public_api/response.h"
#include "util/env.h"
#include "util/url.h"

namespace vlx::shared::data_sources {

namespace {

bool is_not_found(const CliError& error) { return error.kind() == CliError::Kind::Api && error.status() == 404; }

}  // namespace

Status check_returned_data_source_id(std::string_view id) {
    if (id.empty()) return CliError::api("The service answered a data source without an ID.");
    // Any other text goes percent-encoded into one path segment; a control character was refused
    // when the answer was read.
    if (id == "." || id == "..")
        return CliError::api("The service answered an invalid data source ID `" + std::string(id) + "`.");
    return {};
}

Result<PublicApiResponse> fetch_data_source(const PublicApiClient& client, std::string_view id) {
    return send_public_request(client, "GET", "/v1/data_sources/" + encode_path_segment(id), std::nullopt);
}

Result<json::SentList<DatabaseDataSource>> fetch_database_data_sources(
    const std::optional<std::string>& explicit_version, std::string_view database_id, const CommandContext& ctx) {
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api(explicit_version));
    VLX_TRY_ASSIGN(DatabaseAnswer database, fetch_public_answer<DatabaseAnswer>(
                                                api.client, "GET", "/v1/databases/" + encode_path_segment(database_id),
                                                std::nullopt, "Failed to parse the database response"));
    return std::move(database.data_sources);
}

Result<std::string> resolve_database_data_source_id(const std::optional<std::string>& explicit_version,
                                                    std::string_view database_id, const CommandContext& ctx) {
    // The environment is read only when the caller gave no version.
    std::optional<std::string> version = explicit_version ? explicit_version : env_setting("VELLIX_API_VERSION");
    auto sources = fetch_database_data_sources(version, database_id, ctx);
    if (!sources) {
        // The ID comes back unchecked here: nothing has shown yet that it is a data source.
        // resolve_data_source relies on getting the very same text back to notice that the
        // database lookup found nothing.
        if (is_not_found(sources.error())) return std::string(database_id);
        return std::move(sources).error();
    }
    const auto& list = sources.value();
    if (list.size() == 1) {
        VLX_TRY_ASSIGN(DatabaseDataSource only, list.at(0));
        // Callers put this ID into a request path, as resolve_data_source does, so it is checked
        // before it leaves.
        VLX_TRY(check_returned_data_source_id(only.id));
        return std::move(only.id);
    }
    const std::string quoted = "Database `" + std::string(database_id) + "`";
    if (list.empty()) {
        return CliError::other(quoted + " has no data sources.",
                               "Open the database in Vellix and confirm it contains a table.");
    }
    std::string names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // An entry that cannot be read ends the listing with its own error in place of the list of
        // names. Two readable entries give, for example, "A (id1), B (id2)".
        VLX_TRY_ASSIGN(DatabaseDataSource source, list.at(i));
        if (i > 0) names += ", ";
        names += source.name + " (" + source.id + ")";
    }
    return CliError::other(quoted + " has " + std::to_string(list.size()) + " data sources: " + names + ".",
                           "Retry with one of the data source IDs.");
}

Result<ResolvedDataSource> resolve_data_source(const PublicApiClient& client, std::string_view id,
                                               const CommandContext& ctx) {
    auto first = fetch_data_source(client, id);
    if (first) return ResolvedDataSource{std::move(first).value(), std::string(id)};
    // Only a 404 leads to the database lookup; after any other failure a second request would hide
    // the real cause.
    if (!is_not_found(first.error())) return std::move(first).error();

    VLX_TRY_ASSIGN(std::string found, resolve_database_data_source_id(client.vellix_version, id, ctx));
    // An equal ID means the database lookup answered 404 too. Fetching again would repeat the
    // first request, so its error is returned.
    if (found == id) return std::move(first).error();
    VLX_TRY_ASSIGN(PublicApiResponse response, fetch_data_source(client, found));
    return ResolvedDataSource{std::move(response), std::move(found)};
}

CliError add_database_not_found_hint(CliError error, std::string_view id) {
    // A hint already present is kept, since it was set closer to the failure.
    if (!is_not_found(error) || error.hint()) return error;
    const std::string quoted = "`" + std::string(id) + "`";
    return std::move(error).with_hint("Could not find a database with ID " + quoted +
                                      ". `vlx datasources resolve` takes a Vellix database ID. If " + quoted +
                                      " is already a data source ID, query it directly with `vlx datasources query " +
                                      std::string(id) + "`.");
}

}  // namespace vlx::shared::data_sources
