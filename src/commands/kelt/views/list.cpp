#include "commands/kelt/views/list.h"

#include <vector>

#include "commands/kelt/catalog/catalog.h"
#include "commands/shared/kelt/table_rows.h"

namespace vlx::kelt::views {

Status run_list(const ListArgs& args, const CommandContext& context) {
    VLX_TRY_ASSIGN(auto listed, catalog::list({"view"}, args.include_archived, args.vellix_version, context));
    VLX_TRY_ASSIGN(std::vector<CatalogItemSummary> items, listed.decoded());
    StdoutLock out;
    return print_list(out, items, args.output.mode());
}

Status print_list(StdoutLock& out, std::span<const CatalogItemSummary> items, OutputMode mode) {
    if (mode == OutputMode::Json) {
        return write_json(out, std::vector<CatalogItemSummary>(items.begin(), items.end()),
                          "Failed to serialize Kelt SQL views");
    }
    if (mode == OutputMode::Human && items.empty()) return out.write_all("No Kelt SQL views found.\n");
    shared::kelt::Rows rows;
    shared::kelt::sql_view_list_rows(items, rows);
    return shared::kelt::print_table(out, {"NAME", "PHYSICAL", "STATUS", "GEN", "ID"}, rows, mode);
}

}  // namespace vlx::kelt::views
