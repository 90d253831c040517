/*
 * Lists SQL views by asking the shared catalog listing for kind "view" alone, then prints them as
 * JSON or table rows.
 */
#include "commands/kelt/views/list.h"

#include "commands/kelt/catalog/catalog.h"
#include "commands/shared/kelt/table_rows.h"

namespace vlx::kelt::views {

Status run_list(const ListArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(auto items, catalog::list({"view"}, args.include_archived, args.vellix_version, context));
    StdoutLock out;
    return print_list(out, items, args.output.mode());
}

Status print_list(StdoutLock& out, const json::RawList<CatalogItemSummary>& items, OutputMode mode) {
    if (mode == OutputMode::Json) return write_json(out, items, "Failed to serialize Kelt SQL views");
    // Only people get this sentence; in plain mode an empty list goes on to the row printer with
    // zero rows.
    if (mode == OutputMode::Human && items.empty()) return out.write_all("No Kelt SQL views found.\n");
    return shared::kelt::print_table_rows(
        out, {"NAME", "PHYSICAL", "STATUS", "GEN", "ID"}, items.size(),
        [&items](std::size_t i) -> Result<shared::kelt::Row> {
            // Items are decoded one at a time on request, and a failed decode is returned to the
            // printer as an error.
            VLX_TRY_ASSIGN(CatalogItemSummary item, items.at(i));
            return shared::kelt::sql_view_list_row(item);
        },
        mode);
}

}  // namespace vlx::kelt::views
