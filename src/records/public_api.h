// Records of the public REST API that every endpoint shares: the body of an error answer; and the
// answer of /v1/users/me, as far as the program reads it.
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

// /v1/users/me: who the token belongs to. Each text is used only when it is a string; a member
// that is no object has none of its members.
struct CurrentUserPerson {
    std::optional<std::string> email;
    bool operator==(const CurrentUserPerson&) const = default;
};
struct CurrentUserOwnerUser {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> type;
    CurrentUserPerson person;
    bool operator==(const CurrentUserOwnerUser&) const = default;
};
struct CurrentUserOwner {
    std::optional<std::string> type;
    CurrentUserOwnerUser user;
    bool operator==(const CurrentUserOwner&) const = default;
};
struct CurrentUserBot {
    std::optional<std::string> workspace_id;
    std::optional<std::string> workspace_name;
    CurrentUserOwner owner;
    bool operator==(const CurrentUserBot&) const = default;
};
struct CurrentUser {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> type;
    CurrentUserPerson person;
    CurrentUserBot bot;
    bool operator==(const CurrentUser&) const = default;
};
VLX_JSON_RECORD(CurrentUserPerson);
VLX_JSON_RECORD(CurrentUserOwnerUser);
VLX_JSON_RECORD(CurrentUserOwner);
VLX_JSON_RECORD(CurrentUserBot);
VLX_JSON_RECORD(CurrentUser);

}  // namespace vlx
