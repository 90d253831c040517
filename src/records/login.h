// The records of the command-line login: starting a session
// (workersCliLoginInit) and redeeming it (workersCliLoginRedeem).
#pragma once

#include <string>
#include <variant>

#include "json/json.h"

namespace vlx {

// Body of workersCliLoginInit: an empty object.
struct LoginInitRequest {};

// Reply of workersCliLoginInit: the session to redeem, the code the browser
// page also shows, and the page on which the user confirms the login.
struct LoginInitResponse {
    std::string session_id;
    std::string verification_code;
    std::string browser_url;
};

// Body of workersCliLoginRedeem.
struct LoginRedeemRequest {
    std::string session_id;
};

// Reply of workersCliLoginRedeem, tagged by `status` ("pending",
// "confirmed", "expired"), the tag anywhere in the object. Pending and
// Expired drop every other key, but their array form allows nothing after
// the tag. `token` is the user's credential: this record is read, never
// written or printed.
struct LoginRedeemResponse {
    struct Pending {};
    struct Confirmed {
        std::string token;
        std::string space_id;
        std::string space_name;
    };
    struct Expired {};
    std::variant<Pending, Confirmed, Expired> value;
};

VLX_JSON_RECORD(LoginInitRequest);
VLX_JSON_RECORD(LoginInitResponse);
VLX_JSON_RECORD(LoginRedeemRequest);
VLX_JSON_UNION(LoginRedeemResponse);

}  // namespace vlx
