/*
 * Turns the documentation references of an OpenAPI operation into page URLs and cuts the index
 * notice off a page. `reference_of` reads the single reference for both lookups;
 * `endpoint_docs_url` makes its absence an error, while `endpoint_docs_links` leaves it empty.
 * References and guides alike end in `docs_url_for_ref`, so they follow the same URL rules.
 * Nothing is fetched here and no state is kept.
 */
#include "public_api/endpoint_docs.h"

#include "json/member.h"
#include "public_api/openapi_cache.h"
#include "util/ascii.h"
#include "util/url.h"
#include "util/whitespace.h"

namespace vlx {

namespace {

// The trimmed string member, when it is a string with some text.
std::optional<std::string> trimmed_text(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    std::string_view trimmed = trim_unicode_whitespace(value.get_ref<const std::string&>());
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// A missing, non-string or blank member gives none, so callers cannot tell these cases apart.
std::optional<std::string> reference_of(std::string_view docs_base_url, const nlohmann::json& operation) {
    const nlohmann::json* reference = json_member(operation, "x-vellix-docs-ref");
    if (reference == nullptr) return std::nullopt;
    auto text = trimmed_text(*reference);
    if (!text) return std::nullopt;
    return docs_url_for_ref(docs_base_url, *text);
}

}  // namespace

std::string docs_url_for_ref(std::string_view docs_base_url, std::string_view reference) {
    std::string page(reference);
    // A full URL gives only its path, so the page is looked up under `docs_base_url`; text that
    // does not parse stays as it is. Base `B/` with page `/guides/a` gives `B/guides/a.md`.
    auto parsed = Url::parse(reference);
    if (parsed) page = parsed.value().path();
    if (!page.ends_with(".md")) page += ".md";
    return std::string(trim_ascii_end(docs_base_url, "/")) + "/" + std::string(trim_ascii_start(page, "/"));
}

Result<std::string> endpoint_docs_url(std::string_view docs_base_url, const OpenApiOperation& operation) {
    if (auto url = reference_of(docs_base_url, operation.operation)) return *url;
    return CliError::api_with_hint(
        "OpenAPI operation `" + operation.method + " " + operation.path + "` is missing `x-vellix-docs-ref`.",
        "Use `vlx api --spec` to inspect the raw operation metadata.");
}

EndpointDocsLinks endpoint_docs_links(std::string_view docs_base_url, const nlohmann::json& operation) {
    EndpointDocsLinks links;
    links.reference = reference_of(docs_base_url, operation);
    const nlohmann::json* guides = json_member(operation, "x-vellix-docs-guides");
    if (guides == nullptr || !guides->is_array()) return links;
    // Unusable entries are skipped one by one; the rest keep their order, duplicates included.
    for (const auto& guide : *guides)
        if (auto text = trimmed_text(guide)) links.guides.push_back(docs_url_for_ref(docs_base_url, *text));
    return links;
}

std::string docs_preamble() {
    return "> ## Documentation Index\n> Fetch the complete documentation index at: " +
           std::string(DEFAULT_API_DOCS_BASE_URL) +
           "/llms.txt\n> Use this file to discover all available pages before exploring further.\n";
}

std::string strip_docs_preamble(std::string_view text) {
    const std::string preamble = docs_preamble();
    // Only an exact match at the very start is cut; one differing byte leaves the page whole.
    if (!text.starts_with(preamble)) return std::string(text);
    return std::string(trim_ascii_start(text.substr(preamble.size()), "\n"));
}

}  // namespace vlx
