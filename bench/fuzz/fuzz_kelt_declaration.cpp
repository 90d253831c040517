// libFuzzer target over the Kelt table declaration check: any text is read or refused with a
// message, and a declaration that passes has every relation column's collection ID in the
// canonical, non-nil form and no relation configuration on other columns.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/kelt/declaration.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto declaration = kelt::parse_table_declaration(text, "fuzz.json");
    if (!declaration) {
        if (declaration.error().message().empty()) std::abort();
        return 0;
    }
    for (const auto& column : declaration->table.schema.columns) {
        bool relation = column.type == kelt::ColumnType::Relation || column.type == kelt::ColumnType::ArrayRelation;
        if (!relation) {
            if (!column.config.empty()) std::abort();
            continue;
        }
        const std::string& id = column.config.id.value();
        if (id.size() != 36 || id == "00000000-0000-0000-0000-000000000000") std::abort();
        for (char c : id) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) std::abort();
        }
    }
    // What passed is sent as it is: it must turn into a tool input.
    if (!json::to_json_value(declaration->table)) std::abort();
    return 0;
}
