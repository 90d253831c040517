#include "commands/shared/deploy/summary.h"
#include "json/member.h"

#include <algorithm>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/workspaces.h"
#include "json/json.h"
#include "status.h"
#include "util/display_text.h"
#include "util/url.h"

namespace vlx::shared::deploy {

namespace {

// The record of `--json` output.
struct KeyUrl {
    std::string key;
    std::string url;
};

struct DeploySummary {
    std::string worker_id;
    std::string worker_url;
    bool is_update = false;
    std::vector<Capability> capabilities;
    std::vector<KeyUrl> webhook_urls;
    std::vector<KeyUrl> database_links;
    std::vector<DeployWarning> warnings;
};

VLX_JSON_RECORD(KeyUrl);
VLX_JSON_RECORD(KeyUrl) {
    // Record descriptors keep one field per line.
    // clang-format off
    static const auto d = json::record<KeyUrl>("KeyUrl", json::field("key", &KeyUrl::key),
                                               json::field("url", &KeyUrl::url));
    return d;
}

VLX_JSON_RECORD(DeploySummary);
VLX_JSON_RECORD(DeploySummary) {
    using R = DeploySummary;
    static const auto d = json::record<R>("DeploySummary",
        json::field("worker_id", &R::worker_id),
        json::field("worker_url", &R::worker_url),
        json::field("is_update", &R::is_update),
        json::field("capabilities", &R::capabilities),
        json::field("webhook_urls", &R::webhook_urls),
        json::field("database_links", &R::database_links),
        json::field("warnings", &R::warnings));
    return d;
    // clang-format on
}

}  // namespace

void print_deploy_workspace(Environment environment, std::string_view workspace_id,
                            const std::optional<std::string>& picked) {
    if (picked) return;
    std::string shown(workspace_id);
    if (auto cache = WorkspacesCache::load()) {
        auto env = cache->environments.find(std::string(environment.as_str()));
        if (env != cache->environments.end()) {
            auto entry = env->second.find(std::string(workspace_id));
            if (entry != env->second.end() && !entry->second.name.empty()) shown = entry->second.name;
        }
    }
    (void)styled_stderr().write_all(styled(Style::Dim, "Deploying to workspace:") + " " +
                                    styled(Style::Green, HumanText::one_line(shown)) + "\n");
}

std::string app_install_url(std::string_view base_url, std::string_view app_id,
                            const std::optional<std::string>& workspace_id) {
    std::string url = std::string(base_url) + "/apps/" + encode_path_segment(app_id) + "/install";
    if (workspace_id) url += "?spaceId=" + form_urlencode(*workspace_id);
    return url;
}

std::vector<std::pair<std::string, std::vector<std::string>>> group_database_links_by_url(
    const std::vector<DatabaseLink>& links) {
    std::map<std::string, std::vector<std::string>> groups;
    for (const DatabaseLink& l : links) groups[l.url].push_back(l.key);
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (auto& [url, keys] : groups) {
        std::sort(keys.begin(), keys.end());
        out.emplace_back(url, std::move(keys));
    }
    return out;
}

namespace {

enum class Change { Added, Removed, Kept };

std::optional<std::string> slash_command(const Capability& capability) {
    if (!capability.config) return std::nullopt;
    const nlohmann::json config = capability.config->value();
    const nlohmann::json* manifest = json_member(config, "manifest");
    const std::string* command = manifest != nullptr ? json_string_member(*manifest, "slashCommand") : nullptr;
    if (command == nullptr) return std::nullopt;
    const std::string& text = *command;
    if (text.empty() || text.size() > 64) return std::nullopt;
    auto allowed = [](char c, bool first) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        return alnum || (!first && (c == '_' || c == '-'));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!allowed(text[i], i == 0)) return std::nullopt;
    }
    return text;
}

struct GroupRow {
    std::string_view kind;  // empty: the databases row
    std::string_view title;
};

constexpr GroupRow kGroups[] = {
    {"sync", "Syncs"},
    {"tool", "Tools"},
    {"oauth", "OAuth"},
    {"webhook", "Webhooks"},
    {"ai_connector", "AI connectors"},
    {"automation", "Automations"},
    {"workflow", "Workflows"},
    {"", "Databases"},
    {"custom_block", "Custom blocks"},
};

HumanText change_line(Change change, const HumanText& text, std::string_view suffix) {
    switch (change) {
        case Change::Added: return "    " + styled(Style::Green, "+") + " " + text + suffix + "\n";
        case Change::Removed: return "    " + styled(Style::Red, "-") + " " + text + suffix + "\n";
        case Change::Kept: break;
    }
    return "    " + styled(Style::Dim, "  " + text + suffix) + "\n";
}

HumanText capability_section(const DeployResult& result, std::string_view kind, std::string_view title) {
    struct Entry {
        const Capability* capability;
        Change change;
    };
    std::vector<Entry> entries;
    std::vector<const Capability*> old_caps;
    for (const Capability& c : result.previous_capabilities) {
        if (c.tag == kind) old_caps.push_back(&c);
    }
    std::vector<const Capability*> new_caps;
    for (const Capability& c : result.capabilities) {
        if (c.tag == kind) new_caps.push_back(&c);
    }
    auto has_key = [](const std::vector<const Capability*>& list, const std::string& key) {
        return std::any_of(list.begin(), list.end(), [&](const Capability* c) { return c->key == key; });
    };
    for (const Capability* c : new_caps)
        entries.push_back({c, has_key(old_caps, c->key) ? Change::Kept : Change::Added});
    for (const Capability* c : old_caps) {
        if (!has_key(new_caps, c->key)) entries.push_back({c, Change::Removed});
    }
    if (entries.empty()) return {};
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.capability->key < b.capability->key; });
    HumanText text = "\n  " + std::string(title) + ":\n";
    for (const Entry& e : entries) {
        std::string suffix;
        if (kind == "custom_block" && e.change != Change::Removed) {
            if (auto command = slash_command(*e.capability)) suffix = "  /" + *command;
        }
        text += change_line(e.change, HumanText::one_line(e.capability->key), suffix);
    }
    return text;
}

HumanText database_section(const DeployResult& result) {
    auto old_groups = group_database_links_by_url(result.previous_database_links);
    auto new_groups = group_database_links_by_url(result.database_links);
    struct Entry {
        const std::pair<std::string, std::vector<std::string>>* group;
        Change change;
    };
    auto has_url = [](const auto& groups, const std::string& url) {
        return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.first == url; });
    };
    std::vector<Entry> entries;
    for (const auto& g : new_groups)
        entries.push_back({&g, has_url(old_groups, g.first) ? Change::Kept : Change::Added});
    for (const auto& g : old_groups) {
        if (!has_url(new_groups, g.first)) entries.push_back({&g, Change::Removed});
    }
    if (entries.empty()) return {};
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.group->first < b.group->first; });
    HumanText text = "\n  Databases:\n";
    for (const Entry& e : entries) {
        const auto& [url, keys] = *e.group;
        text += change_line(e.change, link(url), "");
        std::string label = keys.size() == 1 ? "Used by sync" : "Used by syncs";
        HumanText joined;
        for (const std::string& key : keys) joined += (joined.empty() ? "" : ", ") + HumanText::one_line(key);
        if (e.change == Change::Kept) {
            text += "        " + styled(Style::Dim, label + ": " + joined) + "\n";
        } else {
            text += "        " + label + ": " + joined + "\n";
        }
    }
    return text;
}

bool has_kind(const std::vector<Capability>& capabilities, std::string_view kind) {
    return std::any_of(capabilities.begin(), capabilities.end(), [&](const Capability& c) { return c.tag == kind; });
}

std::string worker_url(const DeployResult& result) {
    return result.base_url + "/developers/workers/" + result.worker_id;
}

}  // namespace

void print_deploy_summary_text(StyledStream& out, const DeployResult& result) {
    std::string noun = result.is_app ? "App" : "Worker";
    write_success(out, noun + (result.is_update ? " updated" : " created"));
    HumanText text = "  " + styled(Style::Cyan, "→") + " " + link(worker_url(result)) + "\n";
    for (const GroupRow& row : kGroups) {
        text += row.kind.empty() ? database_section(result) : capability_section(result, row.kind, row.title);
    }
    const auto& caps = result.capabilities;
    if (!result.is_update && !caps.empty()) {
        if (has_kind(caps, "tool")) {
            text += std::string("\n  To connect this ") + (result.is_app ? "app" : "worker") +
                    " to an agent, open a custom agent's\n"
                    "  configuration and use \"Add connection\" in \"Tools and access\".\n";
        }
        if (has_kind(caps, "sync")) text += "\n  To check sync status, run: vlx workers sync status\n";
    }
    if (!result.is_app && has_kind(caps, "custom_block")) {
        std::size_t with_command = 0;
        for (const Capability& c : caps) {
            if (c.tag == "custom_block" && slash_command(c)) ++with_command;
        }
        text += "\n  To add a custom block to Vellix, use /custom";
        if (with_command == 1) text += " or the slash command above";
        if (with_command > 1) text += " or one of the slash commands above";
        text += ".\n";
    }
    if (result.is_update && has_kind(caps, "sync")) {
        text += "\n  " + styled(Style::Cyan, "hint:") + " " +
                styled(Style::Dim, "Sync re-deployed. You may want to reset sync state:") + "\n        " +
                styled(Style::Dim, "vlx workers sync state reset <key>") + "\n";
    }
    std::vector<std::pair<std::string, std::string>> webhooks;
    for (const Capability& c : caps) {
        if (c.tag != "webhook") continue;
        if (std::optional<std::string> url = c.first_webhook_url()) webhooks.emplace_back(c.key, std::move(*url));
    }
    if (!webhooks.empty()) {
        text += "\n  Webhook URLs:\n";
        for (const auto& [key, url] : webhooks) {
            text += "    " + styled(Style::Cyan, "→") + " " + link(url) + "  (" + HumanText::one_line(key) + ")\n";
        }
        text += "\n  To list webhook URLs later, run: vlx workers webhooks list\n";
    }
    (void)out.write_all(text);
}

Status print_deploy_summary(const DeployResult& result, OutputMode mode) {
    if (mode == OutputMode::Json) {
        DeploySummary summary;
        summary.worker_id = result.worker_id;
        summary.worker_url = worker_url(result);
        summary.is_update = result.is_update;
        summary.capabilities = result.capabilities;
        for (const Capability& c : result.capabilities) {
            if (c.tag != "webhook") continue;
            if (std::optional<std::string> url = c.first_webhook_url()) summary.webhook_urls.push_back({c.key, *url});
        }
        for (const DatabaseLink& l : result.database_links) summary.database_links.push_back({l.key, l.url});
        summary.warnings = result.warnings;
        VLX_TRY(print_json(summary, "Failed to serialize deploy summary"));
    } else if (mode == OutputMode::Plain) {
        std::string text = result.worker_id + "\n";
        for (const Capability& c : result.capabilities) text += c.tag + "\t" + c.key + "\n";
        VLX_TRY(write_stdout_exact(ExactBytes::plain_lines(text)));
    } else {
        StyledStream err = styled_stderr();
        print_deploy_summary_text(err, result);
    }
    for (const DeployWarning& w : result.warnings) print_warning(HumanText::one_line(w.message));
    return {};
}

}  // namespace vlx::shared::deploy
