/*
 * Builds a Markdown report on the CLI's local state and writes it to stdout. debug_report passes
 * one string through the section functions, and the order of those calls is the order of the
 * report. A source that cannot be read leaves a note, N/A or a missing section, and the sections
 * after it still follow, so a damaged setup can be reported too. The token table joins the
 * workspace cache with the token store and shows IDs taken out of the token text.
 */
#include "commands/diagnostics/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>
#include <vector>

#include "config/global_config.h"
#include "config/paths.h"
#include "config/token_store.h"
#include "config/workspaces.h"
#include "output.h"
#include "util/base64.h"
#include "util/display_text.h"
#include "util/file_read.h"

namespace vlx::diagnostics {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotAvailable = "N/A";

// "```json", the file's text and "```"; "File not found." when it cannot be read.
void append_file_block(std::string& out, const fs::path& path) {
    // An empty path counts as a file that cannot be read, and no read is tried.
    auto text = path.empty() ? std::nullopt : read_file_or_nothing(path);
    if (!text) {
        out += "File not found.\n";
        return;
    }
    out += "```json\n";
    out += *text;
    out += "\n```\n";
}

// Without a config directory the section has N/A for its path and no file block. Either way it
// ends with a blank line, so the next heading stands apart.
void append_path_section(std::string& out, std::string_view file_name) {
    auto dir = config_dir();
    if (!dir) {
        out += "**Path:** N/A\n";
    } else {
        fs::path path = *dir / file_name;
        out += "**Path:** `" + path.string() + "`\n\n";
        append_file_block(out, path);
    }
    out += "\n";
}

void append_configuration(std::string& out) {
    out += "## Configuration\n\n"
           "The global configuration file stores the CLI version and default workspace IDs per environment.\n\n";
    append_path_section(out, "config.json");
}

void append_experiments(std::string& out) {
    out += "## Experiments\n\n";
    auto config = GlobalConfig::load();
    // A config that cannot be loaded is told apart from one that loads with no experiments, since
    // the two call for different help.
    if (!config) {
        out += "Could not read config.\n\n";
        return;
    }
    if (config->experiments.empty()) {
        out += "No experiments enabled.\n\n";
        return;
    }
    for (const auto& name : config->experiments) out += "- `" + name + "`\n";
    out += "\n";
}

void append_tokens(std::string& out) {
    out += "## Authentication \u2014 Tokens\n\n"
           "Note: Only tokens referenced by the workspace cache are shown. Additional tokens may exist in the "
           "system keychain that are not listed here.\n\n";
    // Rows come from the cache, so without it there is no list of workspaces to look tokens up
    // for, and the table is left out.
    auto cache = WorkspacesCache::load();
    if (!cache) {
        out += "Could not read workspace cache.\n\n";
        return;
    }
    out += "| Environment | Token ID | Space ID | Workspace Name |\n"
           "|-------------|----------|----------|----------------|\n";
    // Environment, workspace name, space ID, token ID: the sort order.
    std::vector<std::tuple<std::string, std::string, std::string, std::string>> rows;
    for (const auto& [environment, workspaces] : cache->environments) {
        for (const auto& [workspace_id, entry] : workspaces) {
            TokenIds ids{std::string(kNotAvailable), std::string(kNotAvailable)};
            // The lookup can fail or find no token. In both cases the row stays, with N/A for both
            // IDs, so a workspace without a usable token is still seen in the table.
            if (auto token = load_token(workspace_id); token && *token) ids = decode_token_ids(**token);
            rows.emplace_back(environment, entry.name, ids.space_id, ids.token_id);
        }
    }
    // Tuples compare field by field from the first, so the field order above decides the row
    // order. The printed columns have another order, and changing one does not change the other.
    std::sort(rows.begin(), rows.end());
    for (const auto& [environment, name, space_id, token_id] : rows) {
        // A line feed in a stored name or token would end the table row.
        out += "| " + environment + " | " + safe_display_text(token_id) + " | " + space_id + " | " +
               safe_display_text(name) + " |\n";
    }
    out += "\n";
}

void append_workspace_cache(std::string& out) {
    out += "## Workspace Cache\n\n"
           "The workspace cache stores known workspaces per environment, used for the interactive workspace "
           "picker during login.\n\n";
    append_path_section(out, "workspaces.json");
}

// A known project config path wins, and otherwise workers.json in the current directory is shown.
// If the current directory cannot be found, the function returns before its heading is written, so
// the report has no such section.
void append_workers_config(std::string& out, const std::optional<fs::path>& project_config) {
    fs::path path;
    if (project_config) {
        path = *project_config;
    } else {
        auto joined = join_current_dir("workers.json");
        if (!joined) return;
        path = *joined;
    }
    out += "## Workers Config\n\n"
           "The workers config file stores the local worker configuration for the current project.\n\n";
    out += "**Path:** `" + path.string() + "`\n\n";
    append_file_block(out, path);
}

std::string uuid_text(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before these byte positions, so 16 bytes give groups of 8, 4, 4, 4 and 12
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        // A plain char may be signed, and a byte such as 0xf0 would then give a negative index
        // into kHex.
        auto byte = static_cast<unsigned char>(bytes[i]);
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0f];
    }
    return text;
}

}  // namespace

// Splits the token at its dots: the second part is the token ID as it stands, and the third is
// base64url text that holds the space ID. For "a.b.c.d" the token ID is "b" and "c" is decoded.
// With fewer than two dots both IDs stay N/A.
TokenIds decode_token_ids(std::string_view token) {
    TokenIds ids{std::string(kNotAvailable), std::string(kNotAvailable)};
    auto first = token.find('.');
    if (first == std::string_view::npos) return ids;
    auto second = token.find('.', first + 1);
    if (second == std::string_view::npos) return ids;
    ids.token_id = std::string(token.substr(first + 1, second - first - 1));
    // The third dot is optional: without it the encoded part runs to the end of the token.
    auto third_end = token.find('.', second + 1);
    auto decoded = base64url_decode_nopad(token.substr(
        second + 1, third_end == std::string_view::npos ? std::string_view::npos : third_end - second - 1));
    // The space ID is bytes 4 to 19 of the decoded part, hence the minimum of 20. If decoding
    // fails or gives less, the space ID stays N/A while the token ID found above is kept.
    if (decoded && decoded->size() >= 20) ids.space_id = uuid_text(std::string_view(*decoded).substr(4, 16));
    return ids;
}

HumanText debug_report(Environment environment, const std::optional<fs::path>& project_config) {
    std::string out = "## Resolved Environment\n\n**Environment:** `" + std::string(environment.as_str()) + "`\n\n";
    append_configuration(out);
    append_experiments(out);
    append_tokens(out);
    append_workspace_cache(out);
    append_workers_config(out, project_config);
    return HumanText(out);
}

Status run_debug(const DebugArgs&, const CommandContext& ctx) {
    return write_stdout(debug_report(ctx.environment, ctx.project_config.path()));
}

}  // namespace vlx::diagnostics
