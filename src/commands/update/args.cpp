#include "commands/update/args.h"

namespace vlx {

void SelfUpdateArgs::describe(cli::Args<SelfUpdateArgs>& a) {
    a.flag(&SelfUpdateArgs::json, "json").help("Output as JSON").conflicts_with("plain");
    a.flag(&SelfUpdateArgs::plain, "plain").help("Output as tab-separated values with no headers");
    a.flag(&SelfUpdateArgs::force, "force").help("Force reinstall even if already on the latest version");
}

}  // namespace vlx
