// Kelt table declaration files (`vlx kelt tables plan|apply --file`): read, parsed and checked
// before anything is sent.
#pragma once

#include <filesystem>
#include <string_view>

#include "commands/kelt/records.h"
#include "error.h"
#include "records/kelt/tables.h"

namespace vlx::kelt {

// Parses the text of a declaration and checks its columns: relation configuration only on
// relation columns, and there a collection with a non-nil UUID, which comes back in its
// canonical form. Messages name the file as `shown_path`.
Result<TableDeclaration> parse_table_declaration(std::string_view text, std::string_view shown_path);

// The same for a file, which must be UTF-8 text.
Result<TableDeclaration> read_table_declaration(const std::filesystem::path& path);

}  // namespace vlx::kelt
