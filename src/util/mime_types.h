// The program's fixed table of MIME types by file extension: the same answer on every machine.
#pragma once

#include <optional>
#include <string_view>

namespace vlx {

// The type for a file extension (without the dot), letter case ignored; none when unknown.
std::optional<std::string_view> mime_type_for_extension(std::string_view extension);

}  // namespace vlx
