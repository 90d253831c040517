// The lookup forms of `vlx api`, answered from the OpenAPI description without calling the
// API: the command's help, `vlx api ls`, endpoint help, `--docs` and `--spec`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/api/args.h"
#include "commands/context.h"
#include "error.h"
#include "output.h"
#include "public_api/catalog.h"

namespace vlx::api {

// The long help of `vlx api` / `vlx api ls` from the command tree.
Status print_help(const CommandContext& ctx);
Status print_ls_help(const CommandContext& ctx);

// `vlx api ls`: table, tab-separated lines or compact JSON, or its help.
Status run_ls(const api::ListArgs& args, const CommandContext& ctx);
// The compact JSON array of the index (no line feed).
std::string write_endpoint_index_json(const std::vector<EndpointSummary>& rows);
// The table of the index.
HumanText format_endpoint_table(const std::vector<EndpointSummary>& rows);

// `vlx api <PATH> --help [-X <METHOD>]`.
Status print_endpoint_help_form(std::string_view path, const std::optional<std::string>& method,
                                const CommandContext& ctx);
// The text of the endpoint help; `styled_headings` makes the headings bold and underlined.
HumanText format_endpoint_help(std::string_view request_path, const std::vector<OpenApiOperation>& operations,
                               std::string_view docs_base_url, bool styled_headings);

// `vlx api <PATH> --docs [-X <METHOD>]`.
Status print_endpoint_docs(std::string_view path, const std::optional<std::string>& method, const CommandContext& ctx);
// `vlx api <PATH> --spec [-X <METHOD>]`.
Status print_openapi_fragment(std::string_view path, const std::optional<std::string>& method,
                              const CommandContext& ctx);

}  // namespace vlx::api
