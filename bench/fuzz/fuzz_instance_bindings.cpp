// libFuzzer target over the --bindings reader of custom blocks: any text gives
// bindings or an error, never a crash; accepted bindings have unique,
// non-blank keys and canonical, non-nil data source IDs.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "commands/workers/instance_bindings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vlx;
    using namespace vlx::workers;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // "@path" reads a file: only the in-line form is fuzzed.
    if (text.starts_with('@')) return 0;
    auto bindings = parse_instance_bindings(text);
    if (!bindings) return 0;
    std::set<std::string> keys;
    for (const DataSourceBinding& binding : *bindings) {
        if (!keys.insert(binding.key).second) std::abort();
        const std::string& id = binding.data_source_id;
        if (id.size() != 36 || id == "00000000-0000-0000-0000-000000000000") std::abort();
        for (std::size_t i = 0; i < id.size(); ++i) {
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            char c = id[i];
            if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
        }
    }
    return 0;
}
