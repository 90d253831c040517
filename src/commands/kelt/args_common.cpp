#include "commands/kelt/args_common.h"

#include "cli/help.h"

namespace vlx::kelt {

std::string env_block() {
    return cli::HelpBlock()
        .heading("Environment Variables:")
        .env_rows(28, {{"VELLIX_API_BASE_URL", "Base URL for Kelt requests (default varies by --env)"},
                       {"VELLIX_API_TOKEN", "API token for authentication (overrides keychain)"},
                       {"VELLIX_API_VERSION", "Override the Vellix-Version header (same as --vellix-version)"},
                       {"VELLIX_CLI_EXPERIMENTS",
                        "Experiments to enable; set to kelt to enable this alpha (overrides user config)"},
                       {"VELLIX_ENV", "Environment to target: local, dev, stg, prod (same as --env)"},
                       {"VELLIX_KEYRING",
                        "Set to 0 to store auth in ~/.config/vellix/auth.json (owner-only) instead of the OS keychain"},
                       {"VELLIX_WORKERS_CONFIG_FILE", "Path to workers.json config file (same as --workers-config-file)"},
                       {"VELLIX_WORKSPACE_ID", "Workspace ID to operate on (overrides config default)"}})
        .str();
}

std::string after_help(std::string_view sections, bool plain_headings) {
    if (sections.empty()) return env_block();
    std::string out;
    std::size_t start = 0;
    while (start <= sections.size()) {
        std::size_t end = sections.find('\n', start);
        if (end == std::string_view::npos) end = sections.size();
        std::string_view line = sections.substr(start, end - start);
        bool heading = !line.empty() && line.front() != ' ';
        if (heading && !plain_headings) out += cli::styled(cli::HEADING_START, line);
        else out += line;
        out += '\n';
        start = end + 1;
    }
    return out + "\n" + env_block();
}

}  // namespace vlx::kelt
