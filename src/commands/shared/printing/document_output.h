// A document fetched from the service (Markdown) written to standard output.
#pragma once

#include <string_view>

#include "error.h"
#include "output.h"

namespace vlx::shared::printing {

// Writes `text` exactly to a pipe or a file, so that the output can be fed back to the program;
// on a terminal it is text for people, its line feeds and tabs kept and every other control
// character scrubbed.
Status write_document(StdoutLock& out, std::string_view text);

}  // namespace vlx::shared::printing
