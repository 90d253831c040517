/*
 * Reads error bodies and the current user's answer so that odd or partial JSON still yields
 * whatever is usable. Texts are optional and lenient, while the nested objects are plain defaulted
 * members, not optionals. A caller can thus follow a path such as bot.owner.user.person.email
 * without testing each level, and needs to check only the text at its end.
 */
#include "records/public_api.h"

namespace vlx {

// With {"code": 404, "message": "Not found"} the code is none, being a number, and the message is
// kept.
VLX_JSON_RECORD(PublicApiErrorBody) {
    using R = PublicApiErrorBody;
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<R>("PublicApiErrorBody",
        json::field("code", &R::code).defaulted().lenient(),
        json::field("message", &R::message).defaulted().lenient());
    return d;
    // clang-format on
}

// Record descriptors keep one field per line.
// clang-format off
VLX_JSON_RECORD(CurrentUserPerson) {
    using R = CurrentUserPerson;
    static const auto d = json::record<R>("CurrentUserPerson",
        json::field("email", &R::email).defaulted().lenient());
    return d;
}

// A missing person leaves a CurrentUserPerson without an email, which looks the same as a person
// sent without one.
VLX_JSON_RECORD(CurrentUserOwnerUser) {
    using R = CurrentUserOwnerUser;
    static const auto d = json::record<R>("CurrentUserOwnerUser",
        json::field("id", &R::id).defaulted().lenient(),
        json::field("name", &R::name).defaulted().lenient(),
        json::field("type", &R::type).defaulted().lenient(),
        json::field("person", &R::person).defaulted());
    return d;
}

VLX_JSON_RECORD(CurrentUserOwner) {
    using R = CurrentUserOwner;
    static const auto d = json::record<R>("CurrentUserOwner",
        json::field("type", &R::type).defaulted().lenient(),
        json::field("user", &R::user).defaulted());
    return d;
}

VLX_JSON_RECORD(CurrentUserBot) {
    using R = CurrentUserBot;
    static const auto d = json::record<R>("CurrentUserBot",
        json::field("workspace_id", &R::workspace_id).defaulted().lenient(),
        json::field("workspace_name", &R::workspace_name).defaulted().lenient(),
        json::field("owner", &R::owner).defaulted());
    return d;
}

// An email can lie in two places: directly under person, or under bot.owner.user.person when the
// answer describes a bot with an owning user.
VLX_JSON_RECORD(CurrentUser) {
    using R = CurrentUser;
    static const auto d = json::record<R>("CurrentUser",
        json::field("id", &R::id).defaulted().lenient(),
        json::field("name", &R::name).defaulted().lenient(),
        json::field("type", &R::type).defaulted().lenient(),
        json::field("person", &R::person).defaulted(),
        json::field("bot", &R::bot).defaulted());
    return d;
}
// clang-format on

}  // namespace vlx
