// The program's fixed tables of MIME types by file extension and by file signature: the same
// answer on every machine.
#pragma once

#include <optional>
#include <string_view>

namespace vlx {

// The type for a file extension (without the dot), letter case ignored; none when unknown.
std::optional<std::string_view> mime_type_for_extension(std::string_view extension);

// The usual extension (without the dot) of a MIME type, letter case, white space around the
// type and parameters after ";" ignored; none when the table has no extension for it.
std::optional<std::string_view> extension_for_mime_type(std::string_view type);

// The type that the leading bytes of a file announce by a known signature ("magic bytes"):
// images, audio, video, fonts, documents and archives. Text formats have no signature here.
std::optional<std::string_view> sniff_mime_type(std::string_view bytes);

}  // namespace vlx
