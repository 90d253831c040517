// libFuzzer target over the Kelt readers of outside input: the table
// declaration file, the row-query answer (an untagged union), the schema and
// plan answers and the two completion caches. Any input must read or be
// refused with a message; whatever reads must write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/kelt/catalog.h"
#include "records/kelt/optimization.h"
#include "records/kelt/plans.h"
#include "records/kelt/queries.h"
#include "records/kelt/tables.h"
#include "records/kelt/views.h"

namespace vlx::fuzz {

template <class T>
void round_trip(std::string_view text) {
    T value{};
    std::string error;
    if (!json::detail::deserialize(text, json::ops<T>(), &value, error)) {
        if (error.empty()) std::abort();
        return;
    }
    for (auto layout : {json::Layout::Compact, json::Layout::Pretty}) {
        std::string written;
        if (!json::detail::serialize(json::ops<T>(), &value, layout, written, error)) std::abort();
        T again{};
        if (!json::detail::deserialize(written, json::ops<T>(), &again, error)) std::abort();
        if (!(again == value)) std::abort();
    }
    // The body form of the same value builds without failing.
    nlohmann::json tree;
    if (!json::detail::to_json_value(json::ops<T>(), &value, tree, error)) std::abort();
}

}  // namespace vlx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::round_trip<records::kelt::TableDeclaration>(text);
    fuzz::round_trip<records::kelt::QueryResult>(text);
    fuzz::round_trip<records::kelt::TableSchemaResponse>(text);
    fuzz::round_trip<records::kelt::TablePlanResponse>(text);
    fuzz::round_trip<records::kelt::TableOptimizationContextResponse>(text);
    fuzz::round_trip<records::kelt::ViewGetResponse>(text);
    fuzz::round_trip<std::vector<records::kelt::TableSummary>>(text);
    fuzz::round_trip<std::vector<records::kelt::CachedCatalogItem>>(text);
    return 0;
}
