// The human and plain views of the /v1/users/me reply.
#pragma once

#include <optional>
#include <string>

#include "error.h"
#include "records/public_api.h"

namespace vlx::account {

struct WhoamiSummary {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> email;
    std::optional<std::string> workspace_id;
    std::optional<std::string> workspace_name;
    std::optional<std::string> owner_id;
    std::optional<std::string> owner_name;
    std::optional<std::string> owner_type;

    bool operator==(const WhoamiSummary&) const = default;
};

// Each field is present only when its value in the reply is a non-empty string.
WhoamiSummary build_whoami_summary(const CurrentUser& reply);

// Fails (Api error, exit status 5) when ID, name and type are all absent.
Status check_whoami_summary(const WhoamiSummary& summary);

// One "<label padded to 12> <value>" line per present field; control
// characters in values are replaced (the text goes to a terminal).
std::string format_whoami_human(const WhoamiSummary& summary);
// The nine fields joined by tabs, absent ones empty; tabs and line breaks in
// values become spaces.
std::string format_whoami_plain(const WhoamiSummary& summary);

Status print_whoami_human(const WhoamiSummary& summary);
Status print_whoami_plain(const WhoamiSummary& summary);

}  // namespace vlx::account
