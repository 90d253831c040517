/*
 * Makes a deploy's URL displayable before turning it into a standard-error hyperlink.
 */
#include "commands/shared/deploy/deploy.h"

#include "util/display_text.h"

namespace vlx::shared::deploy {

HumanText link(std::string_view url) { return format_hyperlink(safe_display_text(url), StdStream::Err); }

}  // namespace vlx::shared::deploy
