/*
 * Places one deployed custom block of the project's worker and reports the result. run_make takes
 * the worker ID from the local config, asks the internal API for that worker's capabilities,
 * narrows them to one key and definition ID, and places that definition through the public API.
 * Both clients work from the same resolved credentials. A failing step ends the run with its
 * error, so nothing is placed unless the config, the listing and the choice all succeeded.
 */
#include "commands/workers/customblocks/make.h"

#include <algorithm>
#include <vector>

#include "commands/shared/ids/ids.h"
#include "commands/workers/instance_bindings.h"
#include "config/workers_local_config.h"
#include "records/custom_blocks.h"
#include "status.h"
#include "util/display_text.h"

namespace vlx::workers::customblocks {

namespace {

constexpr std::string_view kDeployHint = "Run `vlx workers deploy`, then try again.";

// A capability with another tag is passed over in both lookups below, even when its key equals the
// one asked for.
bool is_custom_block(const CapabilityHead& capability) { return capability.tag == "custom_block"; }

// The definition of a deployed custom block; none when it was never deployed.
std::optional<std::string> deployed_definition(const CapabilityHead& capability) {
    // An empty ID counts as never deployed, so callers need only test for none and a chosen
    // definition ID is never empty.
    const std::optional<std::string>& definition = capability.definition_id();
    if (!definition || definition->empty()) return std::nullopt;
    return definition;
}

}  // namespace

Result<std::string> read_deployed_worker_id(Environment environment, const ProjectConfig& config_path) {
    // Used in messages only; the fallback name stands in when the config has no path.
    const std::string name = config_path.path() ? config_path.path()->string() : std::string("workers.json");
    const auto& loaded = config_path.load();
    if (!loaded) {
        return CliError::other("Unable to read " + name + ": " + loaded.error().message(), std::string(kDeployHint));
    }
    // The load result has two layers: an error, or a success that may still hold no config. Both
    // must be ruled out before the double dereference below.
    if (!loaded.value()) return CliError::other("Unable to read " + name + ".", std::string(kDeployHint));
    const WorkersLocalConfig& config = **loaded;
    Environment recorded(config.environment);
    // The environment is compared before the worker ID is looked at, so a file made for another
    // environment reports that mismatch even when its ID is missing or malformed.
    if (recorded != environment) {
        return CliError::other("`" + name + "` was created for the \"" + std::string(recorded.as_str()) +
                                   "\" environment, but you are using \"" + std::string(environment.as_str()) + "\".",
                               "Deploy this project to the active environment, or rerun the command with the "
                               "environment recorded in `" +
                                   name + "`.");
    }
    // Tested ahead of the UUID check so that an empty ID is reported as no deployed worker and not
    // as an invalid one.
    if (!config.worker_id || config.worker_id->empty()) {
        return CliError::other("No deployed worker is configured in `" + name + "`.", std::string(kDeployHint));
    }
    if (!shared::ids::is_hyphenated_uuid(*config.worker_id)) {
        return CliError::other("Invalid worker ID `" + *config.worker_id + "` in `" + name + "`. Expected a UUID.",
                               "Run `vlx workers deploy` to recreate `" + name + "`.");
    }
    return *config.worker_id;
}

Result<CustomBlockChoice> resolve_custom_block_key(const json::RawList<Capability>& capabilities,
                                                   const std::optional<std::string>& key) {
    // With a key, the first custom block of exactly that key settles the outcome, including the
    // error when it is not deployed. Entries after it are not decoded, whereas the search without
    // a key decodes the whole list and fails on an entry that cannot be decoded.
    if (key) {
        for (std::size_t i = 0; i < capabilities.size(); ++i) {
            VLX_TRY_ASSIGN(CapabilityHead capability, capabilities.part_at<CapabilityHead>(i));
            if (!is_custom_block(capability) || capability.key != *key) continue;
            auto definition = deployed_definition(capability);
            if (!definition) {
                return CliError::api_with_hint("Custom block key `" + *key + "` is not deployed.",
                                               std::string(kDeployHint));
            }
            return CustomBlockChoice{capability.key, std::move(*definition)};
        }
        return CliError::api_with_hint("Custom block key `" + *key + "` was not found.",
                                       "Run `vlx workers capabilities list` to list this worker's custom block keys.");
    }
    // The first deployed custom block, and the keys of all of them for the message naming them.
    std::optional<CustomBlockChoice> first;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        VLX_TRY_ASSIGN(CapabilityHead capability, capabilities.part_at<CapabilityHead>(i));
        if (!is_custom_block(capability)) continue;
        auto definition = deployed_definition(capability);
        if (!definition) continue;
        // The key is copied here because the next line moves it away; swapping the two lines would
        // leave the choice with a moved-from key.
        if (!first) first = CustomBlockChoice{capability.key, std::move(*definition)};
        keys.push_back(std::move(capability.key));
    }
    // One collected key means `first` is set, since both are filled from the same entry.
    if (keys.size() == 1) return std::move(*first);
    if (keys.empty()) {
        return CliError::api_with_hint("No deployed custom blocks were found for this worker.",
                                       std::string(kDeployHint));
    }
    // Sorting keeps the message independent of the order in the listing: keys "b" and "a" are
    // shown as "a, b".
    std::stable_sort(keys.begin(), keys.end());
    std::string listed;
    for (const std::string& k : keys) listed += (listed.empty() ? "" : ", ") + k;
    return CliError::api_with_hint("Multiple custom blocks are deployed: " + listed + ".",
                                   "Specify one with `--key <worker capability key>`.");
}

Status print_custom_block_result(OutputMode mode, const CustomBlockChoice& choice,
                                 const CustomBlockPlacement& placement) {
    switch (mode) {
        case OutputMode::Human: {
            StyledStream stream = styled_stderr();
            // The wording follows the URL first: a placement with a block URL reads "Made"
            // whatever its page is, and "Configured" is left for an in-place placement without
            // one.
            if (std::holds_alternative<PlacementInPlace>(placement.page) && !placement.block_url) {
                write_success(stream, "Configured custom block: " + safe_display_text(placement.block_id));
            } else if (placement.block_url) {
                write_success(stream, "Made custom block: " +
                                          format_hyperlink(safe_display_text(*placement.block_url), StdStream::Err));
            } else {
                write_success(stream, "Made custom block: " + safe_display_text(placement.block_id));
            }
            return {};
        }
        case OutputMode::Plain: {
            // One tab-separated line of key, definition ID and block ID, with the URL as a fourth
            // column only when there is one, so a reader must accept three or four columns. The
            // values go out as they are, unlike the human text, which passes through
            // safe_display_text.
            std::string line = choice.key + "\t" + choice.definition_id + "\t" + placement.block_id;
            if (placement.block_url) line += "\t" + *placement.block_url;
            line += "\n";
            StdoutLock out;
            // The call returns an error number, with 0 for success.
            if (int err = out.write_exact_raw(Exact::PlainLines, line); err != 0) {
                return CliError::io("Failed to write custom block output", os_error_cause(err));
            }
            return {};
        }
        case OutputMode::Json: {
            // The last two members are the page ID and URL; they stay empty unless the placement
            // carries a parent page.
            CustomBlockMakeOutput output{placement.block_id, placement.block_url, choice.definition_id,
                                         choice.key,         std::nullopt,        std::nullopt};
            if (auto* parent = std::get_if<PlacementParent>(&placement.page)) {
                output.page_id = parent->page_id;
                output.page_url = parent->page_url;
            }
            return print_json(output, "Failed to serialize custom block result");
        }
    }
    // Reached only for a mode value outside the three cases, since each of them returns.
    return {};
}

Status run_make(const MakeArgs& args, const CommandContext& ctx) {
    std::optional<std::vector<DataSourceBinding>> bindings;
    // Bindings are parsed first, so a malformed value fails before the config is read or a request
    // is sent.
    if (args.bindings) {
        VLX_TRY_ASSIGN(bindings, parse_instance_bindings(*args.bindings));
    }
    VLX_TRY_ASSIGN(std::string worker_id, read_deployed_worker_id(ctx.environment, ctx.project_config));
    VLX_TRY_ASSIGN(ApiCredentials credentials,
                   resolve_api_credentials(ctx.environment, ctx.project_config, std::nullopt));
    VLX_TRY_ASSIGN(InternalApiClient rpc, ctx.rpc(credentials));
    VLX_TRY_ASSIGN(ListCapabilitiesResponse listed, rpc.list_capabilities(worker_id));
    VLX_TRY_ASSIGN(CustomBlockChoice choice, resolve_custom_block_key(listed.capabilities, args.key));
    VLX_TRY_ASSIGN(PublicApiSession api, ctx.public_api_with_token(credentials.token, args.vellix_version));
    // The key is the fallback title. The definition's name is looked up only without a target, and
    // a failed lookup is no error: the key simply stays.
    std::string title = choice.key;
    if (!args.target) {
        if (auto name = fetch_definition_name(api, choice.definition_id)) title = std::move(*name);
    }
    VLX_TRY_ASSIGN(CustomBlockPlacement placement,
                   place_custom_block(api, args.target, title, choice.definition_id, bindings));
    return print_custom_block_result(args.output.mode(), choice, placement);
}

}  // namespace vlx::workers::customblocks
