// libFuzzer target over the .env reader and writer: any text parses without a
// crash; rendering the parsed lines and reading the result back gives the same
// entries (values that would change are quoted), and every value written on
// its own, under any key that round-trips, reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "util/dotenv.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!vlx::is_valid_utf8(text)) return 0;  // files are read as UTF-8 text

    auto lines = vlx::parse_env_file(text);
    vlx::EnvMap local = vlx::env_map_of(lines);

    // Rewriting with nothing from the service keeps every entry.
    std::string rendered = vlx::render_env_file(lines, {});
    if (vlx::env_map_of(vlx::parse_env_file(rendered)) != local) std::abort();

    // The whole input as one value of a new key.
    vlx::EnvMap remote{{"FUZZ_KEY", std::string(text)}};
    std::string merged = vlx::render_env_file(lines, remote);
    auto back = vlx::env_map_of(vlx::parse_env_file(merged));
    if (back["FUZZ_KEY"] != text) std::abort();

    // Each parsed key that round-trips, holding the whole input as value.
    for (const auto& [key, value] : local) {
        if (!vlx::env_key_round_trips(key)) std::abort();  // a parsed key always writes back
        auto one = vlx::parse_env_file(vlx::env_entry_line(key, text));
        if (one.size() != 1) std::abort();
        const auto* entry = std::get_if<vlx::EnvFileEntry>(&one[0]);
        if (!entry || entry->key != key || entry->value != text) std::abort();
    }
    return 0;
}
