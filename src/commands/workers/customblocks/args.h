// Arguments of `vlx workers customblocks`: quickstart, dev, make and sample.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"
#include "commands/shared/ids/ids.h"

namespace vlx::workers::customblocks {

struct QuickstartArgs {
    std::string template_;  // id `template`
    std::optional<std::string> directory;
    std::optional<std::string> name;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<QuickstartArgs>& a);
};

struct DevArgs {
    // The worker directory; the current directory when absent.
    std::optional<std::filesystem::path> path;
    std::optional<std::uint16_t> port;
    bool json = false;
    // Words after `--`, forwarded unchanged to the dev shell.
    std::vector<std::string> passthrough;
    static void describe(cli::Args<DevArgs>& a);
};

struct MakeArgs {
    std::optional<shared::ids::IdOrUrl> target;
    std::optional<std::string> key;
    // A JSON array or `@path`, as typed.
    std::optional<std::string> bindings;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<MakeArgs>& a);
};

struct SampleArgs {
    std::string id;  // canonical data source or database ID
    std::uint64_t limit = 10;
    bool schema_only = false;
    bool row_only = false;
    std::vector<shared::ids::SortSpec> sort;
    std::optional<std::string> filter;
    std::optional<std::filesystem::path> filter_file;
    std::optional<std::filesystem::path> out;
    bool overwrite = false;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<SampleArgs>& a);
};

struct Args {
    cli::ChosenSubcommand<QuickstartArgs, DevArgs, MakeArgs, SampleArgs> command;
    static void describe(cli::Args<Args>& a);
};

}  // namespace vlx::workers::customblocks
