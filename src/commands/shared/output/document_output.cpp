/*
 * Chooses by where standard output goes: a terminal gets HumanText, a pipe or file exact bytes.
 */
#include "commands/shared/output/document_output.h"

namespace vlx::shared::output {

Status write_document(StdoutLock& out, std::string_view text) {
    if (is_terminal(StdStream::Out)) return out.write_all(HumanText(text));
    return out.write_exact(ExactBytes::document(std::string(text)));
}

}  // namespace vlx::shared::output
