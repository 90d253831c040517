/*
 * Binds both flags to their fields; each names the other, so renaming one changes both calls.
 */
#include "commands/shared/output_args.h"

namespace vlx {

void OutputArgs::describe(cli::Args<OutputArgs>& a) {
    a.flag(&OutputArgs::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&OutputArgs::plain, "plain").help("Output as tab-separated values with no headers").conflicts_with("json");
}

}  // namespace vlx
