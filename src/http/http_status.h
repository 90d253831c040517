// HTTP status codes: the standard reason phrases and the status display of messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vlx::http {

// The standard reason phrase of a status code, or an empty view for a code without one.
std::string_view reason_phrase(std::uint16_t status);

// "<code> <reason phrase>", or "<code> <unknown status code>" for a code without a phrase,
// as error messages show a status.
std::string status_display(std::uint16_t status);

}  // namespace vlx::http
