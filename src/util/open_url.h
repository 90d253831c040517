// Opening a web address in the user's default browser (xdg-open).
#pragma once

#include <string_view>

#include "error.h"

namespace vlx {

// Whether the text is an http:// or https:// address (scheme in any case)
// without white space or control characters: the only addresses given to
// the browser.
bool is_openable_url(std::string_view url);

// Starts `xdg-open <url>` (found on PATH, run directly, never through a shell,
// the address as its one argument, its output discarded) and waits briefly
// for its verdict. Fails for an address that `is_openable_url` refuses, when
// the program cannot be started, or when it reports failure.
Status open_url(std::string_view url);

}  // namespace vlx
