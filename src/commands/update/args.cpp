#include "commands/update/args.h"

namespace vlx::update {

void Args::describe(cli::Args<Args>& a) {
    a.flag(&Args::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&Args::plain, "plain").help("Output as tab-separated values with no headers");
    a.flag(&Args::force, "force").help("Force reinstall even if already on the latest version");
}

}  // namespace vlx::update
