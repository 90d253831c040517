// The data-source bindings of `workers customblocks make --bindings`: a JSON
// array of DataSourceBinding, written by users. Unlike the service's records
// it refuses keys it does not know. Read with
// json::deserialize<std::vector<DataSourceBinding>>; the command checks the
// keys and IDs itself.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "json/json.h"

namespace vlx {

struct DataSourceBinding {
    std::string key;
    std::string data_source_id;
    // Block property key -> data-source property ID, in key order; absent
    // when missing or null, left out when written.
    std::optional<std::map<std::string, std::string>> property_ids_by_key;
};

VLX_JSON_RECORD(DataSourceBinding);

}  // namespace vlx
