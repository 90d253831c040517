/*
 * Registers the two options that cursor-paginated list commands share, binding each to its field.
 * The page size goes through the parser of the shared ID module, while the cursor is kept as text
 * and stays unset when absent.
 */
#include "commands/shared/arguments/general_args.h"

#include "commands/shared/arguments/value_sets.h"
#include "commands/shared/ids/ids.h"

namespace vlx::shared::arguments {

void PaginationArgs::describe(cli::Args<PaginationArgs>& a) {
    a.opt(&PaginationArgs::page_size, "page_size", shared::ids::parse_page_size_arg)
        .value_name("PAGE_SIZE")
        .help("Number of results to return per page")
        .default_value(std::to_string(shared::ids::MAX_PAGE_SIZE));
    a.opt(&PaginationArgs::cursor, "cursor").value_name("CURSOR").help("Cursor to resume pagination from");
    // The flattening command sets its own about after its arguments.
    a.command().about("Shared CLI arguments for cursor-paginated list commands").long_about("");
}

}  // namespace vlx::shared::arguments
