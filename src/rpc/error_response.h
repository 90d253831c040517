// The JSON body of a failed call to the internal RPC API.
#pragma once

#include <string>

#include "json/json.h"

namespace vlx {

struct VellixApiErrorResponse {
    // Human-readable text.
    std::string message;
    // The service's error name, compared against the names the client knows.
    std::string name;
};
VLX_JSON_RECORD(VellixApiErrorResponse);

}  // namespace vlx
