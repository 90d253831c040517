// Records of the public REST API that every endpoint shares: the body of an error answer.
#pragma once

#include <optional>
#include <string>

#include "json/json.h"

namespace vlx {

// The body of an answer that is no success; either part is used only when it is text.
struct PublicApiErrorBody {
    std::optional<std::string> code;
    std::optional<std::string> message;
};
VLX_JSON_RECORD(PublicApiErrorBody);

}  // namespace vlx
