// A tolerant walk over JSON text, for reading a few members of a large document (an OpenAPI
// description of many megabytes) without reading the rest. The values the walk passes over
// are only checked for closed strings and matching brackets within the nesting budget, not
// parsed; the value found is handed back as raw text for the strict reader.
//
// Of a key repeated in one object the last member is taken: each object on the way is walked to
// its end. The text is walked once, a value passed over 64 bytes at a time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vlx::json {

enum class SkimStatus {
    Found,      // `value` is the raw text of the member
    Missing,    // an object on the way lacks the key, or a value on the way is not an object
    Malformed,  // the text breaks off or is not JSON where the walk went
};

struct SkimResult {
    SkimStatus status = SkimStatus::Malformed;
    std::string_view value;  // the member's raw text when found
};

// The member at the object keys `path`, from the top-level value of `text`. A top-level value
// that is not an object must be one whole JSON value (strictly read), else the text is
// Malformed.
SkimResult skim_member(std::string_view text, std::span<const std::string_view> path);

// The length of the value at the start of `text` (white space before it included), walked as the
// values skim_member passes over are; zero when it does not close. Cheaper than a strict skip, for
// a reader that makes room for a large value once rather than copying it as its text grows.
std::size_t skim_length(std::string_view text);

}  // namespace vlx::json
