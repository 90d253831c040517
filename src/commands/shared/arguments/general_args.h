// The pagination options shared by cursor-paginated list commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command.h"

namespace vlx::shared::arguments {

// Shared CLI arguments for cursor-paginated list commands; list commands
// flatten it between their worker-ID option and their output flags.
struct PaginationArgs {
    std::uint64_t page_size = 100;
    std::optional<std::string> cursor;
    static void describe(cli::Args<PaginationArgs>& a);
};

}  // namespace vlx::shared::arguments
