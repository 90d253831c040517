// Records of the public API's data-source answers that the program reads itself.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/raw_value.h"
#include "records/absent_member.h"
#include "records/pages.h"

namespace vlx {

// A data source answer (GET /v1/data_sources/<id>) as the program reads it: its name, from the
// title's plain text or else `name`, and its properties, kept as their compact text and
// `absent_member()` when absent.
struct DataSourceAnswer {
    std::optional<json::RawValue> title;  // rich text; anything else reads as no text
    std::optional<std::string> name;
    json::RawValue properties = absent_member();
};
VLX_JSON_RECORD(DataSourceAnswer);

// One property of a data source's schema as the program reads it: its ID and its type.
struct DataSourcePropertySchema {
    std::optional<std::string> id;
    std::optional<std::string> type;
};
VLX_JSON_RECORD(DataSourcePropertySchema);

// A data source answer (GET /v1/data_sources/<id>) read for its title and the ID and type of each
// property by name (in the byte order of the names). The properties are kept as their compact
// text, each read as a DataSourcePropertySchema (which reads from any value) where it is used.
struct DataSourceSchema {
    std::optional<json::SentList<RichTextElement>> title;
    std::optional<json::RawMap<json::RawValue>> properties;
};
VLX_JSON_RECORD(DataSourceSchema);

// One data source of a database (an element of the `data_sources` of GET /v1/databases/<id>): a
// member that is missing or of another type reads as empty. The ID is printed, and goes into a
// path only once the resolution has checked it there.
struct DatabaseDataSource {
    std::string id;
    std::string name;
    bool operator==(const DatabaseDataSource&) const = default;
};
VLX_JSON_RECORD(DatabaseDataSource);

// A database answer (GET /v1/databases/<id>) as the program reads it: its data sources in answer
// order, none when the member is missing or no array. Each was read as a DatabaseDataSource and
// is kept as the text that came (a long list of small elements costs its bytes), decoded again
// where it is used.
struct DatabaseAnswer {
    json::SentList<DatabaseDataSource> data_sources;
};
VLX_JSON_RECORD(DatabaseAnswer);

// One answer of POST /v1/data_sources/<id>/query. Each member is used only when it has its type;
// the pages are kept as they came, as text.
struct DataSourceQueryPage {
    std::optional<json::RawList<json::RawValue>> results;
    bool has_more = false;
    // Sent back as the next page's start; never part of a path.
    std::optional<std::string> next_cursor;
};
VLX_JSON_RECORD(DataSourceQueryPage);

// Of one page of a query's results, the members a row of the table is made of, as text (the
// properties when they are an object, walked one at a time); the rest of the page is not read.
struct QueriedPageParts {
    std::optional<json::RawValue> id;
    std::optional<json::RawValue> properties;
};
VLX_JSON_RECORD(QueriedPageParts);

}  // namespace vlx
