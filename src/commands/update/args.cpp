/*
 * Declares the output choice and `--force` that update::run reads from Args.
 */
#include "commands/update/args.h"

namespace vlx::update {

void Args::describe(cli::Args<Args>& a) {
    a.flatten(&Args::output);
    a.flag(&Args::force, "force").help("Force reinstall even if already on the latest version");
}

}  // namespace vlx::update
