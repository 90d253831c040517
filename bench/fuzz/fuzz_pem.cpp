// libFuzzer target over the reader of connection signing keys: the PEM sections of a key file
// and the SEC1 EC key inside one. Any input gives sections or a message, never a crash, leak or
// sanitizer report; a successful read ends at its first unencrypted key section.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "commands/tokens/signing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto sections = vlx::tokens::read_pem_sections(text);
    if (!sections) {
        if (sections.message().empty()) std::abort();
        return 0;
    }
    const auto& read = sections.value();
    if (read.empty() || read.back().has_headers) std::abort();
    for (const auto& section : read) {
        const auto* der = reinterpret_cast<const std::uint8_t*>(section.der.data());
        (void)vlx::tokens::parse_sec1_ec_key(std::span<const std::uint8_t>(der, section.der.size()));
    }
    return 0;
}
