// Arguments of `vlx pages`: get, create, edit (alias update) and trash pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "commands/shared/arguments/output_args.h"
#include "util/value_or_message.h"

namespace vlx::pages {

// The parent of a page to create, as `page:<id>`, `database:<id>` or `data-source:<id>`.
struct PageParent {
    enum class Kind { Page, Database, DataSource };
    Kind kind = Kind::Page;
    std::string id;  // trimmed, otherwise as typed
    bool operator==(const PageParent&) const = default;
};

// The value parser of `--parent`: the kind before the first colon (blanks trimmed, ASCII case
// and '_' for '-' ignored), the trimmed ID after it.
ValueOrMessage<PageParent> parse_page_parent(std::string_view text);

struct TrashArgs {
    std::string page_id;
    bool yes = false;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<TrashArgs>& a);
};

struct GetArgs {
    std::string page_id;
    bool json = false;
    std::optional<std::string> vellix_version;
    static void describe(cli::Args<GetArgs>& a);
};

struct CreateArgs {
    std::optional<PageParent> parent;
    std::optional<std::string> content;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<CreateArgs>& a);
};

struct UpdateArgs {
    std::string page_id;
    std::optional<std::string> content;
    bool allow_deleting_content = false;
    std::optional<std::string> vellix_version;
    shared::arguments::OutputArgs output;
    static void describe(cli::Args<UpdateArgs>& a);
};

using Command = cli::ChosenSubcommand<pages::TrashArgs, pages::GetArgs, pages::CreateArgs, pages::UpdateArgs>;

struct Args {
    Command command;
    static void describe(cli::Args<Args>& a);
};

// The help text that closes `vlx pages --help` and the help of each subcommand.
std::string help_block();

}  // namespace vlx::pages
