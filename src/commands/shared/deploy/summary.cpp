/*
 * Reports a deploy: the workspace line before it, and afterwards a summary as JSON, plain lines or
 * human text. print_deploy_summary picks the form by output mode, then prints the service's
 * warnings. The human text compares two snapshots: capability_keys spreads the keys from before
 * and after over one column per row of kGroups, and the section functions merge them into added,
 * removed and kept lines. JSON and plain output list the new capabilities without comparing.
 * Capabilities are parsed one at a time from raw text; the human text skips an unreadable one, the
 * other two forms return its error.
 */
#include "commands/shared/deploy/summary.h"
#include "json/member.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "config/workspaces.h"
#include "json/json.h"
#include "json/writer.h"
#include "rpc/client.h"
#include "status.h"
#include "util/display_text.h"
#include "util/url.h"

namespace vlx::shared::deploy {

void print_deploy_workspace(Environment environment, std::string_view workspace_id,
                            const std::optional<std::string>& picked) {
    // The value of `picked` is not used, just its presence.
    if (picked) return;
    // The ID stays the fallback for each way the lookup can miss: the cache does not load, the
    // environment or workspace is not in it, or the remembered name is empty.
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
    // The base is joined as it stands, so it must come without a trailing slash. The two IDs need
    // different encoders because one sits in the path and the other in the query.
    std::string url = std::string(base_url) + "/apps/" + encode_path_segment(app_id) + "/install";
    if (workspace_id) url += "?spaceId=" + form_urlencode(*workspace_id);
    return url;
}

std::vector<std::pair<std::string, std::vector<std::string>>> group_database_links_by_url(
    const std::vector<DatabaseLink>& links) {
    // The map does the ordering by URL. Links (b, u2), (a, u2), (c, u1) give u1 with c, then u2
    // with a and b.
    std::map<std::string, std::vector<std::string>> groups;
    for (const DatabaseLink& l : links) groups[l.url].push_back(l.key);
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (auto& [url, keys] : groups) {
        std::sort(keys.begin(), keys.end());
        // The map's key is const and has to be copied; the key list can be moved because the map
        // is dropped right after.
        out.emplace_back(url, std::move(keys));
    }
    return out;
}

namespace {

enum class Change { Added, Removed, Kept };

// The slash command in a custom block's manifest, or none when it is missing or malformed. The
// text is later printed as a suffix without further cleaning, so the character check here is what
// keeps control characters out of the terminal.
std::optional<std::string> slash_command(const Capability& capability) {
    if (!capability.config) return std::nullopt;
    // This local copy must outlive `manifest` and `command`, which point into it; the return at
    // the end copies the text out.
    const nlohmann::json config = capability.config->value();
    const nlohmann::json* manifest = json_member(config, "manifest");
    const std::string* command = manifest != nullptr ? json_string_member(*manifest, "slashCommand") : nullptr;
    if (command == nullptr) return std::nullopt;
    const std::string& text = *command;
    if (text.empty() || text.size() > 64) return std::nullopt;
    // Lowercase ASCII letters and digits anywhere, "_" and "-" except at the start: "my-block"
    // passes, "-block" and "Block" do not. The length limit above counts bytes, which equal
    // characters for text that passes.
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

// The order here is the order of the printed sections, and a row's index also selects its column
// in CapabilityKeys. A kind missing from this table is left out of the human sections but still
// appears in JSON and plain output.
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
constexpr std::size_t kGroupCount = std::size(kGroups);

// The row of a capability kind; none for a kind the summary does not show.
std::optional<std::size_t> group_of(std::string_view kind) {
    // Without this check a capability with an empty kind would match the Databases row, whose kind
    // is empty, and be counted in a column that is never printed.
    if (kind.empty()) return std::nullopt;
    for (std::size_t g = 0; g < kGroupCount; ++g) {
        if (kGroups[g].kind == kind) return g;
    }
    return std::nullopt;
}

// The keys of one kind's capabilities in one list, in list order, in one buffer; beside each key
// the text shown after it (a custom block's slash command).
class KeyColumn {
public:
    // Adds two pieces per key, so piece 2i is key i and piece 2i+1 its suffix, even when the
    // suffix is empty. Adding "a" with "" and "bc" with "  /x" gives the text "abc  /x" and the
    // ends 1, 1, 3, 7; key(1) is then bytes 1 to 3, "bc". The ends are 32-bit, so one column's
    // text must stay below 4 GiB.
    void add(std::string_view key, std::string_view suffix) {
        text_ += key;
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        text_ += suffix;
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    std::size_t size() const { return ends_.size() / 2; }
    std::string_view key(std::size_t i) const { return piece(2 * i); }
    std::string_view suffix(std::size_t i) const { return piece(2 * i + 1); }

    // Whether a key is among the keys; `sort_keys` first.
    void sort_keys() {
        // Sorts indexes and leaves the text alone, so key(i) keeps its list position. Call it
        // after the last add: a key added later would not be found by `has`.
        sorted_.resize(size());
        for (std::size_t i = 0; i < sorted_.size(); ++i) sorted_[i] = static_cast<std::uint32_t>(i);
        std::sort(sorted_.begin(), sorted_.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    }
    bool has(std::string_view wanted) const {
        // Binary search through the sorted indexes. lower_bound gives the first key not less than
        // the wanted one, so equality still has to be tested; repeated keys do no harm.
        auto at = std::lower_bound(sorted_.begin(), sorted_.end(), wanted,
                                   [&](std::uint32_t i, std::string_view k) { return key(i) < k; });
        return at != sorted_.end() && key(*at) == wanted;
    }

private:
    // The view points into text_, so a later add may leave it dangling.
    std::string_view piece(std::size_t n) const {
        std::uint32_t begin = n == 0 ? 0 : ends_[n - 1];
        return std::string_view(text_).substr(begin, ends_[n] - begin);
    }

    std::string text_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::uint32_t> sorted_;
};

// What the human summary shows of the capabilities before and after the deploy, read one
// capability at a time: the keys of each kind shown, and of the new ones what the closing lines
// name (the kinds there are, the custom blocks with a slash command, the webhook URLs).
struct CapabilityKeys {
    // Both arrays are indexed by row of kGroups. The Databases column stays empty, since its
    // section is built from the database links instead.
    std::array<KeyColumn, kGroupCount> previous;
    std::array<KeyColumn, kGroupCount> current;
    std::size_t with_command = 0;
    HumanText webhook_lines;
};

CapabilityKeys capability_keys(const DeployResult& result) {
    CapabilityKeys keys;
    for (std::size_t i = 0; i < result.previous_capabilities.size(); ++i) {
        Result<CapabilityHead> c = result.previous_capabilities.part_at<CapabilityHead>(i);
        // The caller has no error to return, so an unreadable element is passed over and the rest
        // is still shown.
        if (!c) continue;
        if (auto group = group_of(c->tag)) keys.previous[*group].add(c->key, "");
    }
    for (std::size_t i = 0; i < result.capabilities.size(); ++i) {
        // Only a custom block (its slash command) and a webhook (its URL) show more than their kind
        // and key.
        Result<CapabilityHead> head = result.capabilities.part_at<CapabilityHead>(i);
        if (!head) continue;
        if (head->tag != "custom_block" && head->tag != "webhook") {
            if (auto group = group_of(head->tag)) keys.current[*group].add(head->key, "");
            continue;
        }
        // Goes through DeployResult::capability and not the raw list, because that is where empty
        // webhook URLs are filled in before first_webhook_url reads them.
        Result<Capability> c = result.capability(i);
        if (!c) continue;
        if (auto group = group_of(c->tag)) {
            std::optional<std::string> command = c->tag == "custom_block" ? slash_command(*c) : std::nullopt;
            if (command) ++keys.with_command;
            keys.current[*group].add(c->key, command ? "  /" + *command : "");
        }
        if (c->tag != "webhook") continue;
        if (std::optional<std::string> url = c->first_webhook_url()) {
            keys.webhook_lines +=
                "    " + styled(Style::Cyan, "→") + " " + link(*url) + "  (" + HumanText::one_line(c->key) + ")\n";
        }
    }
    // Both sides are sorted because capability_section looks up new keys among the old and old
    // keys among the new.
    for (KeyColumn& column : keys.previous) column.sort_keys();
    for (KeyColumn& column : keys.current) column.sort_keys();
    return keys;
}

// One row of a section. The two spaces of a kept row take the place of the sign and its space, so
// the texts line up in all three cases.
HumanText change_line(Change change, const HumanText& text, std::string_view suffix) {
    switch (change) {
        case Change::Added: return "    " + styled(Style::Green, "+") + " " + text + suffix + "\n";
        case Change::Removed: return "    " + styled(Style::Red, "-") + " " + text + suffix + "\n";
        case Change::Kept: break;
    }
    return "    " + styled(Style::Dim, "  " + text + suffix) + "\n";
}

HumanText capability_section(const KeyColumn& previous, const KeyColumn& current, std::string_view title) {
    // The new capabilities, kept or added, then the old ones removed; each by its place in its list.
    struct Entry {
        // A place in `previous` for a removed entry and in `current` for the others, so it must be
        // read together with `change`.
        std::uint32_t index;
        Change change;
    };
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < current.size(); ++i) {
        entries.push_back({static_cast<std::uint32_t>(i), previous.has(current.key(i)) ? Change::Kept : Change::Added});
    }
    for (std::size_t i = 0; i < previous.size(); ++i) {
        if (!current.has(previous.key(i))) entries.push_back({static_cast<std::uint32_t>(i), Change::Removed});
    }
    if (entries.empty()) return {};
    auto key = [&](const Entry& e) {
        return e.change == Change::Removed ? previous.key(e.index) : current.key(e.index);
    };
    // Mixes removed rows in among the rest by key. A removed key is by definition absent from
    // `current`, so equal keys can come just from repeats within one list, and those keep their
    // list order.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    HumanText text = "\n  " + std::string(title) + ":\n";
    for (const Entry& e : entries) {
        // A removed entry's index does not belong to `current`; using it there could pick another
        // key's suffix or run past the end.
        std::string_view suffix = e.change == Change::Removed ? std::string_view() : current.suffix(e.index);
        text += change_line(e.change, HumanText::one_line(key(e)), suffix);
    }
    return text;
}

HumanText database_section(const DeployResult& result) {
    auto old_groups = group_database_links_by_url(result.previous_database_links);
    auto new_groups = group_database_links_by_url(result.database_links);
    struct Entry {
        // Points into old_groups or new_groups, which must therefore stay unchanged until the text
        // is built.
        const std::pair<std::string, std::vector<std::string>>* group;
        Change change;
    };
    auto has_url = [](const auto& groups, const std::string& url) {
        return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.first == url; });
    };
    std::vector<Entry> entries;
    // Databases are compared by URL alone. A kept database points to its new group, so the syncs
    // listed under it are those after the deploy, and a change among them is not marked.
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

std::string worker_url(const DeployResult& result) {
    // Apps use this same address; both the JSON and the human summary show it.
    return result.base_url + "/developers/workers/" + result.worker_id;
}

// The `--json` summary: worker_id, worker_url, is_update, capabilities (as fetched, webhook URLs
// filled), webhook_urls and database_links ({key, url} each) and the service's warnings, written
// one capability at a time.
Status print_summary_json(const DeployResult& result) {
    auto key_url = [](JsonOut& w, std::string_view key, std::string_view url) {
        w.begin_object();
        w.key("key");
        w.string(key);
        w.key("url");
        w.string(url);
        w.end_object();
    };
    StdoutLock out;
    return write_json_with(
        out,
        [&](JsonOut& w) -> Status {
            w.begin_object();
            w.key("worker_id");
            w.string(result.worker_id);
            w.key("worker_url");
            w.string(worker_url(result));
            w.key("is_update");
            w.boolean(result.is_update);
            w.key("capabilities");
            w.begin_array();
            // Capabilities go out as they are parsed. An unreadable one ends the function with its
            // error after earlier parts were already handed to the writer.
            for (std::size_t i = 0; i < result.capabilities.size() && !w.stopped(); ++i) {
                VLX_TRY_ASSIGN(Capability c, result.capability(i));
                VLX_TRY(w.record(c));
            }
            w.end_array();
            w.key("webhook_urls");
            w.begin_array();
            // A second pass over the list, since the capabilities array must be closed before this
            // one opens and nothing was kept from the first pass.
            for (std::size_t i = 0; i < result.capabilities.size() && !w.stopped(); ++i) {
                VLX_TRY_ASSIGN(Capability c, result.capability(i));
                if (c.tag != "webhook") continue;
                if (std::optional<std::string> url = c.first_webhook_url()) key_url(w, c.key, *url);
            }
            w.end_array();
            w.key("database_links");
            w.begin_array();
            for (const DatabaseLink& l : result.database_links) key_url(w, l.key, l.url);
            w.end_array();
            w.key("warnings");
            w.begin_array();
            for (std::size_t i = 0; i < result.warnings.size() && !w.stopped(); ++i) {
                VLX_TRY(w.element(result.warnings, i));
            }
            w.end_array();
            w.end_object();
            return {};
        },
        "Failed to serialize deploy summary");
}

}  // namespace

Result<Capability> DeployResult::capability(std::size_t i) const {
    // Parses the element anew on each call and fills the URLs in that copy; the stored text never
    // changes. Code that needs webhook URLs has to read through here.
    VLX_TRY_ASSIGN(Capability c, capabilities.at(i));
    fill_webhook_urls(c, webhook_base_url, workspace_id, worker_id);
    return c;
}

void print_deploy_summary_text(StyledStream& out, const DeployResult& result) {
    const CapabilityKeys keys = capability_keys(result);
    // Dereferences group_of unchecked, so `kind` must be one of the kinds in kGroups.
    auto has_kind = [&](std::string_view kind) { return keys.current[*group_of(kind)].size() > 0; };
    std::string noun = result.is_app ? "App" : "Worker";
    write_success(out, noun + (result.is_update ? " updated" : " created"));
    HumanText text = "  " + styled(Style::Cyan, "→") + " " + link(worker_url(result)) + "\n";
    for (std::size_t g = 0; g < kGroupCount; ++g) {
        text += kGroups[g].kind.empty() ? database_section(result)
                                        : capability_section(keys.previous[g], keys.current[g], kGroups[g].title);
    }
    // First-time advice, for a new deploy that has capabilities. The sync hint further down needs
    // is_update, so the two sync messages never appear together.
    if (!result.is_update && !result.capabilities.empty()) {
        if (has_kind("tool")) {
            text += std::string("\n  To connect this ") + (result.is_app ? "app" : "worker") +
                    " to an agent, open a custom agent's\n"
                    "  configuration and use \"Add connection\" in \"Tools and access\".\n";
        }
        if (has_kind("sync")) text += "\n  To check sync status, run: vlx workers sync status\n";
    }
    if (!result.is_app && has_kind("custom_block")) {
        text += "\n  To add a custom block to Vellix, use /custom";
        // With no slash command among the blocks the sentence ends after "/custom"; one command
        // adds the singular wording, two or more the plural.
        if (keys.with_command == 1) text += " or the slash command above";
        if (keys.with_command > 1) text += " or one of the slash commands above";
        text += ".\n";
    }
    if (result.is_update && has_kind("sync")) {
        text += "\n  " + styled(Style::Cyan, "hint:") + " " +
                styled(Style::Dim, "Sync re-deployed. You may want to reset sync state:") + "\n        " +
                styled(Style::Dim, "vlx workers sync state reset <key>") + "\n";
    }
    if (!keys.webhook_lines.empty()) {
        text += "\n  Webhook URLs:\n";
        text += keys.webhook_lines;
        text += "\n  To list webhook URLs later, run: vlx workers webhooks list\n";
    }
    (void)out.write_all(text);
}

Status print_deploy_summary(const DeployResult& result, OutputMode mode) {
    if (mode == OutputMode::Json) {
        VLX_TRY(print_summary_json(result));
    } else if (mode == OutputMode::Plain) {
        // The worker ID comes first, then kind, tab and key per capability, such as "sync", tab,
        // "users". All of it is gathered before writing, so an unreadable capability fails the
        // call with nothing on standard output.
        std::string text = result.worker_id + "\n";
        for (std::size_t i = 0; i < result.capabilities.size(); ++i) {
            VLX_TRY_ASSIGN(CapabilityHead c, result.capabilities.part_at<CapabilityHead>(i));
            text += c.tag + "\t" + c.key + "\n";
        }
        VLX_TRY(write_stdout_exact(Exact::PlainLines, text));
    } else {
        StyledStream err = styled_stderr();
        print_deploy_summary_text(err, result);
    }
    // Reached in each mode once its summary succeeded; JSON output thus carries the warnings in
    // the document and prints them here too.
    for (std::size_t i = 0; i < result.warnings.size(); ++i) {
        VLX_TRY_ASSIGN(DeployWarning w, result.warnings.at(i));
        print_warning(HumanText::one_line(w.message));
    }
    return {};
}

}  // namespace vlx::shared::deploy
