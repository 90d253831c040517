/*
 * Describes the JSON of the two login calls: the sessionId from the first reply is what the redeem
 * request sends back, and the redeem reply then tells by its status whether a token has come.
 */
#include "records/login.h"

namespace vlx {

// With no fields listed, the record is written as {}.
VLX_JSON_RECORD(LoginInitRequest) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<LoginInitRequest>("LoginInitRequest");
    return d;
}

VLX_JSON_RECORD(LoginInitResponse) {
    static const auto d = json::record<LoginInitResponse>("LoginInitResponse",
        json::field("sessionId", &LoginInitResponse::session_id),
        json::field("verificationCode", &LoginInitResponse::verification_code),
        json::field("browserUrl", &LoginInitResponse::browser_url));
    return d;
}

VLX_JSON_RECORD(LoginRedeemRequest) {
    static const auto d = json::record<LoginRedeemRequest>("LoginRedeemRequest",
        json::field("sessionId", &LoginRedeemRequest::session_id));
    return d;
}

// The status text picks the alternative: "confirmed" gives a Confirmed with its three fields, none
// of which has a default, while "pending" and "expired" give empty structs, so a caller tells
// these two apart by the held alternative alone.
VLX_JSON_UNION(LoginRedeemResponse) {
    using U = LoginRedeemResponse;
    static const auto d = json::tagged_union("LoginRedeemResponse", "status", &U::value,
        json::variant<U::Pending>("pending", "Pending"),
        json::variant<U::Confirmed>("confirmed", "Confirmed",
            json::field("token", &U::Confirmed::token),
            json::field("spaceId", &U::Confirmed::space_id),
            json::field("spaceName", &U::Confirmed::space_name)),
        json::variant<U::Expired>("expired", "Expired"));
    return d;
    // clang-format on
}

}  // namespace vlx
