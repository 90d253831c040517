// A walk over a value kept as this program's compact JSON text (a json::RawValue's, an element of
// a json::RawList's): the elements of an array, or the members of an object, handed over one at a
// time as their texts, so that a caller counts or looks into them without a tree of the whole.
// Compact text has no white space, and no repeated keys: an object's keys come in byte order.
#pragma once

#include <functional>
#include <string_view>

namespace vlx::shared::printing {

// Each element of the array `text`, in order; false (nothing handed over) when it is no array.
bool each_compact_element(std::string_view text, const std::function<void(std::string_view element)>& element);

// Each member of the object `text`, in key order: its key as written (a JSON string, quotes
// included) and its value; false (nothing handed over) when it is no object.
bool each_compact_member(std::string_view text,
                         const std::function<void(std::string_view key, std::string_view value)>& member);

// Sets `out` to the decoded text of the string member `key` of the object `text`; false when
// `text` is no object, or lacks the member, or it is no string.
bool compact_string_member(std::string_view text, std::string_view key, std::string& out);

}  // namespace vlx::shared::printing
