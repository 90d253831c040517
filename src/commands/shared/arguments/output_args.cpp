/*
 * Registers both output flags, each naming the other as its conflict, with help texts copied into
 * owned strings.
 */
#include "commands/shared/arguments/output_args.h"

#include <string>

namespace vlx::shared::arguments {

void OutputArgs::describe_with(cli::Args<OutputArgs>& a, Help help) {
    a.flag(&OutputArgs::json, "json").help(std::string(help.json)).conflicts_with("plain");
    a.flag(&OutputArgs::plain, "plain").help(std::string(help.plain)).conflicts_with("json");
}

}  // namespace vlx::shared::arguments
