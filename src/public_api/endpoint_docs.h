// Documentation of public API operations: the absolute page URLs named by the vendor
// extensions `x-vellix-docs-ref` and `x-vellix-docs-guides`, and the cleanup of a fetched page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "public_api/catalog.h"

namespace vlx {

struct EndpointDocsLinks {
    std::vector<std::string> guides;
    std::optional<std::string> reference;
};

// The base URL without trailing "/", one "/", and the reference's path (an absolute URL keeps
// only its path) without leading "/", with ".md" appended unless it ends so.
std::string docs_url_for_ref(std::string_view docs_base_url, std::string_view reference);

// The page of `x-vellix-docs-ref`, or CliError::Api when it is missing or blank.
Result<std::string> endpoint_docs_url(std::string_view docs_base_url, const OpenApiOperation& operation);

// The usable reference and guides of an operation object; never fails.
EndpointDocsLinks endpoint_docs_links(std::string_view docs_base_url, const nlohmann::json& operation);

// The three-line documentation index notice that pages may begin with.
std::string docs_preamble();

// The page without the leading notice and the line feeds right after it.
std::string strip_docs_preamble(std::string_view text);

}  // namespace vlx
