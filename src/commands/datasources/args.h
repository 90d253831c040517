// Arguments of `vlx datasources`: query, resolve, and the Kelt-backed
// create-from-kelt, subsets, sync and detach.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/datasources/subsets/args.h"
#include "commands/shared/arguments/output_args.h"
#include "commands/shared/ids/ids.h"

namespace vlx::datasources {

using shared::ids::SortSpec;

struct QueryArgs {
    // Canonical lowercase hyphenated ID of a data source or a database.
    std::string id;
    std::uint64_t limit = 25;
    std::optional<std::string> start_cursor;
    std::vector<SortSpec> sort;
    std::optional<std::string> filter;
    // "-" is standard input.
    std::optional<std::filesystem::path> filter_file;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<QueryArgs>& a);
};

struct ResolveArgs {
    // The database ID as typed.
    std::string id;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<ResolveArgs>& a);
};

struct CreateFromKeltArgs {
    std::string table_id;
    std::string parent;
    std::optional<std::string> idempotency_key;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<CreateFromKeltArgs>& a);
};

struct SyncArgs {
    std::string data_source_id;
    bool wait = false;
    // Seconds; also set without --wait.
    std::uint64_t timeout = 300;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<SyncArgs>& a);
};

struct DetachArgs {
    std::string data_source_id;
    bool yes = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<DetachArgs>& a);
};

using Command = cli::ChosenSubcommand<QueryArgs, ResolveArgs, CreateFromKeltArgs, subsets::Args, SyncArgs, DetachArgs>;

struct Args {
    Command command;
    static void describe(cli::Args<Args>& a);
};

// The subcommands of `datasources` that the `kelt` experiment switches on.
inline constexpr std::string_view KELT_SUBCOMMANDS[] = {"create-from-kelt", "subsets", "sync", "detach"};

}  // namespace vlx::datasources
